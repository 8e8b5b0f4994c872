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

namespace triangles {
// The edge tests again for a point that the written test puts outside, with
// the point settled by the ray's side of the edge's line where it lies
// within rounding of an edge (see triangles.cpp).
[[gnu::cold, gnu::noinline]] bool Inside_Near_Edges(const Ray *ray, const Triangle *triangle,
                                                    double depth);

// Whether the written test of an edge, left >= right, that failed, failed by
// so much that no rounding can have put the point outside: the test is then
// the answer. Generous, so that it stays cheap; what lies within it is
// looked at again.
inline bool Clearly_Outside(double left, double right, double ua, double va, double ub,
                            double vb, double slack) {
    return right - left > (std::fabs(vb - va) + std::fabs(ub - ua)) * slack;
}

// How far from the point rounding can put the point that another triangle's
// plane gives the same ray, generously: the depth's error grows as the ray
// grazes the plane, to a thousand times its rounding.
inline double Point_Slack(double s, double t, double depth) {
    return 0x1p-20 * (std::fabs(s) + std::fabs(t) + std::fabs(depth));
}

// The same for a depth that passed the plane test: positive, or NaN.
inline double Point_Slack_In_Range(double s, double t, double depth) {
    return 0x1p-20 * (std::fabs(s) + std::fabs(t) + depth);
}
}  // namespace triangles

namespace triangles {
// The two kept coordinates of p for a dominant axis known at compile time.
template <int Axis>
inline double First(const Vector &p) {
    return Axis == X_AXIS ? p.y : p.x;
}
template <int Axis>
inline double Second(const Vector &p) {
    return Axis == Z_AXIS ? p.y : p.z;
}

// What the written edge tests say of the point at depth: inside, clearly
// outside, or outside by so little that Inside_Near_Edges must settle it.
enum Edge_Verdict { OUTSIDE, INSIDE, NEAR_EDGE };

// The written edge tests of the point (s, t) at depth, in the two kept
// coordinates of the vertices.
[[gnu::always_inline]] inline Edge_Verdict Edges_Verdict(double s, double t, double depth,
                                                         double u1, double v1, double u2,
                                                         double v2, double u3, double v3) {
    double left = (v2 - v1) * (u2 - s), right = (u2 - u1) * (v2 - t);
    if (left < right)
        return Clearly_Outside(left, right, u1, v1, u2, v2, Point_Slack_In_Range(s, t, depth))
                   ? OUTSIDE
                   : NEAR_EDGE;
    left = (v3 - v2) * (u3 - s), right = (u3 - u2) * (v3 - t);
    if (left < right)
        return Clearly_Outside(left, right, u2, v2, u3, v3, Point_Slack_In_Range(s, t, depth))
                   ? OUTSIDE
                   : NEAR_EDGE;
    left = (v1 - v3) * (u1 - s), right = (u1 - u3) * (v1 - t);
    if (left >= right) return INSIDE;
    return Clearly_Outside(left, right, u3, v3, u1, v1, Point_Slack_In_Range(s, t, depth))
               ? OUTSIDE
               : NEAR_EDGE;
}

// The same of a record, one body per dominant axis so that only the two
// kept coordinates are reckoned.
template <int Axis>
[[gnu::always_inline]] inline Edge_Verdict Edges_Verdict(const Ray *ray, const Triangle *triangle,
                                                         double depth) {
    double s = First<Axis>(ray->Initial) + First<Axis>(ray->Direction) * depth;
    double t = Second<Axis>(ray->Initial) + Second<Axis>(ray->Direction) * depth;
    return Edges_Verdict(s, t, depth, First<Axis>(triangle->P1), Second<Axis>(triangle->P1),
                         First<Axis>(triangle->P2), Second<Axis>(triangle->P2),
                         First<Axis>(triangle->P3), Second<Axis>(triangle->P3));
}

[[gnu::always_inline]] inline Edge_Verdict Triangle_Verdict(const Ray *ray,
                                                            const Triangle *triangle,
                                                            double depth) {
    switch (Dominant_Axis(triangle)) {
    case X_AXIS: return Edges_Verdict<X_AXIS>(ray, triangle, depth);
    case Y_AXIS: return Edges_Verdict<Y_AXIS>(ray, triangle, depth);
    default: return Edges_Verdict<Z_AXIS>(ray, triangle, depth);
    }
}
}  // namespace triangles

// The second: whether the point at that depth makes a hit (inside the
// triangle, or outside it when inverted).
[[gnu::always_inline]] inline int Triangle_Hit_At(const Ray *ray, const Triangle *triangle,
                                                 double depth) {
    using namespace triangles;
    Edge_Verdict verdict = Triangle_Verdict(ray, triangle, depth);
    bool inside = verdict == INSIDE ||
                  (verdict == NEAR_EDGE && Inside_Near_Edges(ray, triangle, depth));

    // An inverted triangle is its plane with the triangle cut out.
    if (triangle->Triangle_Flags & TRIANGLE_INVERTED) inside = !inside;
    return inside ? 1 : 0;
}

// What the test of a flat triangle reads, side by side: its plane and the
// two kept coordinates of its vertices, copies of the record's. The entry of
// a plain triangle in the flat list of objects holds them, so that the
// leaves of a big mesh are tested without reading the records.
struct Triangle_Terms {
    Vector Unit_Normal;
    double Offset;
    double U1, V1, U2, V2, U3, V3;
};

Triangle_Terms Terms_Of(const Triangle *triangle);

namespace triangles {
template <int Axis>
[[gnu::always_inline]] inline Edge_Verdict Terms_Verdict(const Ray *ray,
                                                         const Triangle_Terms &terms,
                                                         double depth) {
    double s = First<Axis>(ray->Initial) + First<Axis>(ray->Direction) * depth;
    double t = Second<Axis>(ray->Initial) + Second<Axis>(ray->Direction) * depth;
    return Edges_Verdict(s, t, depth, terms.U1, terms.V1, terms.U2, terms.V2, terms.U3, terms.V3);
}
}  // namespace triangles

// Triangle_Hit_At from the terms and the record's Triangle_Flags; the
// record itself is read only for a point within rounding of an edge.
[[gnu::always_inline]] inline int Terms_Hit_At(const Ray *ray, const Triangle_Terms &terms,
                                              uint8_t flags, const Triangle *triangle,
                                              double depth) {
    using namespace triangles;
    Edge_Verdict verdict;
    switch ((flags & TRIANGLE_DOMINANT_AXIS_MASK) >> TRIANGLE_DOMINANT_AXIS_SHIFT) {
    case X_AXIS: verdict = Terms_Verdict<X_AXIS>(ray, terms, depth); break;
    case Y_AXIS: verdict = Terms_Verdict<Y_AXIS>(ray, terms, depth); break;
    default: verdict = Terms_Verdict<Z_AXIS>(ray, terms, depth); break;
    }
    bool inside = verdict == INSIDE ||
                  (verdict == NEAR_EDGE && Inside_Near_Edges(ray, triangle, depth));
    if (flags & TRIANGLE_INVERTED) inside = !inside;
    return inside ? 1 : 0;
}

// A new record with its defaults, from the scene arena.
Triangle *Get_Triangle_Shape();
Smooth_Triangle *Get_Smooth_Triangle_Shape();

#endif
