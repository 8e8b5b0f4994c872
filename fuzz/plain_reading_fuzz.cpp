// Fuzz target of the plain reading (vectors and expected keywords read
// straight from the bytes): each input is parsed with it and without it, and
// the two must agree on the error report, where the tokenizer stopped, and
// the shapes read. A difference is a finding (abort).
#include <cstring>
#include <string>

#include "scene/arena.h"
#include "scene/frame.h"
#include "scene_fuzz.h"

namespace {

struct Digest {
    std::string bytes;
    void add(const void *p, size_t n) { bytes.append(static_cast<const char *>(p), n); }
    void add(const Vector &v) { add(&v, sizeof v); }
    void add(int16_t v) { add(&v, sizeof v); }
};

void shapes(Digest &d, const Any_Shape *shape, int depth);

void objects(Digest &d, const Scene_Item *item, int depth) {
    for (; item != nullptr && depth < 64; item = item->Next_Object) {
        d.add(item->Type);
        if (item->Type == OBJECT_TYPE) {
            const Object *o = static_cast<const Object *>(item);
            d.add(o->Object_Center);
            shapes(d, o->Shape, depth + 1);
        } else if (item->Type == COMPOSITE_TYPE) {
            objects(d, static_cast<const Composite_Object *>(item)->Objects, depth + 1);
        }
    }
}

void shapes(Digest &d, const Any_Shape *shape, int depth) {
    for (; shape != nullptr && depth < 64;
         shape = static_cast<const Any_Shape *>(shape->Next_Object)) {
        d.add(shape->Type);
        switch (shape->Type) {
            case TRIANGLE_TYPE:
            case SMOOTH_TRIANGLE_TYPE: {
                const Triangle *t = static_cast<const Triangle *>(shape);
                d.add(t->P1), d.add(t->P2), d.add(t->P3), d.add(t->Unit_Normal);
                break;
            }
            case SPHERE_TYPE:
                d.add(static_cast<const Sphere *>(shape)->Center);
                break;
            case PLANE_TYPE:
                d.add(static_cast<const Plane *>(shape)->Unit_Normal);
                break;
            case CSG_UNION_TYPE:
            case CSG_INTERSECTION_TYPE:
                shapes(d, static_cast<const CSG_Shape *>(shape)->Shapes, depth + 1);
                break;
            default:
                break;
        }
    }
}

// The parse of the input, and what it left.
std::string reading(const uint8_t *data, size_t size, bool plain) {
    Plain_Reading = plain;
    std::string failure;
    bool parsed = Parse_Fuzzed_Scene(data, size, &failure);
    Digest d;
    d.bytes = parsed ? "parsed\n" : "failed\n";
    d.bytes += failure;
    d.add(&Token.Token_Id, sizeof Token.Token_Id);
    d.add(&Token.Token_Line_No, sizeof Token.Token_Line_No);
    d.add(&Token.Token_End, sizeof Token.Token_End);
    if (parsed) objects(d, Frame.Objects, 0);
    Scene_Release();
    return d.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    Prepare_Scene_Fuzzing("plain_reading_fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (reading(data, size, true) != reading(data, size, false)) std::abort();
    return 0;
}
