#ifndef TRACE_TRIANGLE_H
#define TRACE_TRIANGLE_H

#include "geometry/hits.h"
#include "geometry/intersection_queue.h"

namespace triangles {
inline constexpr double DEPTH_TOLERANCE = 0.001;
inline constexpr double MAX_DEPTH = 1.0e7;

enum { X_AXIS = 0, Y_AXIS = 1, Z_AXIS = 2 };

inline int Dominant_Axis(const Triangle *t) {
    return (t->Triangle_Flags & TRIANGLE_DOMINANT_AXIS_MASK) >> TRIANGLE_DOMINANT_AXIS_SHIFT;
}

// The two coordinates kept for a dominant axis.
inline void Project(const Vector &p, int axis, double *u, double *v) {
    switch (axis) {
    case X_AXIS: *u = p.y; *v = p.z; break;
    case Y_AXIS: *u = p.x; *v = p.z; break;
    default: *u = p.x; *v = p.y; break;
    }
}
}  // namespace triangles

extern Methods Triangle_Methods;
extern Methods Smooth_Triangle_Methods;

int Compute_Triangle(Triangle *triangle);
void Find_Triangle_Dominant_Axis(Triangle *triangle);
void Compute_Smooth_Triangle(Smooth_Triangle *triangle);
int All_Triangle_Intersections(Scene_Item *triangle, Ray *ray, Prioq *queue);
int Intersect_Triangle(Ray *ray, Triangle *triangle, double *depth);
int Inside_Triangle(const Vector *point, Scene_Item *triangle);
void Triangle_Normal(Vector *result, Scene_Item *triangle, const Vector *point);
void Smooth_Triangle_Normal(Vector *result, Scene_Item *triangle, const Vector *point);
Scene_Item *Copy_Triangle(Scene_Item *triangle);
Scene_Item *Copy_Smooth_Triangle(Scene_Item *triangle);
void Translate_Triangle(Scene_Item *triangle, const Vector *v);
void Rotate_Triangle(Scene_Item *triangle, const Vector *v);
void Scale_Triangle(Scene_Item *triangle, const Vector *v);
void Invert_Triangle(Scene_Item *triangle);
void Translate_Smooth_Triangle(Scene_Item *triangle, const Vector *v);
void Rotate_Smooth_Triangle(Scene_Item *triangle, const Vector *v);
void Scale_Smooth_Triangle(Scene_Item *triangle, const Vector *v);
void Invert_Smooth_Triangle(Scene_Item *triangle);

// Fills the start-point cache of the triangle for primary rays from eye.
void Fill_Triangle_VP_Cache(Triangle *triangle, const Vector *eye);

// The arithmetic of Intersect_Triangle without its counters, in two
// halves. The first: the depth at which the ray meets the triangle's plane,
// from the origin term of its start point (a primary ray's comes from the
// cache); 0 when parallel or out of range.
inline int Triangle_Plane_Depth(const Ray *ray, const Triangle *triangle, double origin_term,
                                double *depth) {
    return Flat_Depth(ray, triangle->Unit_Normal, origin_term, triangles::DEPTH_TOLERANCE,
                      triangles::MAX_DEPTH, depth);
}

// The second: whether the point at that depth makes a hit (inside the
// triangle, or outside it when inverted).
inline int Triangle_Hit_At(const Ray *ray, const Triangle *triangle, double depth) {
    using namespace triangles;
    double s, t;
    Vector point = Add_Vector(ray->Initial, Scale_Vector(ray->Direction, depth));
    int axis = Dominant_Axis(triangle);
    Project(point, axis, &s, &t);

    double u1, v1, u2, v2, u3, v3;
    Project(triangle->P1, axis, &u1, &v1);
    Project(triangle->P2, axis, &u2, &v2);
    Project(triangle->P3, axis, &u3, &v3);

    bool inside = (v2 - v1) * (u2 - s) >= (u2 - u1) * (v2 - t) &&
                  (v3 - v2) * (u3 - s) >= (u3 - u2) * (v3 - t) &&
                  (v1 - v3) * (u1 - s) >= (u1 - u3) * (v1 - t);

    // An inverted triangle is its plane with the triangle cut out.
    if (triangle->Triangle_Flags & TRIANGLE_INVERTED) inside = !inside;
    return inside ? 1 : 0;
}

// A new record with its defaults, from the scene arena.
Triangle *Get_Triangle_Shape();
Smooth_Triangle *Get_Smooth_Triangle_Shape();

#endif
