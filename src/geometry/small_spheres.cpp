/*
 * Walks the scene's object lists, down through composites, bounding shapes and nested CSG shapes,
 * and tallies the spheres whose squared radius is below the depth tolerance. One walker goes over
 * objects and hands their shape lists to the other; both add to a single record passed by
 * reference. The scene is only read, and a warning is printed when the tally is not zero.
 */
#include "geometry/small_spheres.h"

#include <cmath>
#include <cstdio>

// The depth tolerance of the sphere test.
static constexpr double DEPTH_TOLERANCE = 0.001;

const double SMALLEST_SEEN_RADIUS = std::sqrt(DEPTH_TOLERANCE);

static void find_in_shapes(const Scene_Item *shape, Unseen_Spheres &found) {
    for (; shape != nullptr; shape = shape->Next_Object) {
        if (shape->Type == SPHERE_TYPE) {
            const Sphere *sphere = static_cast<const Sphere *>(shape);
            // Not "Radius < 0.0316...": the test compares the squared radius.
            if (sphere->Radius_Squared < DEPTH_TOLERANCE) {
                // Radius can be negative after scaling by a negative factor, so its size is
                // compared.
                double radius = std::fabs(sphere->Radius);
                // smallest starts at 0.0, below any real radius, so the first sphere found must
                // set it unconditionally.
                if (found.count == 0 || radius < found.smallest) found.smallest = radius;
                found.count++;
            }
        } else if (shape->Type == CSG_UNION_TYPE || shape->Type == CSG_INTERSECTION_TYPE) {
            find_in_shapes(static_cast<const CSG_Shape *>(shape)->Shapes, found);
        }
    }
}

static void find_in_objects(const Scene_Item *item, Unseen_Spheres &found) {
    for (; item != nullptr; item = item->Next_Object) {
        const Object_Base *base = static_cast<const Object_Base *>(item);
        // Skips the whole light-source object, its bounding shapes included.
        if (item->Type == OBJECT_TYPE && static_cast<const Object *>(item)->Light_Source_Flag)
            continue;
        find_in_shapes(base->Bounding_Shapes, found);
        if (item->Type == COMPOSITE_TYPE)
            find_in_objects(static_cast<const Composite_Object *>(item)->Objects, found);
        else if (item->Type == OBJECT_TYPE)
            find_in_shapes(static_cast<const Object *>(item)->Shape, found);
    }
}

Unseen_Spheres Find_Unseen_Spheres(Object_Base *objects) {
    Unseen_Spheres found;
    find_in_objects(objects, found);
    return found;
}

void Warn_Of_Unseen_Spheres(Object_Base *objects) {
    Unseen_Spheres found = Find_Unseen_Spheres(objects);
    if (found.count == 0) return;
    // Flushed first so that earlier output does not appear after the warning when both streams
    // share a terminal.
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Warning: %ld sphere%s too small to be seen: no ray hits a sphere of radius "
                 "below %.4f, and the smallest here is %g. Scale the scene up.\n",
                 found.count, found.count == 1 ? " is" : "s are", SMALLEST_SEEN_RADIUS,
                 found.smallest);
}
