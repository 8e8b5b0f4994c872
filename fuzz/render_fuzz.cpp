// Fuzz target of the whole road of a pixel on hostile scenes: the input is
// parsed as a scene and, when it parses, a picture of 3 x 2 pixels is traced
// (one of them supersampled), so that every number of the scene reaches the
// geometry, the patterns, the image maps and the lighting. Fatal errors of
// the scene or the render ("Out of prioqs", "Picture index out of range")
// are deferred and expected; undefined behaviour and crashes are findings.
//
// Each scene that is traced is traced again through the bounding hierarchy
// (+u), from the same generator state: a pixel that differs is a finding.
//
// Input: byte 0 gives the quality (mod 10); the rest is the scene. Scenes
// whose texture lists are long enough to make the ray count explode
// geometrically (layers to the power of the trace depth) are parsed but not
// traced: their slowness is what the design asks for, not a fault.
#include <cstdlib>
#include <cstring>

#include "core/fatal.h"
#include "core/generator.h"
#include "core/settings.h"
#include "geometry/intersection_queue.h"
#include "geometry/scene_hits.h"
#include "render/antialiasing.h"
#include "render/picture_lines.h"
#include "shading/lighting.h"
#include "shading/noise.h"
#include "scene_fuzz.h"

namespace {

constexpr int MAX_LAYERS = 3;  // in any one list, checker tiles included
constexpr int MAX_ITEMS = 64;  // objects and shapes traced by each ray

int Items;

bool short_layers(const Texture *texture, int depth) {
    if (depth > 8) return false;
    int layers = 0;
    for (const Texture *t = texture; t != nullptr; t = t->Next_Texture) {
        if (++layers > MAX_LAYERS) return false;
        if (t->Colour_Pattern == CHECKER_TEXTURE_TEXTURE &&
            (!short_layers(t->Colour1.Tiles, depth + 1) ||
             !short_layers(t->Colour2.Tiles, depth + 1)))
            return false;
    }
    return true;
}

bool small_shapes(const Scene_Item *shape, int depth) {
    for (; shape != nullptr; shape = shape->Next_Object) {
        if (++Items > MAX_ITEMS || depth > 64) return false;
        if (shape->Type == CSG_UNION_TYPE || shape->Type == CSG_INTERSECTION_TYPE) {
            if (!small_shapes(static_cast<const CSG_Shape *>(shape)->Shapes, depth + 1))
                return false;
        } else if (!short_layers(static_cast<const Shape *>(shape)->Shape_Texture, 0)) {
            return false;
        }
    }
    return true;
}

bool small_objects(const Scene_Item *item, int depth) {
    for (; item != nullptr; item = item->Next_Object) {
        if (++Items > MAX_ITEMS || depth > 64) return false;
        const Object_Base *base = static_cast<const Object_Base *>(item);
        if (!small_shapes(base->Bounding_Shapes, depth + 1)) return false;
        if (item->Type == COMPOSITE_TYPE) {
            if (!small_objects(static_cast<const Composite_Object *>(item)->Objects, depth + 1))
                return false;
        } else {
            const Object *object = static_cast<const Object *>(item);
            if (!short_layers(object->Object_Texture, 0)) return false;
            if (!small_shapes(object->Shape, depth + 1)) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    Prepare_Scene_Fuzzing("render_fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    Options = 0;
    Quality = data[0] % 10;
    Antialias_Threshold = 0.3;
    Frame.Screen_Width = 3;
    Frame.Screen_Height = 2;
    First_Line = 0;
    Last_Line = 2;

    bool parsed = Parse_Fuzzed_Scene(data + 1, size - 1);

    Items = 0;
    if (parsed && small_objects(Frame.Objects, 0)) {
        // The six pixels and a supersample; false when the render failed.
        auto render = [](Colour colours[7]) {
            std::memset(colours, 0, 7 * sizeof(Colour));
            prng::srand(1);
            try {
                for (int y = 0; y < 2; y++)
                    for (int x = 0; x < 3; x++) Trace_Pixel(x, y, &colours[3 * y + x]);
                colours[6] = colours[4];
                Supersample(&colours[6], 1, 1, 3, 2);
            } catch (const Render_Failure &) {
                return false;  // the render's own report
            }
            return true;
        };
        bool ready = true;
        try {
            initialize_renderer();
            pq_init();
            Initialize_Noise();
            Make_Object_List(Frame.Objects, &Frame.View_Point.Location);
        } catch (const Render_Failure &) {
            ready = false;
        }
        if (ready) {
            Colour flat[7], walked[7];
            bool flat_done = render(flat);
            Make_Object_Hierarchy(1, Always_Stops_Light);
            bool walked_done = render(walked);
            if (flat_done != walked_done || std::memcmp(flat, walked, sizeof flat) != 0)
                std::abort();
        }
    }
    Forget_Object_List();
    Scene_Release();
    return 0;
}
