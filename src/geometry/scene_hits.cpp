// The nearest hit and the shadow blockers over a list of objects. The
// depths of a plain object's primitive go straight to the answer in the
// order the queue would have given them; the counters are kept in locals
// and added once per query.
#include "geometry/scene_hits.h"

#include "core/statistics.h"
#include "geometry/objects.h"
#include "geometry/planes.h"
#include "geometry/quadrics.h"
#include "geometry/quartics.h"
#include "geometry/spheres.h"
#include "geometry/triangles.h"

namespace {

// How an object is tested: through its primitive, or through its own
// operations.
enum Plain_Kind {
    PLAIN_SPHERE,
    PLAIN_PLANE,
    PLAIN_TRIANGLE,
    PLAIN_QUADRIC,
    PLAIN_QUARTIC,
    NOT_PLAIN
};

int Plain_Kind_Of(const Scene_Item *item) {
    if (item->Methods != &Basic_Object_Methods)
        return NOT_PLAIN;
    const Object *object = static_cast<const Object *>(item);
    if (object->Bounding_Shapes != nullptr || object->Shape == nullptr)
        return NOT_PLAIN;
    const Methods *methods = object->Shape->Methods;
    if (methods == &Sphere_Methods)
        return PLAIN_SPHERE;
    if (methods == &Plane_Methods)
        return PLAIN_PLANE;
    if (methods == &Triangle_Methods || methods == &Smooth_Triangle_Methods)
        return PLAIN_TRIANGLE;
    if (methods == &Quadric_Methods)
        return PLAIN_QUADRIC;
    if (methods == &Quartic_Methods)
        return PLAIN_QUARTIC;
    return NOT_PLAIN;
}

// The primitive tests of one query, by kind.
struct Test_Counts {
    int64_t tests[5] = {};
    int64_t succeeded[5] = {};

