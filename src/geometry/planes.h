#ifndef TRACE_PLANES_H
#define TRACE_PLANES_H

#include "geometry/hits.h"
#include "geometry/intersection_queue.h"

namespace planes {
inline constexpr double DEPTH_TOLERANCE = 0.001;
inline constexpr double MAX_DEPTH = 1.0e7;
}  // namespace planes

extern Methods Plane_Methods;

int All_Plane_Intersections(Scene_Item *plane, Ray *ray, Prioq *queue);
int Intersect_Plane(Ray *ray, Plane *plane, double *depth);
int Inside_Plane(const Vector *point, Scene_Item *plane);
void Plane_Normal(Vector *result, Scene_Item *plane, const Vector *point);
Scene_Item *Copy_Plane(Scene_Item *plane);
void Translate_Plane(Scene_Item *plane, const Vector *v);
void Rotate_Plane(Scene_Item *plane, const Vector *v);
void Scale_Plane(Scene_Item *plane, const Vector *v);
void Invert_Plane(Scene_Item *plane);

// Fills the start-point cache of the plane for primary rays from eye.
void Fill_Plane_VP_Cache(Plane *plane, const Vector *eye);

// The arithmetic of Intersect_Plane without its counters, from the origin
// term of the ray's start point (a primary ray's comes from the cache): 1
// with the depth, or 0.
inline int Plane_Depth(const Ray *ray, const Plane *plane, double origin_term, double *depth) {
    return Flat_Depth(ray, plane->Unit_Normal, origin_term, planes::DEPTH_TOLERANCE,
                      planes::MAX_DEPTH, depth);
}

// Inside_Plane without the call: the point is on the side away from the
// normal, or within the tolerance of the plane.
inline bool Plane_Holds(const Plane *plane, const Vector &point) {
    return Dot_Product(plane->Unit_Normal, point) + plane->Offset <= planes::DEPTH_TOLERANCE;
}

// The origin term of the ray's start for the plane, a primary ray's from
// the cache.
inline double Plane_Origin_Term(Plane *plane, const Ray *ray) {
    if (ray == VP_Ray) {
        if (!plane->VP_Cache_Filled) Fill_Plane_VP_Cache(plane, &ray->Initial);
        return plane->VP_Origin_Term;
    }
    return Origin_Term(plane->Unit_Normal, plane->Offset, ray->Initial);
}

// A new record with its defaults, from the scene arena.
Plane *Get_Plane_Shape();

#endif
