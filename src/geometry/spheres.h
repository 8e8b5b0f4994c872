#ifndef TRACE_SPHERES_H
#define TRACE_SPHERES_H

#include "core/math_errors.h"
#include "geometry/hits.h"
#include "geometry/intersection_queue.h"

namespace spheres {
inline constexpr double DEPTH_TOLERANCE = 0.001;
inline constexpr double MAX_DEPTH = 1.0e7;
}  // namespace spheres

extern Methods Sphere_Methods;

int All_Sphere_Intersections(Scene_Item *sphere, Ray *ray, Prioq *queue);
int Intersect_Sphere(Ray *ray, Sphere *sphere, double *depth1, double *depth2);
int Inside_Sphere(const Vector *point, Scene_Item *sphere);
void Sphere_Normal(Vector *result, Scene_Item *sphere, const Vector *point);
Scene_Item *Copy_Sphere(Scene_Item *sphere);
void Translate_Sphere(Scene_Item *sphere, const Vector *v);
void Rotate_Sphere(Scene_Item *sphere, const Vector *v);
void Scale_Sphere(Scene_Item *sphere, const Vector *v);
void Invert_Sphere(Scene_Item *sphere);

// Fills the start-point cache of the sphere for primary rays from eye.
void Fill_Sphere_VP_Cache(Sphere *sphere, const Vector *eye);

// The fields of a sphere that its test reads, copied side by side into the
// flat list of objects that the render walks.
struct Sphere_Terms {
    Vector Center;
    double Radius_Squared;
    Vector VP_Center_Offset;
    double VP_Center_Distance_Squared;
    int16_t VP_Start_Inside;
};

inline Sphere_Terms Terms_Of(const Sphere *sphere) {
    return Sphere_Terms{sphere->Center, sphere->Radius_Squared, sphere->VP_Center_Offset,
                        sphere->VP_Center_Distance_Squared, sphere->VP_Start_Inside};
}

// The same fields apart, for tables of many spheres: those the test of a
// ray from anywhere reads (32 bytes), and those of a primary ray's (48).
struct Sphere_Start_Terms {
    Vector Center;
    double Radius_Squared;
};
struct Sphere_Eye_Terms {
    Vector VP_Center_Offset;
    double Radius_Squared;
    double VP_Center_Distance_Squared;
    int16_t VP_Start_Inside;
};

// The arithmetic of Intersect_Sphere without its counters, in two halves.
// The first, on a Sphere or its Sphere_Terms: 0 when the sphere lies behind
// a start point outside it, else 1 with the depth of the point nearest the
// centre and the half chord squared. Primary says that the ray is VP_Ray,
// whose start-point terms the sphere's cache holds (filled).
template <bool Primary, typename Sphere_Fields>
inline int Sphere_Chord(const Ray *ray, const Sphere_Fields *sphere, double *t_closest,
                        double *half_chord2) {
    using spheres::DEPTH_TOLERANCE;
    if constexpr (Primary) {
        *t_closest = Dot_Product(sphere->VP_Center_Offset, ray->Direction);
        if (!sphere->VP_Start_Inside && *t_closest < DEPTH_TOLERANCE) return 0;
        *half_chord2 = (sphere->Radius_Squared - sphere->VP_Center_Distance_Squared) +
                       *t_closest * *t_closest;
    } else {
        Vector origin_to_center = Subtract_Vector(sphere->Center, ray->Initial);
        double oc_squared = Dot_Product(origin_to_center, origin_to_center);
        bool inside = sphere->Radius_Squared > oc_squared;
        *t_closest = Dot_Product(ray->Direction, origin_to_center);
        if (!inside && *t_closest < DEPTH_TOLERANCE) return 0;
        *half_chord2 = (sphere->Radius_Squared - oc_squared) + *t_closest * *t_closest;
    }
    return 1;
}

// The second: 1 with the two depths (equal when only one is valid), or 0.
inline int Sphere_Depths(double t_closest, double half_chord2, double *depth1, double *depth2) {
    using spheres::DEPTH_TOLERANCE;
    // A miss, or a graze too thin to count.
    if (half_chord2 < DEPTH_TOLERANCE) return 0;

    double half_chord = Sqrt(half_chord2);
    *depth1 = t_closest + half_chord;
    *depth2 = t_closest - half_chord;
    return Keep_Valid_Depths(depth1, depth2, DEPTH_TOLERANCE, spheres::MAX_DEPTH);
}

// A new record with its defaults, from the scene arena.
Sphere *Get_Sphere_Shape();

#endif
