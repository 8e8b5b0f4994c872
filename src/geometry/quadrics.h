#ifndef TRACE_QUADRICS_H
#define TRACE_QUADRICS_H

#include "core/math_errors.h"
#include "geometry/hits.h"
#include "geometry/intersection_queue.h"

namespace quadrics {
inline constexpr double DEPTH_TOLERANCE = 0.001;
inline constexpr double MAX_DEPTH = 1.0e7;
}  // namespace quadrics

extern Methods Quadric_Methods;

int All_Quadric_Intersections(Scene_Item *quadric, Ray *ray, Prioq *queue);
int Intersect_Quadric(Ray *ray, Quadric *quadric, double *depth1, double *depth2);
int Inside_Quadric(const Vector *point, Scene_Item *quadric);
void Quadric_Normal(Vector *result, Scene_Item *quadric, const Vector *point);
Scene_Item *Copy_Quadric(Scene_Item *quadric);
void Quadric_To_Matrix(const Quadric *quadric, Matrix matrix);
void Matrix_To_Quadric(const Matrix matrix, Quadric *quadric);
void Transform_Quadric(Quadric *quadric, const Transformation *t);
void Translate_Quadric(Scene_Item *quadric, const Vector *v);
void Rotate_Quadric(Scene_Item *quadric, const Vector *v);
void Scale_Quadric(Scene_Item *quadric, const Vector *v);
void Invert_Quadric(Scene_Item *quadric);

// Fills the start-point term of the quadric for primary rays from eye.
void Fill_Quadric_VP_Cache(Quadric *quadric, const Vector *eye);

// A Sx^2 + B Sy^2 + C Sz^2 + G Sx + H Sy + I Sz + J for the ray's start
// point S: the part of the constant coefficient that depends on the start
// point alone (no cross terms), kept for the primary rays. Reads the ray's
// cached products (Make_Ray).
inline double Quadric_Start_Term(const Ray *ray, const Quadric *quadric) {
    return quadric->Square_Terms.x * ray->Initial_Squared.x +
           quadric->Square_Terms.y * ray->Initial_Squared.y +
           quadric->Square_Terms.z * ray->Initial_Squared.z +
           quadric->Linear_Terms.x * ray->Initial.x + quadric->Linear_Terms.y * ray->Initial.y +
           quadric->Linear_Terms.z * ray->Initial.z + quadric->Constant_Term;
}

// The arithmetic of Intersect_Quadric without its counters, on a ray whose
// products are filled (Make_Ray), from its start term (a primary ray's comes
// from the cache): 1 with the two depths (equal when only one is valid), or
// 0.
inline int Quadric_Depths(const Ray *ray, const Quadric *quadric, double start_term,
                          double *depth1, double *depth2) {
    const double A = quadric->Square_Terms.x, B = quadric->Square_Terms.y,
                 C = quadric->Square_Terms.z;
    const double D = quadric->Cross_Terms.x, E = quadric->Cross_Terms.y,
                 F = quadric->Cross_Terms.z;
    const double G = quadric->Linear_Terms.x, H = quadric->Linear_Terms.y,
                 I = quadric->Linear_Terms.z;

    double a = 0.0;
    if (quadric->Has_Second_Order_Terms)
        a = (A * ray->Direction_Squared.x + B * ray->Direction_Squared.y +
             C * ray->Direction_Squared.z) +
            (D * ray->Direction_Cross_Terms.x + E * ray->Direction_Cross_Terms.y +
             F * ray->Direction_Cross_Terms.z);

    double b = 2.0 * (A * ray->Initial_Times_Direction.x + B * ray->Initial_Times_Direction.y +
                      C * ray->Initial_Times_Direction.z) +
               (G * ray->Direction.x + H * ray->Direction.y + I * ray->Direction.z) +
               (D * ray->Mixed_Cross_Terms.x + E * ray->Mixed_Cross_Terms.y +
                F * ray->Mixed_Cross_Terms.z);

    double c = start_term + (D * ray->Initial_Cross_Terms.x + E * ray->Initial_Cross_Terms.y +
                             F * ray->Initial_Cross_Terms.z);

    if (a != 0.0) {
        double disc = b * b - 4.0 * a * c;
        if (disc < 0.0) return 0;
        disc = Sqrt(disc);
        *depth1 = (-b + disc) / (2.0 * a);
        *depth2 = (-b - disc) / (2.0 * a);
    } else {
        if (b == 0.0) return 0;
        *depth1 = *depth2 = -c / b;
    }

    return Keep_Valid_Depths(depth1, depth2, quadrics::DEPTH_TOLERANCE, quadrics::MAX_DEPTH);
}

// A new record with its defaults, from the scene arena.
Quadric *Get_Quadric_Shape();

#endif
