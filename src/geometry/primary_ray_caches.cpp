// The start-point caches of the shapes for primary rays, filled before the
// first ray so that render threads only read them.
#include "geometry/primary_ray_caches.h"

#include "geometry/planes.h"
#include "geometry/quadrics.h"
#include "geometry/spheres.h"
#include "geometry/triangles.h"

// Walks the object tree once and stores in each cached kind of shape the term that depends on the
// eye point alone. Objects lead to their bounding shapes and their own shape, composites recurse
// into their children, and CSG shapes recurse into their operands. The scene must be in its final
// place by then, because the stored terms are tied to both the eye and the current coefficients.
static void Fill_Shape_Caches(Scene_Item *shape, const Vector *eye) {
    for (; shape != nullptr; shape = shape->Next_Object) {
        switch (shape->Type) {
        case SPHERE_TYPE: Fill_Sphere_VP_Cache(static_cast<Sphere *>(shape), eye); break;
        case PLANE_TYPE: Fill_Plane_VP_Cache(static_cast<Plane *>(shape), eye); break;
        case TRIANGLE_TYPE:
        case SMOOTH_TRIANGLE_TYPE:
            Fill_Triangle_VP_Cache(static_cast<Triangle *>(shape), eye);
            break;
        case QUADRIC_TYPE: Fill_Quadric_VP_Cache(static_cast<Quadric *>(shape), eye); break;
        case CSG_UNION_TYPE:
        case CSG_INTERSECTION_TYPE:
            Fill_Shape_Caches(static_cast<CSG_Shape *>(shape)->Shapes, eye);
            break;
        default: break;  // quartics keep nothing between rays
        }
    }
}

void Fill_Primary_Ray_Caches(Object_Base *objects, const Vector *eye) {
    for (Scene_Item *item = objects; item != nullptr; item = item->Next_Object) {
        Object_Base *base = static_cast<Object_Base *>(item);
        // Bounding shapes hang on composites as well as on basic objects, so they are filled
        // before the type is looked at.
        Fill_Shape_Caches(base->Bounding_Shapes, eye);
        if (item->Type == COMPOSITE_TYPE)
            Fill_Primary_Ray_Caches(static_cast<Composite_Object *>(item)->Objects, eye);
        else if (item->Type == OBJECT_TYPE)
            Fill_Shape_Caches(static_cast<Object *>(item)->Shape, eye);
    }
}
