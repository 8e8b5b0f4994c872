#ifndef TRACE_PLANES_H
#define TRACE_PLANES_H

#include "geometry/intersection_queue.h"

namespace planes {
inline constexpr double DEPTH_TOLERANCE = 0.001;
inline constexpr double NEG_DEPTH_TOLERANCE = -0.001;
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

// The arithmetic of Intersect_Plane without its counters: 1 with the depth,
// or 0. Primary says that the ray is VP_Ray, whose start-point term the
// plane's cache holds (filled).
template <bool Primary>
inline int Plane_Depth(const Ray *ray, const Plane *plane, double *depth) {
    using namespace planes;
    double n_dot_d;
    if constexpr (Primary) {
        n_dot_d = Dot_Product(plane->Unit_Normal, ray->Direction);
        if (n_dot_d > NEG_DEPTH_TOLERANCE && n_dot_d < DEPTH_TOLERANCE) return 0;
        *depth = plane->VP_Origin_Term / n_dot_d;
    } else {
        double n_dot_o = -(Dot_Product(plane->Unit_Normal, ray->Initial) + plane->Offset);
        n_dot_d = Dot_Product(plane->Unit_Normal, ray->Direction);
        if (n_dot_d > NEG_DEPTH_TOLERANCE && n_dot_d < DEPTH_TOLERANCE) return 0;
        *depth = n_dot_o / n_dot_d;
    }
    return *depth < DEPTH_TOLERANCE || *depth > MAX_DEPTH ? 0 : 1;
}

// A new record with its defaults, from the scene arena.
Plane *Get_Plane_Shape();

#endif
