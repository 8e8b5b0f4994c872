// A bounding volume hierarchy of axis-aligned boxes, built by the binned
// surface-area heuristic and gathered eight children to a node; its walks
// are in geometry/bvh_walks.h. Also the hierarchies inside each composite
// and each big union over their members, which their hits go through.
//
// The hierarchy only says which items a ray can hit; what the items give
// and in which order is the business of the caller, so that the answers
// stay those of the flat list.
#ifndef TRACE_GEOMETRY_BVH_H
#define TRACE_GEOMETRY_BVH_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "geometry/bounding_boxes.h"
#include "geometry/bvh_walks.h"
#include "geometry/intersection_queue.h"
#include "geometry/ray.h"

// Builds over the boxes (each not empty, and fitting); holds[i] says box i
// holds the hits of item i. reach is how far from 0 the rays that walk the
// tree usually start (the eye), beyond the boxes themselves. Splits big
// trees over up to threads threads.
Bvh_Tree Build_Bvh(std::vector<Box> boxes, const std::vector<uint8_t> &holds, unsigned threads,
                   double reach = 0.0);

// A tree of 262,144 items or more keeps leaves of up to eight, split only
// where two children cost less with the visit of their boxes weighed as
// this many items: its nodes are most of what the tree costs, and a visit
// weighed as one would split nearly every leaf of small items, with twice
// the nodes. A big union's tree keeps fewer nodes than the tree over a
// million objects, whose entries hold their triangles' terms and make its
// leaves' tests dearer in memory than in time.
inline constexpr float BIG_SPLIT_VISIT = 3.0f;
inline constexpr float TOP_SPLIT_VISIT = 2.5f;

// The same tree over n items whose boxes box_of gives one at a time, for i
// = 0, 1, ... in turn, perhaps more than once over (true when box i holds
// item i's hits), without a list of them all; boxes_taken,
// when given, is called once the build needs box_of no more; split_visit
// weighs the visit of a big tree's split (BIG_SPLIT_VISIT).
typedef std::function<bool(size_t i, Box *box)> Box_Source;
Bvh_Tree Build_Bvh(size_t n, const Box_Source &box_of, unsigned threads, double reach = 0.0,
                   const std::function<void()> &boxes_taken = nullptr,
                   float split_visit = BIG_SPLIT_VISIT);

// ---------------------------------------------------------------- composites

struct Member_Tree;

// A member of a composite or a union, and the tree of its own members when
// it is a composite itself.
struct Member_Ref {
    Scene_Item *Item;
    const Member_Tree *Members;
};

// The members of a composite go by their positions in its list. Those of
// a union go by their places in the arena (Arena_Place, made to grow along
// the list) when they fall along its list, else by their positions.
struct Member_Tree {
    Bvh_Tree Tree;
    std::vector<Member_Ref> Members;   // a composite's, in list order
    std::vector<Scene_Item *> Shapes;  // a union's not by place, in list order; else empty
    uint32_t Place_Flip = 0;           // all ones when the places fall along the list: kept as ~place
    std::vector<uint32_t> Positions;   // the member in each leaf slot
    std::vector<uint32_t> Always;      // the members without a box
};

// The tree over the members of composite (and, inside it, of every
// composite member), or null when it has too few members to gain by one;
// reach as for Build_Bvh.
// The trees live until Forget_Member_Trees.
const Member_Tree *Make_Member_Tree(Composite_Object *composite, unsigned threads, double reach);
void Forget_Member_Trees();

// Trees over the members of every CSG union of many members below item (an
// object or composite: in its shapes and bounding shapes, and in those of
// a composite's members), which All_CSG_Union_Intersections then goes
// through. They live until Forget_Member_Trees.
void Make_Union_Trees(Scene_Item *item, unsigned threads, double reach);

// All_Composite_Intersections through the tree: the same hits put into the
// queue in the same order, without testing the members whose box the ray
// misses. Returns 1 when the queue holds a hit.
int Tree_All_Intersections(Composite_Object *composite, const Member_Tree *tree, Ray *ray,
                           Prioq *queue);

// Object_Intersect of a composite through its tree.
int Tree_Intersect(Composite_Object *composite, const Member_Tree *tree, Ray *ray,
                   Intersection *hit);

// The per-thread scratch that both walks gather item slots into before
// putting them in list order; a query that needs more than it holds goes
// the flat way instead.
inline constexpr int GATHER_SIZE = 16384;
struct Gather_Scratch {
    uint32_t Slots[GATHER_SIZE] = {};
    int Used = 0;
};
extern constinit thread_local Gather_Scratch Gathered;

// Sorts slots[0 .. count) by key(slot), ascending; keys are distinct.
template <typename Key>
inline void Sort_Slots(uint32_t *slots, int count, Key &&key) {
    if (count > 24) {
        std::sort(slots, slots + count, [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
        return;
    }
    for (int i = 1; i < count; i++) {
        uint32_t s = slots[i];
        uint32_t k = key(s);
        int j = i;
        for (; j > 0 && key(slots[j - 1]) > k; j--) slots[j] = slots[j - 1];
        slots[j] = s;
    }
}

#endif
