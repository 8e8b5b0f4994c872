// The constructors of textures, colours, vectors, floats and
// transformations, the texture copy, the frame's defaults and the error of
// the scene being read.
#include "scene/frame.h"

#include <string>

#include "core/fatal.h"
#include "core/matrices.h"
#include "core/settings.h"

Frame_Struct Frame;
// Lies in the scene arena, so it is valid only from Frame_Init until Scene_Release.
Texture *Default_Texture = nullptr;

// A function rather than a text, so that the heading is made when the error happens and can name
// the place reached by then. While it is null, Error leaves the heading out.
static std::string (*Error_Heading)() = nullptr;

static std::string (*Error_Note)() = nullptr;

void Set_Error_Heading(std::string (*heading)()) { Error_Heading = heading; }

void Set_Error_Note(std::string (*note)()) { Error_Note = note; }

void Error(const char *message) {
    std::string text = Error_Heading != nullptr ? Error_Heading() : std::string();
    text += message;
    std::string note = Error_Note != nullptr ? Error_Note() : std::string();
    // Most messages here end without a line end of their own.
    if (!note.empty() && !text.empty() && text.back() != '\n') text += '\n';
    text += note;
    // The text goes in as an argument, not as the format, so a percent sign in a file name or
    // message is printed as it stands.
    Fatal(true, false, 1, "%s", text.c_str());
}

Texture *Get_Texture() {
    Texture *t = Scene_Make<Texture>("Cannot allocate object");
    t->Next_Texture = nullptr;
    t->Reflection = 0.0;
    t->Ambient = 0.3;
    t->Diffuse = 0.7;
    t->Brilliance = 1.0;
    t->IOR = 1.0;
    t->Refraction = 0.0;
    t->Specular = 0.0;
    t->Roughness = 0.05;
    t->Phong = 0.0;
    t->Phong_Size = 40.0;
    t->Bump_Amount = 0.0;
    t->Randomness = 0.0;
    t->Frequency = 1.0;
    t->Phase = 0.0;
    t->Colour_Pattern = NO_PATTERN;
    t->Bump_Pattern = NO_BUMPS;
    t->Texture_Transformation = nullptr;
    // Plain and Tiles share their storage, so this clears the tile chain too.
    t->Colour1.Plain = nullptr;
    t->Colour2.Plain = nullptr;
    t->Turbulence = 0.0;
    t->Texture_Gradient = Vector{0.0, 0.0, 0.0};
    t->Colour_Map = nullptr;
    t->Image = nullptr;
    t->Metallic = 0;
    t->Once = 0;
    t->Constant_Flag = 1;
    return t;
}

void Viewpoint_Defaults(Viewpoint *v) {
    v->Methods = nullptr;
    v->Type = VIEWPOINT_TYPE;
    v->Location = Vector{0.0, 0.0, 0.0};
    v->Direction = Vector{0.0, 0.0, 1.0};
    v->Up = Vector{0.0, 1.0, 0.0};
    v->Right = Vector{1.0, 0.0, 0.0};
    v->Sky = Vector{0.0, 1.0, 0.0};
}

Colour *Get_Colour() {
    Colour *c = Scene_Make<Colour>("Cannot allocate colour");
    *c = Colour{0.0, 0.0, 0.0, 0.0};
    return c;
}

Vector *Get_Vector() {
    Vector *v = Scene_Make<Vector>("Cannot allocate vector");
    *v = Vector{0.0, 0.0, 0.0};
    return v;
}

double *Get_Float() {
    double *d = Scene_Make<double>("Cannot allocate float");
    *d = 0.0;
    return d;
}

// Starts as a valid pair, the identity being its own inverse. Whoever changes matrix must change
// inverse to match.
Transformation *Get_Transformation() {
    Transformation *t = Scene_Make<Transformation>("Cannot allocate transformation");
    MIdentity(t->matrix);
    MIdentity(t->inverse);
    return t;
}

// Frame is not reset here and still points at the released records, so Frame_Init has to run
// before Frame is used again.
void Scene_Release() {
    Arena_Release();
    Default_Texture = nullptr;
}

// Antialias_Threshold is read at the time of the call, so a later change to it does not reach
// Frame.Threshold. The screen's height and width are left as they were.
void Frame_Init() {
    Default_Texture = Get_Texture();
    Viewpoint_Defaults(&Frame.View_Point);
    Frame.Light_Sources = nullptr;
    Frame.Objects = nullptr;
    Frame.Atmosphere_IOR = 1.0;
    Frame.Threshold = Antialias_Threshold;
    Frame.Fog_Distance = 0.0;
    Frame.Fog_Colour = Colour{0.0, 0.0, 0.0, 0.0};
}

// Copies the whole chain in order, and gives null for null. Each layer gets its own
// transformation, but colours, tiles, colour map and image stay shared with the source, so a
// change made through those pointers shows in both.
Texture *Copy_Texture(Texture *texture) {
    Texture *result = nullptr, *previous = nullptr;
    for (Texture *s = texture; s != nullptr; s = s->Next_Texture) {
        Texture *n = Get_Texture();
        *n = *s;
        if (result == nullptr) result = n;
        // The assignment above also copied the link, so a new layer points into the source chain
        // until its successor is made. Copying A, B first gives a copy of A that leads to B, then
        // turns that link to the copy of B; the last layer's link is null already.
        if (previous != nullptr) previous->Next_Texture = n;
        // With a shared transformation, moving or turning the copy's pattern would move the
        // source's as well.
        if (n->Texture_Transformation != nullptr) {
            void *memory = Scene_Alloc(sizeof(Transformation));
            if (memory == nullptr) Error("Cannot allocate texture transformation");
            n->Texture_Transformation = new (memory) Transformation(*s->Texture_Transformation);
        }
        // Overrides the value just copied from the source, which is 1 for a texture fresh from
        // Get_Texture.
        n->Constant_Flag = 0;
        previous = n;
    }
    return result;
}
