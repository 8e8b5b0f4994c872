// The scan of the settings and of every texture of the scene that decides
// whether the order of the pixels can be seen. Reads the scene records and
// the settings (core, scene), nothing else.
#include "render/render_order.h"

#include "core/settings.h"
#include "scene/frame.h"

namespace {

bool texture_random(const Texture *texture, int depth);

// A layer list, and the tile lists of its checker layers.
bool layers_random(const Texture *texture, int depth) {
    // Deeper than any scene nests tiles: assume the worst.
    if (depth > 32) return true;
    for (; texture != nullptr; texture = texture->Next_Texture)
        if (texture_random(texture, depth)) return true;
    return false;
}

bool texture_random(const Texture *texture, int depth) {
    if (texture->Randomness != 0.0) return true;
    if (texture->Colour_Pattern == CHECKER_TEXTURE_TEXTURE)
        return layers_random(texture->Colour1.Tiles, depth + 1) ||
               layers_random(texture->Colour2.Tiles, depth + 1);
    return false;
}

bool shapes_random(const Scene_Item *shape) {
    for (; shape != nullptr; shape = shape->Next_Object) {
        switch (shape->Type) {
        case CSG_UNION_TYPE:
        case CSG_INTERSECTION_TYPE:
            if (shapes_random(static_cast<const CSG_Shape *>(shape)->Shapes)) return true;
            break;
        case SPHERE_TYPE:
        case TRIANGLE_TYPE:
        case SMOOTH_TRIANGLE_TYPE:
        case PLANE_TYPE:
        case QUADRIC_TYPE:
        case QUARTIC_TYPE:
            if (layers_random(static_cast<const Shape *>(shape)->Shape_Texture, 0)) return true;
            break;
        default:
            break;
        }
    }
    return false;
}

bool objects_random(const Scene_Item *item) {
    for (; item != nullptr; item = item->Next_Object) {
        const Object_Base *base = static_cast<const Object_Base *>(item);
        if (shapes_random(base->Bounding_Shapes)) return true;
        if (item->Type == COMPOSITE_TYPE) {
            if (objects_random(static_cast<const Composite_Object *>(item)->Objects)) return true;
        } else if (item->Type == OBJECT_TYPE) {
            const Object *object = static_cast<const Object *>(item);
            if (layers_random(object->Object_Texture, 0) || shapes_random(object->Shape))
                return true;
        }
    }
    return false;
}

// Built with -DTRACE_WORKER_COUNTS, the render reports on the standard
// error stream each thread's time in each pass, committing and waiting,

}  // namespace

bool Render_Order_Matters() {
    if (Options & OPTION_DEBUG) return true;
    return objects_random(Frame.Objects);
}
