// The planes of an intersection of planes only (a box, a slab) laid out
// side by side once before the first ray, so that their tests take two
// planes an instruction and no branch on the ray: a box's hits branch on
// the ray's every plane otherwise, and the branches go wrong often. Each
// lane computes what Plane_Depth and Plane_Holds compute, in their order,
// so the bits are the same.
#ifndef TRACE_GEOMETRY_PLANE_SETS_H
#define TRACE_GEOMETRY_PLANE_SETS_H

#include <cstdint>

#include "geometry/ray.h"

// The most planes a set holds.
inline constexpr int PLANE_SET_SIZE = 32;

struct Plane_Set {
    int Count;             // planes, in the intersection's order
    int Lanes;             // Count rounded up to even; the last may be padding
    bool VP_Terms;         // the primary-ray origin terms were filled when it was made
    const double *Terms;   // rows of Lanes: Nx, Ny, Nz, Offset, VP origin term, lane mask
    Plane *const *Planes;  // Count of them
};

// Makes the sets of the intersections of planes only within item (an
// object, composite or shape, with its members): before the first ray,
// once the primary-ray caches are filled. A set made again replaces the
// old one.
void Make_Plane_Sets(const Scene_Item *item);

// Drops every set (before the objects are given back).
void Forget_Plane_Sets();

// The set of csg, or null when none was made.
const Plane_Set *Find_Plane_Set(const Scene_Item *csg);

// The hits of the ray on the set's planes: depths[k] the depth of plane k
// (0 where it gives no hit deeper than the tolerance), *succeeded the
// number of plane tests that succeeded, and the result one bit for each
// plane whose hit lies inside all the other planes. Primary says the ray
// is VP_Ray, whose origin terms the set holds.
uint32_t Plane_Set_Hits(const Plane_Set &set, const Ray *ray, bool primary, double *depths,
                        int *succeeded);

// The plane whose hit the intersection's queue would hand out first (the
// nearest inside all the other planes, the first listed of equal ones), or
// -1; depths and *succeeded as Plane_Set_Hits.
int Plane_Set_Nearest(const Plane_Set &set, const Ray *ray, bool primary, double *depths,
                      int *succeeded);

#endif
