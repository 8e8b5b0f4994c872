#include "geometry/bounds.h"

#include "core/statistics.h"
#include "geometry/planes.h"
#include "geometry/quadrics.h"
#include "geometry/spheres.h"
#include "geometry/triangles.h"

// Whether the shape's Intersect would find a hit, with the same counters:
// the primitives' own tests say so directly (a plane's depth must also
// exceed the tolerance, as its hits do); other shapes go through Intersect.
static bool Is_Hit(Scene_Item *shape, Ray *ray) {
    const Methods *methods = shape->Methods;
    double depth1, depth2;
    if (methods == &Sphere_Methods)
        return Intersect_Sphere(ray, static_cast<Sphere *>(shape), &depth1, &depth2);
    if (methods == &Plane_Methods)
        return Intersect_Plane(ray, static_cast<Plane *>(shape), &depth1) &&
               depth1 > planes::DEPTH_TOLERANCE;
    if (methods == &Triangle_Methods || methods == &Smooth_Triangle_Methods)
        return Intersect_Triangle(ray, static_cast<Triangle *>(shape), &depth1);
    if (methods == &Quadric_Methods)
        return Intersect_Quadric(ray, static_cast<Quadric *>(shape), &depth1, &depth2);
    Intersection hit;
    return methods->Intersect(shape, ray, &hit);
}

int Inside_Bounded(Any_Shape *bounds, Ray *ray) {
    for (Scene_Item *b = bounds; b != nullptr; b = b->Next_Object) {
        Stats.Bounding_Region_Tests++;
        if (!Is_Hit(b, ray) && !b->Methods->Inside(&ray->Initial, b)) return 0;
        Stats.Bounding_Region_Tests_Succeeded++;
    }
    return 1;
}
