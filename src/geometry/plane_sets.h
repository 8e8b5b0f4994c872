// The planes of an intersection of planes only (a box, a slab) laid out
// side by side once before the first ray, so that their tests take two
// planes an instruction and no branch on the ray: a box's hits branch on
// the ray's every plane otherwise, and the branches go wrong often. Each
// lane computes what Plane_Depth and Plane_Holds compute, in their order,
// so the bits are the same.
#ifndef TRACE_GEOMETRY_PLANE_SETS_H
#define TRACE_GEOMETRY_PLANE_SETS_H

#include <emmintrin.h>

#include <cstdint>

#include "geometry/planes.h"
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

namespace plane_lanes {

// The depths of the planes (see Plane_Set_Hits): the planes giving a hit,
// one bit each, with those of them that the ray enters (N . D < 0) in
// *entering.
template <bool Primary>
inline uint32_t Set_Depths(const Plane_Set &set, const Ray *ray, double *depths, int *succeeded,
                           uint32_t *entering) {
    const int lanes = set.Lanes;
    const double *t = set.Terms;
    const __m128d tolerance = _mm_set1_pd(planes::DEPTH_TOLERANCE);
    const __m128d dx = _mm_set1_pd(ray->Direction.x), dy = _mm_set1_pd(ray->Direction.y),
                  dz = _mm_set1_pd(ray->Direction.z);
    const __m128d ox = _mm_set1_pd(ray->Initial.x), oy = _mm_set1_pd(ray->Initial.y),
                  oz = _mm_set1_pd(ray->Initial.z);
    const __m128d below = _mm_set1_pd(-planes::DEPTH_TOLERANCE);
    const __m128d most = _mm_set1_pd(planes::MAX_DEPTH);
    const __m128d sign = _mm_set1_pd(-0.0);
    uint32_t candidates = 0, towards = 0;
    __m128i passed = _mm_setzero_si128();  // less one for each test that succeeded
    for (int k = 0; k < lanes; k += 2) {
        const __m128d nx = _mm_loadu_pd(t + k), ny = _mm_loadu_pd(t + lanes + k),
                      nz = _mm_loadu_pd(t + 2 * lanes + k);
        // Origin_Term: -(N . start + offset); Flat_Depth: N . D, then the quotient.
        __m128d origin_term;
        if constexpr (Primary) {
            origin_term = _mm_loadu_pd(t + 4 * lanes + k);
        } else {
            const __m128d dot = _mm_add_pd(_mm_add_pd(_mm_mul_pd(nx, ox), _mm_mul_pd(ny, oy)),
                                           _mm_mul_pd(nz, oz));
            origin_term = _mm_xor_pd(_mm_add_pd(dot, _mm_loadu_pd(t + 3 * lanes + k)), sign);
        }
        const __m128d n_dot_d =
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(nx, dx), _mm_mul_pd(ny, dy)), _mm_mul_pd(nz, dz));
        const __m128d parallel =
            _mm_and_pd(_mm_cmpgt_pd(n_dot_d, below), _mm_cmplt_pd(n_dot_d, tolerance));
        const __m128d depth = _mm_div_pd(origin_term, n_dot_d);
        const __m128d beyond = _mm_or_pd(_mm_cmplt_pd(depth, tolerance), _mm_cmpgt_pd(depth, most));
        const __m128d hit =
            _mm_andnot_pd(_mm_or_pd(parallel, beyond), _mm_loadu_pd(t + 5 * lanes + k));
        passed = _mm_add_epi64(passed, _mm_castpd_si128(hit));
        // A depth of exactly the tolerance passes the test but is no hit.
        const __m128d kept = _mm_and_pd(hit, _mm_cmpgt_pd(depth, tolerance));
        candidates |= static_cast<uint32_t>(_mm_movemask_pd(kept)) << k;
        towards |= static_cast<uint32_t>(_mm_movemask_pd(n_dot_d)) << k;  // the sign bits
        _mm_storeu_pd(depths + k, _mm_and_pd(kept, depth));
    }
    *succeeded = -static_cast<int>(_mm_cvtsi128_si64(passed) +
                                   _mm_cvtsi128_si64(_mm_unpackhi_epi64(passed, passed)));
    *entering = candidates & towards;
    return candidates;
}

