// The sets of planes, found by the address of their intersection, and
// their tests in SSE2 lanes.
#include "geometry/plane_sets.h"

#include <emmintrin.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/csg.h"
#include "geometry/objects.h"
#include "geometry/planes.h"

namespace {

struct Owned_Set {
    std::unique_ptr<double[]> Terms;
    std::unique_ptr<Plane *[]> Planes;
    Plane_Set Set;
};

std::vector<std::unique_ptr<Owned_Set>> Sets;

// While a few shapes have sets, they are also listed here, to be
// compared in turn.
constexpr size_t FEW_SETS = 4;
const Scene_Item *Few_Keys[FEW_SETS];
const Plane_Set *Few_Sets[FEW_SETS];
size_t Few_Count = 0;
bool Many_Sets = false;

void Note_Among_Few(const Scene_Item *key, const Plane_Set *set) {
    for (size_t i = 0; i < Few_Count; i++)
        if (Few_Keys[i] == key) {
            Few_Sets[i] = set;
            return;
        }
    if (Few_Count == FEW_SETS) {
        Many_Sets = true;
        return;
    }
    Few_Keys[Few_Count] = key;
    Few_Sets[Few_Count++] = set;
}

// Open addressing on the shape's address; a power of two, at most half full.
std::vector<std::pair<const Scene_Item *, const Plane_Set *>> Slots;
size_t Used_Slots = 0;

size_t Slot_Of(const Scene_Item *key, size_t mask) {
    uint64_t h = reinterpret_cast<uintptr_t>(key) >> 3;
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & mask;
}

void Put(const Scene_Item *key, const Plane_Set *set) {
    if (2 * (Used_Slots + 1) > Slots.size()) {
        std::vector<std::pair<const Scene_Item *, const Plane_Set *>> old;
        old.swap(Slots);
        Slots.assign(old.empty() ? 16 : 2 * old.size(), {nullptr, nullptr});
        Used_Slots = 0;
        for (const auto &slot : old)
            if (slot.first != nullptr) Put(slot.first, slot.second);
    }
    const size_t mask = Slots.size() - 1;
    for (size_t i = Slot_Of(key, mask);; i = (i + 1) & mask) {
        if (Slots[i].first == key) {
            Slots[i].second = set;
            return;
        }
        if (Slots[i].first == nullptr) {
            Slots[i] = {key, set};
            Used_Slots++;
            return;
        }
    }
}

// The number of planes of an intersection of planes only, or 0.
int Planes_Only(const Scene_Item *shape) {
    if (shape->Methods != &CSG_Intersection_Methods) return 0;
    int count = 0;
    for (const Scene_Item *m = static_cast<const CSG_Shape *>(shape)->Shapes; m != nullptr;
         m = m->Next_Object, count++)
        if (m->Methods != &Plane_Methods) return 0;
    return count;
}

void Make_Set(const CSG_Shape *csg, int count) {
    bool filled = true;
    for (const Scene_Item *m = csg->Shapes; m != nullptr; m = m->Next_Object)
        if (!static_cast<const Plane *>(m)->VP_Cache_Filled) filled = false;
    const int lanes = (count + 1) & ~1;
    auto owned = std::make_unique<Owned_Set>();
    owned->Terms = std::make_unique<double[]>(6 * lanes);  // zeros in the padding lane
    owned->Planes = std::make_unique<Plane *[]>(count);
    double *t = owned->Terms.get();
    int k = 0;
    for (Scene_Item *m = csg->Shapes; m != nullptr; m = m->Next_Object, k++) {
        Plane *plane = static_cast<Plane *>(m);
        owned->Planes[k] = plane;
        t[k] = plane->Unit_Normal.x;
        t[lanes + k] = plane->Unit_Normal.y;
        t[2 * lanes + k] = plane->Unit_Normal.z;
        t[3 * lanes + k] = plane->Offset;
        t[4 * lanes + k] = filled ? plane->VP_Origin_Term : 0.0;
        const uint64_t all = ~uint64_t{0};
        std::memcpy(&t[5 * lanes + k], &all, sizeof all);
    }
    owned->Set = Plane_Set{count, lanes, filled, owned->Terms.get(), owned->Planes.get()};
    Put(csg, &owned->Set);
    Note_Among_Few(csg, &owned->Set);
    Sets.push_back(std::move(owned));
}

}  // namespace

