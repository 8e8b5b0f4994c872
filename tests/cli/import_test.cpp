// trace --import: models written by the tests in each format the library
// reads, imported and rendered.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli.h"

namespace {

struct Point {
    float x, y, z;
};

struct Face {
    Point p[3];
    int material;  // 0 or 1
};

// An asymmetric model in a modelling tool's frame (+y up, its front towards
// +z): a big square at the back (z = -1, material 1) and a small square in
// front of its upper right quarter (z = +1, material 0).
std::vector<Face> model_faces() {
    auto square = [](float x0, float y0, float x1, float y1, float z, int m) {
        return std::vector<Face>{{{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}}, m},
                                 {{{x0, y0, z}, {x1, y1, z}, {x0, y1, z}}, m}};
    };
    std::vector<Face> faces = square(0.25f, 0.25f, 1.0f, 1.0f, 1.0f, 0);
    for (const Face &f : square(-1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1)) faces.push_back(f);
    return faces;
}

std::string num(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

std::string vertex(const Point &p) { return num(p.x) + " " + num(p.y) + " " + num(p.z); }

std::string obj(const std::vector<Face> &faces, bool materials) {
    std::string text = materials ? "mtllib model.mtl\n" : "";
    for (const Face &f : faces)
        for (const Point &p : f.p) text += "v " + vertex(p) + "\n";
    for (size_t i = 0; i < faces.size(); i++) {
        if (materials) text += faces[i].material == 0 ? "usemtl front\n" : "usemtl back\n";
        text += "f " + std::to_string(3 * i + 1) + " " + std::to_string(3 * i + 2) + " " +
                std::to_string(3 * i + 3) + "\n";
    }
    return text;
}

const char *const MTL = "newmtl front\nKd 1 0 0\nnewmtl back\nKd 0 0 1\n";

template <typename T>
void put(std::string *bytes, T value) {
    bytes->append(reinterpret_cast<const char *>(&value), sizeof value);
}

std::string ply(const std::vector<Face> &faces, bool binary) {
    std::string text = std::string("ply\nformat ") + (binary ? "binary_little_endian" : "ascii") +
                       " 1.0\nelement vertex " + std::to_string(3 * faces.size()) +
                       "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                       std::to_string(faces.size()) +
                       "\nproperty list uchar int vertex_indices\nend_header\n";
    if (!binary) {
        for (const Face &f : faces)
            for (const Point &p : f.p) text += vertex(p) + "\n";
        for (size_t i = 0; i < faces.size(); i++)
            text += "3 " + std::to_string(3 * i) + " " + std::to_string(3 * i + 1) + " " +
                    std::to_string(3 * i + 2) + "\n";
        return text;
    }
    for (const Face &f : faces)
        for (const Point &p : f.p) put(&text, p);
    for (size_t i = 0; i < faces.size(); i++) {
        put(&text, uint8_t{3});
        for (int k = 0; k < 3; k++) put(&text, static_cast<int32_t>(3 * i + k));
    }
    return text;
}

Point normal_of(const Face &f) {
    Point a{f.p[1].x - f.p[0].x, f.p[1].y - f.p[0].y, f.p[1].z - f.p[0].z};
    Point b{f.p[2].x - f.p[0].x, f.p[2].y - f.p[0].y, f.p[2].z - f.p[0].z};
    return Point{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

std::string stl(const std::vector<Face> &faces, bool binary) {
    if (!binary) {
        std::string text = "solid model\n";
        for (const Face &f : faces) {
            text += " facet normal " + vertex(normal_of(f)) + "\n  outer loop\n";
            for (const Point &p : f.p) text += "   vertex " + vertex(p) + "\n";
            text += "  endloop\n endfacet\n";
        }
        return text + "endsolid model\n";
    }
    std::string bytes(80, ' ');
    put(&bytes, static_cast<uint32_t>(faces.size()));
    for (const Face &f : faces) {
        put(&bytes, normal_of(f));
        for (const Point &p : f.p) put(&bytes, p);
        put(&bytes, uint16_t{0});
    }
    return bytes;
}

std::string off(const std::vector<Face> &faces) {
    std::string text =
        "OFF\n" + std::to_string(3 * faces.size()) + " " + std::to_string(faces.size()) + " 0\n";
    for (const Face &f : faces)
        for (const Point &p : f.p) text += vertex(p) + "\n";
    for (size_t i = 0; i < faces.size(); i++)
        text += "3 " + std::to_string(3 * i) + " " + std::to_string(3 * i + 1) + " " +
                std::to_string(3 * i + 2) + "\n";
    return text;
}

std::string base64(const std::string &bytes) {
    static const char *digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
        text += digits[(n >> 18) & 63];
        text += digits[(n >> 12) & 63];
        text += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return text;
}

// glTF 2.0: one mesh of one primitive per material used, positions only;
// the buffer embedded (.gltf) or in the binary chunk (.glb).
std::string gltf(const std::vector<Face> &faces, bool materials, bool glb) {
    std::string buffer;
    std::string accessors, primitives, views;
    int groups = materials ? 2 : 1;
    for (int m = 0; m < groups; m++) {
        size_t start = buffer.size(), count = 0;
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (const Face &f : faces) {
            if (materials && f.material != m) continue;
            for (const Point &p : f.p) {
                put(&buffer, p);
                const float c[3] = {p.x, p.y, p.z};
                for (int k = 0; k < 3; k++) {
                    lo[k] = std::min(lo[k], c[k]);
                    hi[k] = std::max(hi[k], c[k]);
                }
                count++;
            }
        }
        std::string sep = m == 0 ? "" : ",";
        views += sep + "{\"buffer\":0,\"byteOffset\":" + std::to_string(start) +
                 ",\"byteLength\":" + std::to_string(buffer.size() - start) + "}";
        accessors += sep + "{\"bufferView\":" + std::to_string(m) +
                     ",\"componentType\":5126,\"count\":" + std::to_string(count) +
                     ",\"type\":\"VEC3\",\"min\":[" + num(lo[0]) + "," + num(lo[1]) + "," +
                     num(lo[2]) + "],\"max\":[" + num(hi[0]) + "," + num(hi[1]) + "," + num(hi[2]) +
                     "]}";
        primitives += sep + "{\"attributes\":{\"POSITION\":" + std::to_string(m) + "}" +
                      (materials ? ",\"material\":" + std::to_string(m) : "") + "}";
    }
    std::string json =
        "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
        "\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[" +
        primitives +
        "]}],"
        "\"accessors\":[" +
        accessors + "],\"bufferViews\":[" + views + "],";
    if (materials)
        json +=
            "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorFactor\":[1,0,0,1]}},"
            "{\"pbrMetallicRoughness\":{\"baseColorFactor\":[0,0,1,1]}}],";
    if (!glb)
        return json + "\"buffers\":[{\"byteLength\":" + std::to_string(buffer.size()) +
               ",\"uri\":\"data:application/octet-stream;base64," + base64(buffer) + "\"}]}";
    json += "\"buffers\":[{\"byteLength\":" + std::to_string(buffer.size()) + "}]}";
    while (json.size() % 4 != 0) json += ' ';
    while (buffer.size() % 4 != 0) buffer += '\0';
    std::string bytes = "glTF";
    put(&bytes, uint32_t{2});
    put(&bytes, static_cast<uint32_t>(12 + 8 + json.size() + 8 + buffer.size()));
    put(&bytes, static_cast<uint32_t>(json.size()));
    bytes += "JSON" + json;
    put(&bytes, static_cast<uint32_t>(buffer.size()));
    bytes += std::string("BIN\0", 4) + buffer;
    return bytes;
}

// A camera at -z looking along +z, a light behind it, the model placed.
std::string scene_with(const std::string &include, const std::string &placed) {
    return "VIEW_POINT LOCATION <0 0 -6> DIRECTION <0 0 2.5> UP <0 1 0> RIGHT <1 0 0> "
           "END_VIEW_POINT\n"
           "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <0 0 -50> LIGHT_SOURCE "
           "COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n" +
           (include.empty() ? "" : "INCLUDE \"" + include + "\"\n") + placed + "\n";
}

constexpr int SIZE = 24;

struct Picture {
    std::string tga;
    // Red, green, blue of the pixel x from the left, y from the top.
    int channel(int x, int y, int c) const {
        return static_cast<unsigned char>(
            tga[18 + (static_cast<size_t>(y) * SIZE + x) * 3 + 2 - c]);
    }
};

// Imports model (its files in setup) and renders it placed by the scene.
Picture import_and_render(const std::string &model, Trace_Setup setup,
                          const std::vector<std::string> &words = {}) {
    std::vector<std::string> args = {"--import", model, "model.inc", "--name", "model"};
    args.insert(args.end(), words.begin(), words.end());
    Trace_Run imported = Run_Trace(args, setup);
    EXPECT_EQ(imported.status, 0) << model << ": " << imported.err;
    std::string text = imported.file("model.inc");
    std::string kind = text.find("= COMPOSITE") != std::string::npos ? "COMPOSITE" : "OBJECT";
    Trace_Setup render;
    render.files["model.inc"] = text;
    render.files["scene.dat"] = scene_with("model.inc", kind + " model END_" + kind);
    Trace_Run r = Run_Trace({"-iscene.dat", "+ft", "-oout.tga", "+w" + std::to_string(SIZE),
                             "+h" + std::to_string(SIZE), "+u"},
                            render);
    EXPECT_EQ(r.status, 0) << model << ": " << r.err;
    EXPECT_EQ(r.err, "") << model;
    return Picture{r.file("out.tga")};
}

struct Format {
    const char *name;  // the model's file name
    std::string (*bytes)(const std::vector<Face> &);
};

const Format GEOMETRY_FORMATS[] = {
    {"model.obj", [](const std::vector<Face> &f) { return obj(f, false); }},
    {"model.ply", [](const std::vector<Face> &f) { return ply(f, false); }},
    {"binary.ply", [](const std::vector<Face> &f) { return ply(f, true); }},
    {"model.stl", [](const std::vector<Face> &f) { return stl(f, false); }},
    {"binary.stl", [](const std::vector<Face> &f) { return stl(f, true); }},
    {"model.off", [](const std::vector<Face> &f) { return off(f); }},
};

// Formats without materials: the same neutral colour whichever.
TEST(Import, TheSameModelGivesTheSamePictureInEveryFormat) {
    Picture first;
    for (const Format &format : GEOMETRY_FORMATS) {
        SCOPED_TRACE(format.name);
        Trace_Setup setup;
        setup.files[format.name] = format.bytes(model_faces());
        Picture picture = import_and_render(format.name, setup);
        ASSERT_EQ(picture.tga.size(), 18u + SIZE * SIZE * 3);
        if (first.tga.empty()) {
            first = picture;
            // The model is there: the centre is lit grey, a corner is background.
            EXPECT_GT(first.channel(SIZE / 2, SIZE / 2, 0), 0);
            EXPECT_EQ(first.channel(SIZE / 2, SIZE / 2, 0), first.channel(SIZE / 2, SIZE / 2, 2));
            EXPECT_EQ(first.channel(0, 0, 0), 0);
        } else {
            EXPECT_TRUE(picture.tga == first.tga);
        }
    }
}

// Formats with materials: the same colours whichever, the front square red
// and the back one blue.
TEST(Import, MaterialsGiveTheirColoursInEveryFormat) {
    const Format formats[] = {
        {"model.obj", [](const std::vector<Face> &f) { return obj(f, true); }},
        {"model.gltf", [](const std::vector<Face> &f) { return gltf(f, true, false); }},
        {"model.glb", [](const std::vector<Face> &f) { return gltf(f, true, true); }},
    };
    Picture first;
    for (const Format &format : formats) {
        SCOPED_TRACE(format.name);
        Trace_Setup setup;
        setup.files[format.name] = format.bytes(model_faces());
        setup.files["model.mtl"] = MTL;
        Picture picture = import_and_render(format.name, setup);
        ASSERT_EQ(picture.tga.size(), 18u + SIZE * SIZE * 3);
        if (first.tga.empty()) {
            first = picture;
        } else {
            EXPECT_TRUE(picture.tga == first.tga);
        }
    }
    // Seen from its front, the same way round: the front square (z = +1 in
    // the model) is nearer the camera at -z, +x is on the right, +y up. The
    // same scene written by hand in our frame gives the same picture.
    const char *by_hand =
        "OBJECT UNION"
        " TRIANGLE <0.25 0.25 -1> <1 0.25 -1> <1 1 -1> END_TRIANGLE"
        " TRIANGLE <0.25 0.25 -1> <1 1 -1> <0.25 1 -1> END_TRIANGLE"
        " END_UNION TEXTURE COLOUR RED 1 GREEN 0 BLUE 0 END_TEXTURE END_OBJECT\n"
        "OBJECT UNION"
        " TRIANGLE <-1 -1 1> <1 -1 1> <1 1 1> END_TRIANGLE"
        " TRIANGLE <-1 -1 1> <1 1 1> <-1 1 1> END_TRIANGLE"
        " END_UNION TEXTURE COLOUR RED 0 GREEN 0 BLUE 1 END_TEXTURE END_OBJECT";
    Trace_Setup hand;
    hand.files["scene.dat"] = scene_with("", by_hand);
    Trace_Run r = Run_Trace({"-iscene.dat", "+ft", "-oout.tga", "+w" + std::to_string(SIZE),
                             "+h" + std::to_string(SIZE)},
                            hand);
    EXPECT_TRUE(r.file("out.tga") == first.tga);
    // Upper right: the front square, in front of the back one; lower left:
    // the back one.
    int x = SIZE * 3 / 4, y = SIZE / 4;
    EXPECT_GT(first.channel(x, y, 0), 0);
    EXPECT_EQ(first.channel(x, y, 1), 0);
    EXPECT_EQ(first.channel(x, y, 2), 0);
    EXPECT_EQ(first.channel(SIZE / 4, SIZE * 3 / 4, 0), 0);
    EXPECT_GT(first.channel(SIZE / 4, SIZE * 3 / 4, 2), 0);
}

size_t count_of(const std::string &text, const std::string &word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) n++;
    return n;
}

// Vertex normals: a model's own make smooth triangles (in our frame, z
// negated), --flat drops them, --smooth computes them where there are none;
// a triangle whose three normals are one is flat.
TEST(Import, SmoothTrianglesWhereTheModelHasNormals) {
    const std::string with_normals =
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
        "vn 0 0 1\nvn 0.6 0 0.8\nvn 0 0.6 0.8\nvn 1 0 0\n"
        "f 1//1 2//2 3//3\nf 1//4 2//4 4//4\n";
    const std::string without = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 3 4\n";
    const std::string ply_normals =
        "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
        "property float z\nproperty float nx\nproperty float ny\nproperty float nz\n"
        "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
        "0 0 0 0 0 1\n1 0 0 0.6 0 0.8\n0 1 0 0 0.6 0.8\n0 0 1 1 0 0\n3 0 1 2\n";
    const struct {
        const char *file;
        std::string model;
        std::vector<std::string> words;
        size_t smooth, flat;
    } cases[] = {
        {"m.obj", with_normals, {}, 1, 1},
        {"m.obj", with_normals, {"--flat"}, 0, 2},
        {"m.obj", with_normals, {"--smooth"}, 1, 1},
        {"m.obj", without, {}, 0, 2},
        {"m.obj", without, {"--smooth"}, 2, 0},
        {"m.ply", ply_normals, {}, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model + (c.words.empty() ? "" : c.words[0]));
        Trace_Setup setup;
        setup.files[c.file] = c.model;
        std::vector<std::string> args = {"--import", c.file, "--name", "m"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        Trace_Run r = Run_Trace(args, setup);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(count_of(r.out, " SMOOTH_TRIANGLE "), c.smooth);
        EXPECT_EQ(count_of(r.out, " TRIANGLE "), c.flat);
        if (c.smooth == 1) {
            // 0.6 and 0.8 as floats, in their shortest decimals as doubles.
            EXPECT_NE(r.out.find("SMOOTH_TRIANGLE <0 0 0> <0 0 -1> <1 0 0> <0.6000000238418579 0 "
                                 "-0.800000011920929> <0 1 0> <0 0.6000000238418579 "
                                 "-0.800000011920929> END_SMOOTH_TRIANGLE"),
                      std::string::npos)
                << r.out;
        }
        Trace_Setup render;
        render.files["m.inc"] = r.out;
        render.files["s.dat"] = scene_with("m.inc", "OBJECT m END_OBJECT");
        Trace_Run drawn = Run_Trace({"-is.dat", "+w8", "+h8"}, render);
        EXPECT_EQ(drawn.status, 0);
        EXPECT_EQ(drawn.err, "");
    }
}

// --fit 2: the box (x 2..6, y 1..3, z -1..1) is scaled by 2 / 4, centred on
// the y axis and stood on y = 0.
TEST(Import, FitScalesAndCentresOntoTheGround) {
    Trace_Setup setup;
    setup.files["m.obj"] = "v 2 1 1\nv 6 1 1\nv 2 3 1\nv 2 1 -1\nf 1 2 3\nf 1 2 4\n";
    Trace_Run r = Run_Trace({"--import", "m.obj", "--fit", "2"}, setup);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("TRIANGLE <-1 0 -0.5> <1 0 -0.5> <-1 1 -0.5> END_TRIANGLE"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("TRIANGLE <-1 0 -0.5> <1 0 -0.5> <-1 0 0.5> END_TRIANGLE"),
              std::string::npos);
    EXPECT_NE(r.out.find("box from <-1 0 -0.5> to <1 1 0.5>"), std::string::npos) << r.out;
    Trace_Run unfitted = Run_Trace({"--import", "m.obj"}, setup);
    EXPECT_NE(unfitted.out.find("TRIANGLE <2 1 -1> <6 1 -1> <2 3 -1> END_TRIANGLE"),
              std::string::npos);
    for (const char *bad : {"0", "-1", "x", "inf"})
        EXPECT_EQ(Run_Trace({"--import", "m.obj", "--fit", bad}, setup).status, 1) << bad;
}

// A triangle is dropped by the reader's test on the values as written: a
// sliver of height 5e-9 is kept as it is and dropped once --fit has made it
// ten times smaller (below 1e-9), and the file renders either way.
TEST(Import, DegenerateTrianglesAreDroppedAsWrittenAndCounted) {
    Trace_Setup setup;
    setup.files["m.obj"] =
        "v 0 0 0\nv 10 0 0\nv 0 10 0\nv 1 0 0\nv 0 5e-9 0\nv 3 3 0\n"
        "f 1 2 3\nf 1 4 5\nf 1 6 6\n";
    const struct {
        std::vector<std::string> words;
        size_t kept;
        const char *message;
    } cases[] = {
        {{}, 2, "trace --import: m.obj: 1 degenerate triangle dropped\n"},
        {{"--fit", "1"}, 1, "trace --import: m.obj: 2 degenerate triangles dropped\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"--import", "m.obj", "m.inc"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        Trace_Run r = Run_Trace(args, setup);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.message);
        std::string text = r.file("m.inc");
        EXPECT_EQ(count_of(text, " TRIANGLE "), c.kept);
        Trace_Setup render;
        render.files["m.inc"] = text;
        render.files["s.dat"] = scene_with("m.inc", "OBJECT m END_OBJECT");
        Trace_Run drawn = Run_Trace({"-is.dat", "+w8", "+h8"}, render);
        EXPECT_EQ(drawn.status, 0);
        EXPECT_EQ(drawn.err, "");
    }
}

// Every refusal: one line naming the file and the reason, status 1, and an
// OUTPUT that was there before left as it was, with nothing beside it.
TEST(Import, RefusalsSayWhyAndWriteNothing) {
    const struct {
        const char *model;
        const char *content;  // nullptr: no such file; "/": a directory
        const char *reason;
    } cases[] = {
        {"missing.obj", nullptr, "No such file or directory"},
        {"folder.obj", "/", "it is a directory"},
        {"empty.obj", "", "the file is empty"},
        {"unknown.xyz", "not a model at all\n", ""},
        {"lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nl 2 3\n", "no triangles"},
        {"flat.obj", "v 0 0 0\nv 1 1 1\nv 2 2 2\nf 1 2 3\n", "no triangles"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        Trace_Setup setup;
        setup.files["out.inc"] = "before";
        if (c.content != nullptr && std::string(c.content) == "/")
            setup.files[std::string(c.model) + "/x"] = "";
        else if (c.content != nullptr)
            setup.files[c.model] = c.content;
        Trace_Run r = Run_Trace({"--import", c.model, "out.inc"}, setup);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        std::string last_line = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
        EXPECT_EQ(last_line.rfind(std::string("trace --import: ") + c.model + ": ", 0), 0u)
            << r.err;
        EXPECT_NE(last_line.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.file("out.inc"), "before");
        for (const auto &entry : std::filesystem::directory_iterator(r.dir))
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
                << entry.path();
    }
}

// A model that cannot be read for its permissions (as another user when
// the tests run as root, who may read anything).
TEST(Import, AnUnreadableModelIsRefused) {
    if (getuid() == 0) {
        // The other user must be able to reach and run the program.
        for (std::filesystem::path p = TRACE_BINARY; p != p.parent_path(); p = p.parent_path()) {
            struct stat st;
            if (stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH))
                GTEST_SKIP() << p << " is not open to other users";
        }
    }
    Trace_Setup setup;
    setup.files["locked.obj"] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    setup.in_child = [] {
        if (chmod("locked.obj", 0) != 0 || chmod(".", 0755) != 0) _exit(99);
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    };
    Trace_Run r = Run_Trace({"--import", "locked.obj"}, setup);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "trace --import: locked.obj: Permission denied\n");
}

// The words: a name of one's own, and every word that cannot be used is
// refused before the model is read, with the usage.
TEST(Import, NamesAndWordsThatCannotBeUsed) {
    Trace_Setup setup;
    setup.files["m.obj"] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    Trace_Run named = Run_Trace({"--import", "--name", "Teapot_2", "m.obj"}, setup);
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_NE(named.out.find("\nDECLARE Teapot_2 = OBJECT\n"), std::string::npos);
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"m.obj", "a.inc", "b.inc"},
        {"m.obj", "--smooth", "--flat"},
        {"m.obj", "--colour"},
        {"m.obj", "--name"},
        {"m.obj", "--name", "2teapot"},
        {"m.obj", "--name", "tea-pot"},
        {"m.obj", "--name", "SPHERE"},
        {"m.obj", "--name", std::string(40, 'a')},
    };
    for (const auto &words : refused) {
        std::vector<std::string> args = {"--import"};
        args.insert(args.end(), words.begin(), words.end());
        Trace_Run r = Run_Trace(args, setup);
        EXPECT_EQ(r.status, 1) << args.size();
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("\nUsage: trace --import MODEL [OUTPUT]"), std::string::npos) << r.err;
        EXPECT_FALSE(r.exists("a.inc"));
    }
    // A pipe is written to, not replaced by a file: a reader started beside
    // the program copies what comes through it into got.inc.
    Trace_Setup piped = setup;
    piped.in_child = [] {
        if (mkfifo("out.fifo", 0600) != 0) _exit(99);
        if (fork() == 0) {
            alarm(10);  // not left waiting if the pipe is never opened
            std::FILE *in = std::fopen("out.fifo", "rb");
            std::FILE *out = std::fopen("got.part", "wb");
            for (int c; in != nullptr && out != nullptr && (c = std::getc(in)) != EOF;)
                std::putc(c, out);
            if (out != nullptr) std::fclose(out);
            std::rename("got.part", "got.inc");
            _exit(0);
        }
    };
    Trace_Run to_pipe = Run_Trace({"--import", "m.obj", "out.fifo"}, piped);
    EXPECT_EQ(to_pipe.status, 0) << to_pipe.err;
    for (int wait = 0; wait < 500 && !to_pipe.exists("got.inc"); wait++) usleep(10000);
    EXPECT_NE(to_pipe.file("got.inc").find("DECLARE m = OBJECT"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat((to_pipe.dir + "/out.fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // Nor is the model itself overwritten.
    Trace_Run itself = Run_Trace({"--import", "m.obj", "./m.obj"}, setup);
    EXPECT_EQ(itself.status, 1);
    EXPECT_EQ(itself.err, "trace --import: ./m.obj: it is the model itself\n");
    EXPECT_EQ(itself.file("m.obj"), setup.files["m.obj"]);
    // An OUTPUT that cannot be written is named, and nothing is left.
    Trace_Run r = Run_Trace({"--import", "m.obj", "no/such/place.inc"}, setup);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("trace --import: no/such/place.inc: ", 0), 0u) << r.err;
}

}  // namespace