    void add_to(Statistics *stats) const {
        stats->Ray_Sphere_Tests += tests[PLAIN_SPHERE];
        stats->Ray_Sphere_Tests_Succeeded += succeeded[PLAIN_SPHERE];
        stats->Ray_Plane_Tests += tests[PLAIN_PLANE];
        stats->Ray_Plane_Tests_Succeeded += succeeded[PLAIN_PLANE];
        stats->Ray_Triangle_Tests += tests[PLAIN_TRIANGLE];
        stats->Ray_Triangle_Tests_Succeeded += succeeded[PLAIN_TRIANGLE];
        stats->Ray_Quadric_Tests += tests[PLAIN_QUADRIC];
        stats->Ray_Quadric_Tests_Succeeded += succeeded[PLAIN_QUADRIC];
        stats->Ray_Quartic_Tests += tests[PLAIN_QUARTIC];
        stats->Ray_Quartic_Tests_Succeeded += succeeded[PLAIN_QUARTIC];
    }
};

// The one or two hits of a two-root shape, nearest first, as the queue
// hands them out.
inline int Depth_Pair(double depth1, double depth2, double depths[4]) {
    if (depth2 == depth1) {
        depths[0] = depth1;
        return 1;
    }
    bool second_nearer = depth2 < depth1;
    depths[0] = second_nearer ? depth2 : depth1;
    depths[1] = second_nearer ? depth1 : depth2;
    return 2;
}

// The hits of a plain object's sphere, nearest first: their number, 0 to
// 2, with the test counted as Intersect_Sphere counts it. The commonest
// test, kept inline in the loops.
template <bool Primary>
inline int Sphere_Hits(Sphere *sphere, Ray *ray, Test_Counts *counts, double depths[4]) {
    counts->tests[PLAIN_SPHERE]++;
    if constexpr (Primary)
        if (!sphere->VP_Cache_Filled)
            Fill_Sphere_VP_Cache(sphere, &ray->Initial);
    double depth1, depth2;
    if (!Sphere_Depths<Primary>(ray, sphere, &depth1, &depth2))
        return 0;
    counts->succeeded[PLAIN_SPHERE]++;
    return Depth_Pair(depth1, depth2, depths);
}

// The same for the other primitives.
template <bool Primary>
__attribute__((noinline)) int Other_Plain_Hits(int kind, Shape *shape, Ray *ray,
                                               Test_Counts *counts, double depths[4]) {
    counts->tests[kind]++;
    switch (kind) {
    case PLAIN_PLANE: {
        Plane *plane = static_cast<Plane *>(shape);
        if constexpr (Primary)
            if (!plane->VP_Cache_Filled)
                Fill_Plane_VP_Cache(plane, &ray->Initial);
        if (!Plane_Depth<Primary>(ray, plane, &depths[0]))
            return 0;
        counts->succeeded[kind]++;
        // A depth of exactly the tolerance passes the test but is no hit.
        return depths[0] > planes::DEPTH_TOLERANCE ? 1 : 0;
    }
    case PLAIN_TRIANGLE: {
        Triangle *triangle = static_cast<Triangle *>(shape);
        if constexpr (Primary)
            if (!(triangle->Triangle_Flags & TRIANGLE_VP_CACHE_FILLED))
                Fill_Triangle_VP_Cache(triangle, &ray->Initial);
        if (!Triangle_Depth<Primary>(ray, triangle, &depths[0]))
            return 0;
        counts->succeeded[kind]++;
        return 1;
    }
    case PLAIN_QUADRIC: {
        Quadric *quadric = static_cast<Quadric *>(shape);
        if constexpr (Primary)
            if (!quadric->VP_Cache_Filled)
                Fill_Quadric_VP_Cache(quadric, &ray->Initial);
        double depth1, depth2;
        if (!Quadric_Depths<Primary>(ray, quadric, &depth1, &depth2))
            return 0;
        counts->succeeded[kind]++;
        return Depth_Pair(depth1, depth2, depths);
    }
    default: {
        int kept;
        if (Quartic_Depths(ray, static_cast<Quartic *>(shape), depths, &kept) > 0)
            counts->succeeded[kind]++;
        // The kept roots are distinct: sorted, they come in the queue's order.
        for (int i = 1; i < kept; i++)
            for (int j = i; j > 0 && depths[j] < depths[j - 1]; j--) {
                double t = depths[j];
                depths[j] = depths[j - 1];
                depths[j - 1] = t;
            }
        return kept;
    }
    }
}

inline Vector Point_At(const Ray *ray, double depth) {
    return Add_Vector(ray->Initial, Scale_Vector(ray->Direction, depth));
}

// The hits of a plain object's primitive, nearest first.
template <bool Primary>
inline int Plain_Hits(int kind, Shape *shape, Ray *ray, Test_Counts *counts, double depths[4]) {
    if (kind == PLAIN_SPHERE)
        return Sphere_Hits<Primary>(static_cast<Sphere *>(shape), ray, counts, depths);
    return Other_Plain_Hits<Primary>(kind, shape, ray, counts, depths);
}

template <bool Primary> int Nearest_In_List(Scene_Item *first, Ray *ray, Intersection *nearest) {
    Test_Counts counts;
    bool found = false;
    bool point_pending = false;
    for (Scene_Item *item = first; item != nullptr; item = item->Next_Object) {
        int kind = Plain_Kind_Of(item);
        if (kind != NOT_PLAIN) {
            Shape *shape = static_cast<Shape *>(static_cast<Object *>(item)->Shape);
            double depths[4];
            if (Plain_Hits<Primary>(kind, shape, ray, &counts, depths) &&
                (!found || nearest->Depth > depths[0])) {
                nearest->Depth = depths[0];
                nearest->Object = shape->Parent_Object;
                nearest->Shape = shape;
                found = true;
                point_pending = true;
            }
        } else {
            Intersection hit;
            if (item->Methods->Intersect(item, ray, &hit) &&
                (!found || nearest->Depth > hit.Depth)) {
                *nearest = hit;
                found = true;
                point_pending = false;
            }
        }
    }
    counts.add_to(&Stats);
    if (point_pending)
        nearest->Point = Point_At(ray, nearest->Depth);
    return found ? 1 : 0;
}

template <bool Primary>
int Blockers_In_List(Scene_Item *first, Ray *ray, const Object *light, double distance,
                     Blocker_Action action, void *context) {
    Test_Counts counts;
    int64_t visited = 0, blockers = 0;
    int blocked = 0;
    const double far_limit = distance - SHADOW_TOLERANCE;
    for (Scene_Item *item = first; item != nullptr && !blocked; item = item->Next_Object) {
        visited++;
        if (item == light)
            continue;
        int kind = Plain_Kind_Of(item);
        if (kind != NOT_PLAIN) {
            Shape *shape = static_cast<Shape *>(static_cast<Object *>(item)->Shape);
            double depths[4];
            int n = Plain_Hits<Primary>(kind, shape, ray, &counts, depths);
            if (shape->Parent_Object == light)
                continue;
            for (int i = 0; i < n; i++) {
                if (depths[i] < far_limit && depths[i] > SHADOW_TOLERANCE) {
                    blockers++;
                    Intersection blocker;
                    blocker.Depth = depths[i];
                    blocker.Object = shape->Parent_Object;
                    blocker.Point = Point_At(ray, depths[i]);
                    blocker.Shape = shape;
                    if (action(context, &blocker)) {
                        blocked = 1;
                        break;
                    }
                }
            }
        } else {
            Prioq *queue = pq_new(PRIOQ_SLOTS);
            item->Methods->All_Intersections(item, ray, queue);
            Intersection *h;
            while ((h = pq_get_highest(queue)) != nullptr) {
                if (h->Object != light && h->Depth < far_limit && h->Depth > SHADOW_TOLERANCE) {
                    blockers++;
                    Intersection blocker = *h;
                    if (action(context, &blocker)) {
                        blocked = 1;
                        break;
                    }
                }
                pq_delete_highest(queue);
            }
            pq_free(queue);
        }
    }
    counts.add_to(&Stats);
    Stats.Shadow_Ray_Tests += visited;
    Stats.Shadow_Rays_Succeeded += blockers;
    return blocked;
}

} // namespace

int Nearest_Hit(Scene_Item *first, Ray *ray, Intersection *nearest) {
    return ray == VP_Ray ? Nearest_In_List<true>(first, ray, nearest)
                         : Nearest_In_List<false>(first, ray, nearest);
}

int Find_Blockers(Scene_Item *first, Ray *ray, const Object *light, double distance,
                  Blocker_Action action, void *context) {
    return ray == VP_Ray ? Blockers_In_List<true>(first, ray, light, distance, action, context)
                         : Blockers_In_List<false>(first, ray, light, distance, action, context);
}
