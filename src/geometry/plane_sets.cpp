// The sets of planes, found by the address of their intersection.
#include "geometry/plane_sets.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/csg.h"
#include "geometry/objects.h"
#include "geometry/planes.h"

namespace {

// Sets keeps each record behind a unique_ptr, so its address stays the same when the vector grows.
// The lookup tables point straight at Set, and Set points into the two arrays here, so all three
// must live and die together.
struct Owned_Set {
    std::unique_ptr<double[]> Terms;
    std::unique_ptr<Plane *[]> Planes;
    Plane_Set Set;
};

// A set made again is appended and the older one stays here unused until Forget_Plane_Sets, so
// pointers already handed out remain valid up to then.
std::vector<std::unique_ptr<Owned_Set>> Sets;

// While a few shapes have sets, they are also listed here, to be
// compared in turn.
constexpr size_t FEW_SETS = 4;
const Scene_Item *Few_Keys[FEW_SETS];
const Plane_Set *Few_Sets[FEW_SETS];
size_t Few_Count = 0;
// Once true, Find_Plane_Set reads the hash table instead of the short list. Nothing is lost in the
// switch, because Make_Set enters each set in both.
bool Many_Sets = false;

void Note_Among_Few(const Scene_Item *key, const Plane_Set *set) {
    for (size_t i = 0; i < Few_Count; i++)
        if (Few_Keys[i] == key) {
            Few_Sets[i] = set;
            return;
        }
    // The fifth distinct shape does not fit, which ends the use of this list.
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

// The low three address bits are dropped first. The slot comes from the upper half of the product,
// where the multiplication has mixed in the lower bits of the key.
size_t Slot_Of(const Scene_Item *key, size_t mask) {
    uint64_t h = reinterpret_cast<uintptr_t>(key) >> 3;
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & mask;
}

void Put(const Scene_Item *key, const Plane_Set *set) {
    // Growing keeps at least half the slots null, which is what ends the probing loops. With 16
    // slots the ninth key gives 18 > 16, so the table doubles to 32 and the old entries are put in
    // again; those nested calls never grow it, since 2 * 8 is below 32.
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
    // An empty intersection also gives 0 and so gets no set.
    return count;
}

void Make_Set(const CSG_Shape *csg, int count) {
    // One plane without its cache turns the origin terms off for the whole set, as VP_Terms is a
    // single flag.
    bool filled = true;
    for (const Scene_Item *m = csg->Shapes; m != nullptr; m = m->Next_Object)
        if (!static_cast<const Plane *>(m)->VP_Cache_Filled) filled = false;
    // Rounds up to even, since the tests load two planes at a time: 5 planes take 6 lanes, 6 stay
    // 6.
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
        // All bits set is a mask and not a usable number, so the bytes are copied in. The padding
        // lane keeps its zero mask and can neither hit nor fail a plane.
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
        // The limit matches the 32-bit results, which hold one bit for each plane.
        if (count > 0 && count <= PLANE_SET_SIZE) {
            Make_Set(csg, count);
            return;
        }
        for (const Scene_Item *m = csg->Shapes; m != nullptr; m = m->Next_Object)
            Make_Plane_Sets(m);
    }
}

void Forget_Plane_Sets() {
    // Swapping with an empty temporary gives the memory back, which clear() need not do. The slots
    // point into Sets, so both go together.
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
    // Many_Sets implies that Put has run, so the table is not empty and the mask is valid.
    const size_t mask = Slots.size() - 1;
    for (size_t i = Slot_Of(csg, mask);; i = (i + 1) & mask) {
        if (Slots[i].first == csg) return Slots[i].second;
        if (Slots[i].first == nullptr) return nullptr;
    }
}

