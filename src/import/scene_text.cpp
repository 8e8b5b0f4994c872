/*
 * Turns a cleaned model into scene text that the scene parser can read back. Write_Scene_Text
 * drives it: the opening comments go first, then one declaration whose body Put_Part writes once
 * for each part, with Put_Bound closing a part's shape and, when there are several parts, the
 * whole. All of it passes through one Text_Out, which gathers the text and remembers whether a
 * write has failed. Finish has to come last, since it writes what is still in the buffer and gives
 * the result.
 */
#include "import/scene_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "import/scene_numbers.h"

namespace {

// Text gathered and written a block at a time.
class Text_Out {
public:
    // The room past BLOCK takes the text that crosses the limit before Spill runs, so the buffer
    // seldom has to grow.
    explicit Text_Out(std::FILE *out) : out_(out) { buffer_.reserve(BLOCK + 1024); }

    void Put(const char *text) {
        buffer_.append(text);
        Spill();
    }
    void Put(const std::string &text) {
        buffer_.append(text);
        Spill();
    }
    // Does not spill: the digits wait for the next Put or for Finish, so a few numbers may carry
    // the buffer past BLOCK.
    void Number(double value) {
        char text[SCENE_NUMBER_ROOM];
        buffer_.append(text, static_cast<size_t>(Write_Scene_Number(text, value) - text));
    }
    void Vector_Of(const Vector &v) {
        buffer_.push_back('<');
        Number(v.x);
        buffer_.push_back(' ');
        Number(v.y);
        buffer_.push_back(' ');
        Number(v.z);
        buffer_.push_back('>');
    }
    // fwrite may have filled no more than the stream's own buffer, so the flush is needed to learn
    // of a full disk. The stream is left open for the caller.
    bool Finish() {
        Write();
        return ok_ && std::fflush(out_) == 0 && !std::ferror(out_);
    }

private:
    static constexpr size_t BLOCK = 1 << 20;
    void Spill() {
        if (buffer_.size() >= BLOCK) Write();
    }
    void Write() {
        // After one failure nothing more is written, but the buffer is still cleared, so it does
        // not grow with the rest of the model.
        if (ok_ && !buffer_.empty())
            ok_ = std::fwrite(buffer_.data(), 1, buffer_.size(), out_) == buffer_.size();
        buffer_.clear();
    }
    std::FILE *out_;
    std::string buffer_;
    bool ok_ = true;
};

// Names go into brace comments, which nest: no braces, no control bytes.
std::string Comment_Safe(const std::string &text) {
    std::string safe = text;
    // The cast below keeps bytes of 0x80 and above, as in UTF-8 names, from counting as negative
    // and turning into '?'. A name such as a{1} becomes a(1).
    for (char &c : safe) {
        if (c == '{')
            c = '(';
        else if (c == '}')
            c = ')';
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return safe;
}

// For the opening comments, where six digits are enough to read; the coordinates of the
// declaration go through Number.
std::string Short(const Vector &v) {
    char text[128];
    std::snprintf(text, sizeof text, "<%.6g %.6g %.6g>", v.x, v.y, v.z);
    return text;
}

std::string Plural(size_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The planes of the box, a little outside it so that rays meeting the
// model at the box's faces meet its bound within rounding.
void Put_Bound(Text_Out &text, const Model_Box &box, const char *indent) {
    Vector extent = Subtract_Vector(box.Max, box.Min);
    // Rounding errors grow with the distance from the origin as well as with the size of the box,
    // so the pad follows the largest of both. A box from <0 0 0> to <2 1 0> has reach 2 and pad
    // 0.000002, which also gives its flat z side some thickness.
    double reach = std::max({extent.x, extent.y, extent.z, std::fabs(box.Min.x),
                             std::fabs(box.Min.y), std::fabs(box.Min.z), std::fabs(box.Max.x),
                             std::fabs(box.Max.y), std::fabs(box.Max.z)});
    double pad = reach * 1.0e-6;
    const struct {
        const char *normal;
        // The distance along the normal, so the low sides have their sign turned: a Min.x of -3
        // gives <-1 0 0> the offset 3 + pad.
        double offset;
    } planes[6] = {
        {"<1 0 0>", box.Max.x + pad}, {"<-1 0 0>", -(box.Min.x - pad)},
        {"<0 1 0>", box.Max.y + pad}, {"<0 -1 0>", -(box.Min.y - pad)},
        {"<0 0 1>", box.Max.z + pad}, {"<0 0 -1>", -(box.Min.z - pad)},
    };
    text.Put(indent);
    text.Put("BOUNDED_BY INTERSECTION");
    for (const auto &plane : planes) {
        text.Put(" PLANE ");
        text.Put(plane.normal);
        text.Put(" ");
        text.Number(plane.offset);
        text.Put(" END_PLANE");
    }
    text.Put(" END_INTERSECTION END_BOUND\n");
}

// Writes what stands between OBJECT and END_OBJECT in the order Parse_Object takes it: one shape,
// then its modifiers. Smooth must hold one entry per triangle, as Clean_Triangles leaves it.
void Put_Part(Text_Out &text, const Model_Part &part, const char *indent) {
    std::string inner = std::string(indent) + "   ";
    std::string line_start = inner + "   ";
    text.Put(inner);
    text.Put("UNION\n");
    for (size_t t = 0; t < Triangle_Count(part); t++) {
        const Vector *p = &part.Points[3 * t];
        text.Put(line_start);
        if (part.Smooth[t]) {
            // Normals is empty for a part that came without them, so it is indexed for smooth
            // triangles alone.
            const Vector *n = &part.Normals[3 * t];
            text.Put("SMOOTH_TRIANGLE ");
            for (int k = 0; k < 3; k++) {
                text.Vector_Of(p[k]);
                text.Put(" ");
                text.Vector_Of(n[k]);
                text.Put(" ");
            }
            text.Put("END_SMOOTH_TRIANGLE\n");
        } else {
            text.Put("TRIANGLE ");
            for (int k = 0; k < 3; k++) {
                text.Vector_Of(p[k]);
                text.Put(" ");
            }
            text.Put("END_TRIANGLE\n");
        }
    }
    text.Put(inner);
    text.Put("END_UNION\n");
    Put_Bound(text, Box_Of(part), inner.c_str());
    text.Put(inner);
    text.Put("TEXTURE COLOUR RED ");
    text.Number(part.Has_Colour ? part.Red : NEUTRAL_GREY);
    text.Put(" GREEN ");
    text.Number(part.Has_Colour ? part.Green : NEUTRAL_GREY);
    text.Put(" BLUE ");
    text.Number(part.Has_Colour ? part.Blue : NEUTRAL_GREY);
    text.Put(" END_TEXTURE\n");
}

void Put_Opening(Text_Out &text, const Model &model, const Scene_Text_Facts &facts) {
    size_t triangles = 0, smooth = 0;
    for (const Model_Part &part : model.Parts) {
        triangles += Triangle_Count(part);
        smooth += static_cast<size_t>(std::count(part.Smooth.begin(), part.Smooth.end(), 1));
    }
    Model_Box box = Box_Of(model);
    // Must agree with the choice made in Write_Scene_Text, or the advice on placing the model
    // would name the wrong keyword.
    bool composite = model.Parts.size() > 1;

    text.Put("{ " + Comment_Safe(facts.Name) + ": imported by trace --import from " +
             Comment_Safe(facts.Source) + (facts.Fit > 0.0 ? " with --fit" : "") + " }\n");
    std::string made = "{ " + Plural(triangles, "triangle", "triangles") + " (" +
                       std::to_string(smooth) + " smooth, " + std::to_string(triangles - smooth) +
                       " flat), " + Plural(model.Parts.size(), "part", "parts") +
                       ", one per material";
    if (facts.Dropped.Degenerate > 0)
        made += "; " +
                Plural(facts.Dropped.Degenerate, "degenerate triangle", "degenerate triangles") +
                " dropped";
    if (facts.Dropped.Not_Finite > 0)
        made += "; " + Plural(facts.Dropped.Not_Finite, "triangle", "triangles") +
                " with coordinates that are not numbers dropped";
    text.Put(made + " }\n");
    text.Put("{ size " + Short(Subtract_Vector(box.Max, box.Min)) + ", box from " + Short(box.Min) +
             " to " + Short(box.Max) + " }\n");
    // Appended piece by piece: GCC 12 warns wrongly of a literal + string.
    std::string include = "this file";
    if (!facts.Include.empty()) {
        include = "\"";
        include += Comment_Safe(facts.Include);
        include += "\"";
    }
    std::string kind = composite ? "COMPOSITE" : "OBJECT";
    std::string place = "{ to place it: INCLUDE ";
    place += include;
    // TEXTURE is offered for an OBJECT alone, because Parse_Composite does not take it.
    place += ", then " + kind + " " + facts.Name + " END_" + kind +
             ", with TRANSLATE, ROTATE, SCALE" + (composite ? "" : " or TEXTURE") + " before END_" +
             kind + " }\n";
    text.Put(place);
}

}  // namespace

bool Write_Scene_Text(std::FILE *out, const Model &model, const Scene_Text_Facts &facts) {
    Text_Out text(out);
    Put_Opening(text, model, facts);
    if (model.Parts.size() == 1) {
        text.Put("DECLARE " + facts.Name + " = OBJECT\n");
        Put_Part(text, model.Parts[0], "");
        text.Put("END_OBJECT\n");
    } else {
        text.Put("DECLARE " + facts.Name + " = COMPOSITE\n");
        for (const Model_Part &part : model.Parts) {
            text.Put("   OBJECT\n");
            Put_Part(text, part, "   ");
            text.Put("   END_OBJECT\n");
        }
        // The bound follows the members because Parse_Composite takes no more of them once it has
        // met a modifier.
        Put_Bound(text, Box_Of(model), "   ");
        text.Put("END_COMPOSITE\n");
    }
    return text.Finish();
}
