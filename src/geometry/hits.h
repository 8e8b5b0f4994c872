// The hits of shapes and objects.
#ifndef TRACE_GEOMETRY_HITS_H
#define TRACE_GEOMETRY_HITS_H

#include "geometry/intersection_queue.h"

// The nearest hit of an object or shape through its All_Intersections: the
// Intersect of every table of operations.
int Object_Intersect(Scene_Item *item, Ray *ray, Intersection *hit);

// Puts the hit of a primitive at depth along the ray into the queue.
void Add_Shape_Hit(Prioq *queue, const Ray *ray, Shape *shape, double depth);

// The range filter of the two-root shapes: a depth counts when it lies in
// [tolerance, max_depth]. Returns 0 when neither does; when one does, both
// become it.
inline int Keep_Valid_Depths(double *depth1, double *depth2, double tolerance, double max_depth) {
    bool valid1 = *depth1 >= tolerance && *depth1 <= max_depth;
    bool valid2 = *depth2 >= tolerance && *depth2 <= max_depth;
    if (!valid1 && !valid2) return 0;
    if (!valid1)
        *depth1 = *depth2;
    else if (!valid2)
        *depth2 = *depth1;
    return 1;
}

// Adds the one or two hits of a two-root shape (sphere, quadric).
inline void Add_Depth_Pair(Prioq *queue, const Ray *ray, Shape *shape, double depth1,
                           double depth2) {
    Add_Shape_Hit(queue, ray, shape, depth1);
    if (depth2 != depth1) Add_Shape_Hit(queue, ray, shape, depth2);
}
#endif
