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

// -(N . start + d) for the plane N . P + d = 0: the numerator of the depth
// at which a ray from start meets it, kept for the primary rays.
inline double Origin_Term(const Vector &normal, double offset, const Vector &start) {
    return -(Dot_Product(normal, start) + offset);
}

// The depth at which the ray meets the plane of normal (plane, triangle)
// from the ray's origin term: 0 when the ray runs parallel to the plane
// (|N . D| below tolerance) or the depth lies outside [tolerance, max_depth].
inline int Flat_Depth(const Ray *ray, const Vector &normal, double origin_term, double tolerance,
                      double max_depth, double *depth) {
    double n_dot_d = Dot_Product(normal, ray->Direction);
    if (n_dot_d > -tolerance && n_dot_d < tolerance) return 0;
    *depth = origin_term / n_dot_d;
    return *depth < tolerance || *depth > max_depth ? 0 : 1;
}

// Adds the one or two hits of a two-root shape (sphere, quadric).
inline void Add_Depth_Pair(Prioq *queue, const Ray *ray, Shape *shape, double depth1,
                           double depth2) {
    Add_Shape_Hit(queue, ray, shape, depth1);
    if (depth2 != depth1) Add_Shape_Hit(queue, ray, shape, depth2);
}
#endif
