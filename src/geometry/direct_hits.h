// The hits of a small object (a CSG of a few shapes, a composite of a few
// such objects) found without intersection queues: the same hits, in the
// order a queue would take them and hand them out, with the same counters.
// Only objects whose hits always fit a queue and whose CSG nests shallowly
// qualify, so that no queue of the pool could have run out or overflowed.
#ifndef TRACE_GEOMETRY_DIRECT_HITS_H
#define TRACE_GEOMETRY_DIRECT_HITS_H

#include <cstdint>

#include "geometry/ray.h"

// The most hits an object answered directly can give.
inline constexpr int DIRECT_HITS = 32;

struct Direct_Hits {
    int Count = 0;
    Intersection Hits[DIRECT_HITS];
};

// How an object is answered: through its queues, directly, or directly as
// an object whose shape is an intersection of planes only (a box, a slab).
// An object that fits also gets the sets of its intersections of planes
// (Make_Plane_Sets), so this is asked once the primary-ray caches are filled.
enum Direct_Kind : uint8_t { NOT_DIRECT, DIRECT_SHAPES, DIRECT_PLANES };
Direct_Kind Direct_Kind_Of(const Scene_Item *item);

// The hits that item's All_Intersections would put into a queue, in the
// order it would put them, counted as it counts them.
void Gather_Direct_Hits(Scene_Item *item, Ray *ray, Direct_Hits *hits);

// Puts hits[first .. last) into the order a queue that took them in that
// order would hand them out.
void Queue_Order(Intersection *hits, int first, int last);

// Object_Intersect of an object that fits: the hit its queue would hand
// out first into *hit, or 0 when there is none.
int Direct_Intersect(Scene_Item *item, Ray *ray, Intersection *hit);

// The same for an object of DIRECT_PLANES.
int Planes_Intersect(Scene_Item *item, Ray *ray, Intersection *hit);

#endif