void Make_Plane_Sets(const Scene_Item *item) {
    const Methods *methods = item->Methods;
    if (methods == &Basic_Object_Methods) {
        const Object *object = static_cast<const Object *>(item);
        if (object->Shape != nullptr) Make_Plane_Sets(object->Shape);
    } else if (methods == &Composite_Methods) {
        for (const Scene_Item *m = static_cast<const Composite_Object *>(item)->Objects;
             m != nullptr; m = m->Next_Object)
            Make_Plane_Sets(m);
    } else if (methods == &CSG_Intersection_Methods || methods == &CSG_Union_Methods) {
        const CSG_Shape *csg = static_cast<const CSG_Shape *>(item);
        const int count = Planes_Only(csg);
        if (count > 0 && count <= PLANE_SET_SIZE) {
            Make_Set(csg, count);
            return;
        }
        for (const Scene_Item *m = csg->Shapes; m != nullptr; m = m->Next_Object)
            Make_Plane_Sets(m);
    }
}

void Forget_Plane_Sets() {
    std::vector<std::pair<const Scene_Item *, const Plane_Set *>>().swap(Slots);
    Used_Slots = 0;
    std::vector<std::unique_ptr<Owned_Set>>().swap(Sets);
    Few_Count = 0;
    Many_Sets = false;
}

const Plane_Set *Find_Plane_Set(const Scene_Item *csg) {
    // A scene has a few boxes or none.
    if (!Many_Sets) {
        for (size_t i = 0; i < Few_Count; i++)
            if (Few_Keys[i] == csg) return Few_Sets[i];
        return nullptr;
    }
    const size_t mask = Slots.size() - 1;
    for (size_t i = Slot_Of(csg, mask);; i = (i + 1) & mask) {
        if (Slots[i].first == csg) return Slots[i].second;
        if (Slots[i].first == nullptr) return nullptr;
    }
}

namespace {

// The depths of the planes (see Plane_Set_Hits): the planes giving a hit,
// one bit each, with those of them that the ray enters (N . D < 0) in
// *entering.
inline uint32_t Set_Depths(const Plane_Set &set, const Ray *ray, bool primary, double *depths,
                           int *succeeded, uint32_t *entering) {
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
    int passed = 0;
    for (int k = 0; k < lanes; k += 2) {
        const __m128d nx = _mm_loadu_pd(t + k), ny = _mm_loadu_pd(t + lanes + k),
                      nz = _mm_loadu_pd(t + 2 * lanes + k);
        // Origin_Term: -(N . start + offset); Flat_Depth: N . D, then the quotient.
        __m128d origin_term;
        if (primary) {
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
        const int bits = _mm_movemask_pd(hit);
        passed += (bits & 1) + (bits >> 1);
        // A depth of exactly the tolerance passes the test but is no hit.
        const __m128d kept = _mm_and_pd(hit, _mm_cmpgt_pd(depth, tolerance));
        candidates |= static_cast<uint32_t>(_mm_movemask_pd(kept)) << k;
        towards |= static_cast<uint32_t>(_mm_movemask_pd(n_dot_d)) << k;  // the sign bits
        _mm_storeu_pd(depths + k, _mm_and_pd(kept, depth));
    }
    *succeeded = passed;
    *entering = candidates & towards;
    return candidates;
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

}  // namespace

uint32_t Plane_Set_Hits(const Plane_Set &set, const Ray *ray, bool primary, double *depths,
                        int *succeeded) {
    uint32_t entering;
    uint32_t inside = 0;
    for (uint32_t rest = Set_Depths(set, ray, primary, depths, succeeded, &entering); rest != 0;
         rest &= rest - 1) {
        const int i = __builtin_ctz(rest);
        if (Inside_Others(set, ray, depths, i)) inside |= uint32_t{1} << i;
    }
    return inside;
}

int Plane_Set_Nearest(const Plane_Set &set, const Ray *ray, bool primary, double *depths,
                      int *succeeded) {
    uint32_t entering;
    uint32_t candidates = Set_Depths(set, ray, primary, depths, succeeded, &entering);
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
        if (Inside_Others(set, ray, depths, last)) best = last;
        candidates &= ~(uint32_t{1} << last);
    }
    for (; candidates != 0; candidates &= candidates - 1) {
        const int i = __builtin_ctz(candidates);
        if (best >= 0 && !(depths[i] < depths[best] || (depths[i] == depths[best] && i < best)))
            continue;
        if (Inside_Others(set, ray, depths, i)) best = i;
    }
    return best;
}
