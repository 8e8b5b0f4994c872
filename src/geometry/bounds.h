// The bounding test of objects and composites.
#ifndef TRACE_GEOMETRY_BOUNDS_H
#define TRACE_GEOMETRY_BOUNDS_H

#include "geometry/ray.h"

// A ray passes when, for every bounding shape in list order, it hits the
// shape or starts inside it; the test stops at the first shape that fails.
// Counts Bounding_Region_Tests and _Succeeded. Whether a primitive bounding
// shape is hit is asked of its own test, without a queue: only a hit's
// existence counts here.
int Inside_Bounded(Any_Shape *bounds, Ray *ray);

// Every ray passes an object without bounding shapes, counting nothing:
// that case, the commonest, needs no call.
inline int Inside_Bounds(Any_Shape *bounds, Ray *ray) {
    return bounds == nullptr || Inside_Bounded(bounds, ray);
}

#endif