inline uint32_t Depths(const Plane_Set &set, const Ray *ray, bool primary, double *depths,
                       int *succeeded, uint32_t *entering) {
    return primary ? Set_Depths<true>(set, ray, depths, succeeded, entering)
                   : Set_Depths<false>(set, ray, depths, succeeded, entering);
}

// Whether the hit of plane i lies inside every other plane of the set.
inline bool Inside_Others(const Plane_Set &set, const Ray *ray, const double *depths, int i) {
    const int lanes = set.Lanes;
    const double *t = set.Terms;
    const __m128d tolerance = _mm_set1_pd(planes::DEPTH_TOLERANCE);
    // The point as the hit's: start + direction * depth.
    const double d = depths[i];
    const __m128d px = _mm_set1_pd(ray->Initial.x + ray->Direction.x * d);
    const __m128d py = _mm_set1_pd(ray->Initial.y + ray->Direction.y * d);
    const __m128d pz = _mm_set1_pd(ray->Initial.z + ray->Direction.z * d);
    const uint32_t others = ~(uint32_t{1} << i);
    for (int k = 0; k < lanes; k += 2) {
        // Plane_Holds: N . point + offset <= tolerance (a NaN does not hold).
        const __m128d dot =
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_loadu_pd(t + k), px),
                                  _mm_mul_pd(_mm_loadu_pd(t + lanes + k), py)),
                       _mm_mul_pd(_mm_loadu_pd(t + 2 * lanes + k), pz));
        const __m128d fails =
            _mm_and_pd(_mm_cmpnle_pd(_mm_add_pd(dot, _mm_loadu_pd(t + 3 * lanes + k)), tolerance),
                       _mm_loadu_pd(t + 5 * lanes + k));
        if ((static_cast<uint32_t>(_mm_movemask_pd(fails)) << k) & others) return false;
    }
    return true;
}

}  // namespace plane_lanes

// The hits of the ray on the set's planes: depths[k] the depth of plane k
// (0 where it gives no hit deeper than the tolerance), *succeeded the
// number of plane tests that succeeded, and the result one bit for each
// plane whose hit lies inside all the other planes. Primary says the ray
// is VP_Ray, whose origin terms the set holds.
inline uint32_t Plane_Set_Hits(const Plane_Set &set, const Ray *ray, bool primary,
                               double *depths, int *succeeded) {
    uint32_t entering;
    uint32_t inside = 0;
    for (uint32_t rest = plane_lanes::Depths(set, ray, primary, depths, succeeded, &entering);
         rest != 0; rest &= rest - 1) {
        const int i = __builtin_ctz(rest);
        if (plane_lanes::Inside_Others(set, ray, depths, i)) inside |= uint32_t{1} << i;
    }
    return inside;
}

// The plane whose hit the intersection's queue would hand out first (the
// nearest inside all the other planes, the first listed of equal ones), or
// -1; depths and *succeeded as Plane_Set_Hits.
inline int Plane_Set_Nearest(const Plane_Set &set, const Ray *ray, bool primary, double *depths,
                             int *succeeded) {
    uint32_t entering;
    uint32_t candidates = plane_lanes::Depths(set, ray, primary, depths, succeeded, &entering);
    // The plane entered last is most often the answer: tried first, it
    // leaves the others only the hits nearer than it to try. Whatever the
    // order, a hit behind the best so far by depth and then by place in
    // the list cannot be the one the queue hands out first.
    int best = -1;
    if (entering != 0) {
        int last = __builtin_ctz(entering);
        for (uint32_t rest = entering & (entering - 1); rest != 0; rest &= rest - 1) {
            const int i = __builtin_ctz(rest);
            if (depths[i] > depths[last]) last = i;
        }
        if (plane_lanes::Inside_Others(set, ray, depths, last)) best = last;
        candidates &= ~(uint32_t{1} << last);
    }
    for (; candidates != 0; candidates &= candidates - 1) {
        const int i = __builtin_ctz(candidates);
        if (best >= 0 && !(depths[i] < depths[best] || (depths[i] == depths[best] && i < best)))
            continue;
        if (plane_lanes::Inside_Others(set, ray, depths, i)) best = i;
    }
    return best;
}

#endif
