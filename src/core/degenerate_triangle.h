// The one test of whether three points make a triangle. The scene reader
// refuses a triangle that fails it; the importer drops such triangles from
// a model, so that the file it writes always reads.
#ifndef TRACE_CORE_DEGENERATE_TRIANGLE_H
#define TRACE_CORE_DEGENERATE_TRIANGLE_H

#include "core/vector.h"

inline constexpr double DEGENERATE_TRIANGLE_LENGTH = 1.0e-9;

// The normal of the plane through the three points, before it is made of
// length 1: (P1 - P2) x (P3 - P2).
inline Vector Triangle_Plane_Normal(const Vector &p1, const Vector &p2, const Vector &p3) {
    return Cross_Product(Subtract_Vector(p1, p2), Subtract_Vector(p3, p2));
}

// Whether a triangle whose plane normal has this length is degenerate.
inline bool Degenerate_Normal_Length(double length) { return length < DEGENERATE_TRIANGLE_LENGTH; }

inline bool Is_Degenerate_Triangle(const Vector &p1, const Vector &p2, const Vector &p3) {
    return Degenerate_Normal_Length(Vector_Length(Triangle_Plane_Normal(p1, p2, p3)));
}

#endif
