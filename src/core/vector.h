// Value types of the whole program: vectors, colours, matrices and
// transformations, with the vector arithmetic written as inline functions.
// Every formula keeps its written order of evaluation.
#ifndef TRACE_VECTOR_H
#define TRACE_VECTOR_H

#include <cmath>
#include <cstdint>

struct Vector {
    double x, y, z;
};

struct Colour {
    double Red, Green, Blue, Alpha;
};

typedef double Matrix[4][4];

struct Transformation {
    Matrix matrix;
    Matrix inverse;
};

// Stored constant, not pi/180 to the last digit.
constexpr double DEGREES_TO_RADIANS = 0.01745329252049885;

// Scratch for the length of a vector being normalised. Per thread, since
// lines may be traced on several threads.
extern constinit thread_local double VTemp;

inline Vector Make_Vector(double x, double y, double z) { return Vector{x, y, z}; }

inline Vector Add_Vector(const Vector &a, const Vector &b) {
    return Vector{a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vector Subtract_Vector(const Vector &a, const Vector &b) {
    return Vector{a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vector Scale_Vector(const Vector &a, double k) {
    return Vector{a.x * k, a.y * k, a.z * k};
}
inline Vector Divide_Vector(const Vector &a, double k) {
    return Vector{a.x / k, a.y / k, a.z / k};
}
inline Vector Multiply_Vector(const Vector &a, const Vector &b) {
    return Vector{a.x * b.x, a.y * b.y, a.z * b.z};
}
inline double Dot_Product(const Vector &a, const Vector &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vector Cross_Product(const Vector &a, const Vector &b) {
    return Vector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Vector_Length(const Vector &a) { return std::sqrt(Dot_Product(a, a)); }

// Divides by the length (kept in VTemp); no test for a zero length.
inline Vector Normalise_Vector(const Vector &a) {
    VTemp = Vector_Length(a);
    return Vector{a.x / VTemp, a.y / VTemp, a.z / VTemp};
}

inline Colour Make_Colour(double r, double g, double b, double a) { return Colour{r, g, b, a}; }

#endif
