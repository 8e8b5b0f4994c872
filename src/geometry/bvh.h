// A bounding volume hierarchy of axis-aligned boxes, built by the binned
// surface-area heuristic, and its two walks: nearest first with pruning by
// depth, and every leaf a ray segment meets. Also the hierarchy inside each
// composite over its members, which its hits go through.
//
// The hierarchy only says which items a ray can hit; what the items give
// and in which order is the business of the caller, so that the answers
// stay those of the flat list.
#ifndef TRACE_GEOMETRY_BVH_H
#define TRACE_GEOMETRY_BVH_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "geometry/bounding_boxes.h"
#include "geometry/intersection_queue.h"
#include "geometry/ray.h"

// 56 bytes. A leaf holds items First .. First + Count - 1; an interior node
// (Count 0) has its two children at First and First + 1.
struct Bvh_Node {
    double Bounds[6];  // low x, y, z, then high x, y, z
    uint32_t First;
    uint16_t Count;
    uint8_t Axis;        // of the split
    uint8_t Holds_Hits;  // every item below holds its hits in its box
};

inline constexpr int BVH_LEAF_SIZE = 4;
inline constexpr int BVH_STACK_SIZE = 128;  // deeper than any tree built

// The boxes of the items, in, and on return the order of the items in the
// leaves: leaf slot i holds item Order[i].
struct Bvh_Tree {
    std::vector<Bvh_Node> Nodes;  // Nodes[0] is the root; none when no items
    std::vector<uint32_t> Order;
};

// Builds over the boxes (each finite and not empty); holds[i] says box i
// holds the hits of item i. Splits big trees over up to threads threads.
Bvh_Tree Build_Bvh(std::vector<Box> boxes, const std::vector<uint8_t> &holds, unsigned threads);

// The boxes assume the unit direction that every ray is given (a sphere's
// test does); a ray without one goes the flat way.
inline bool Walkable(const Ray *ray) {
    return std::fabs(Dot_Product(ray->Direction, ray->Direction) - 1.0) <= 1.0e-8;
}

// A ray prepared for slab tests.
struct Slab_Ray {
    double Origin[3];
    double Inverse[3];
    double Origin_Over[3];  // Origin * Inverse: a face at x is met at x * Inverse - Origin_Over
    uint8_t Near[3];  // where in Bounds the ray enters each slab: low going up, high going down
    uint8_t Far[3];
};

inline Slab_Ray Slab_Ray_Of(const Vector &origin, const Vector &direction) {
    Slab_Ray r;
    const double o[3] = {origin.x, origin.y, origin.z};
    const double d[3] = {direction.x, direction.y, direction.z};
    for (int k = 0; k < 3; k++) {
        r.Origin[k] = o[k];
        // A huge finite stand-in for 1/0 keeps 0 * (1/0) from giving NaN
        // for an origin on a slab's face.
        r.Inverse[k] = d[k] == 0.0 ? 1.0e300 : 1.0 / d[k];
        r.Near[k] = static_cast<uint8_t>(r.Inverse[k] >= 0.0 ? k : 3 + k);
        r.Far[k] = static_cast<uint8_t>(r.Inverse[k] >= 0.0 ? 3 + k : k);
        r.Origin_Over[k] = o[k] * r.Inverse[k];
    }
    return r;
}

// Where the ray enters the node's box within [0, far]: true with *enter,
// or false when it misses. Boxes are padded far beyond the rounding here
// (a NaN of a ray along a face only leaves that axis out: a wider test).
inline bool Slab_Entry(const Bvh_Node &node, const Slab_Ray &ray, double far, double *enter) {
    double t0 = 0.0, t1 = far;
    for (int k = 0; k < 3; k++) {
        double a = node.Bounds[ray.Near[k]] * ray.Inverse[k] - ray.Origin_Over[k];
        double b = node.Bounds[ray.Far[k]] * ray.Inverse[k] - ray.Origin_Over[k];
        t0 = a > t0 ? a : t0;
        t1 = b < t1 ? b : t1;
    }
    *enter = t0;
    return t0 <= t1;
}

// A prune needs the box strictly farther than the nearest hit, and by more
// than the rounding of the hit's depth, so that an equal-depth hit of an
// earlier object is still found.
inline bool Farther_Than(double enter, double limit) {
    return enter > limit + 1.0e-4 * limit;
}

// Visits the leaves whose box the ray meets, nearer children first, and
// skips a node holding hits whose box starts beyond limit() (the depth of
// the nearest hit so far, or infinity). leaf(first, count) gets the leaf's
// item slots.
template <typename Leaf, typename Limit>
inline void Walk_Nearest(const Bvh_Tree &tree, const Slab_Ray &ray, Leaf &&leaf, Limit &&limit) {
    if (tree.Nodes.empty()) return;
    const Bvh_Node *nodes = tree.Nodes.data();
    struct Pending {
        uint32_t Node;
        double Enter;
    } stack[BVH_STACK_SIZE];
    int top = 0;
    double enter;
    if (!Slab_Entry(nodes[0], ray, BOX_INFINITY, &enter)) return;
    stack[top++] = {0, enter};
    while (top > 0) {
        Pending p = stack[--top];
        const Bvh_Node &node = nodes[p.Node];
        if (node.Holds_Hits && Farther_Than(p.Enter, limit())) continue;
        if (node.Count > 0) {
            leaf(node.First, node.Count);
            continue;
        }
        uint32_t near = node.First, far = node.First + 1;
        double near_enter, far_enter;
        bool near_hit = Slab_Entry(nodes[near], ray, BOX_INFINITY, &near_enter);
        bool far_hit = Slab_Entry(nodes[far], ray, BOX_INFINITY, &far_enter);
        if (near_hit && far_hit && far_enter < near_enter) {
            std::swap(near, far);
            std::swap(near_enter, far_enter);
        }
        if (far_hit) stack[top++] = {far, far_enter};
        if (near_hit) stack[top++] = {near, near_enter};
    }
}

// Visits every leaf whose box the ray meets: within [0, far] for nodes
// holding their hits, anywhere along the ray for the others.
template <typename Leaf>
inline void Walk_Segment(const Bvh_Tree &tree, const Slab_Ray &ray, double far, Leaf &&leaf) {
    if (tree.Nodes.empty()) return;
    const Bvh_Node *nodes = tree.Nodes.data();
    uint32_t stack[BVH_STACK_SIZE];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Bvh_Node &node = nodes[stack[--top]];
        double enter;
        if (!Slab_Entry(node, ray, node.Holds_Hits ? far : BOX_INFINITY, &enter)) continue;
        if (node.Count > 0) {
            leaf(node.First, node.Count);
            continue;
        }
        stack[top++] = node.First + 1;
        stack[top++] = node.First;
    }
}

// ---------------------------------------------------------------- composites

struct Member_Tree;

// A member of a composite: its place in the composite's list, and the tree
// of its own members when it is a composite itself.
struct Member_Ref {
    Scene_Item *Item;
    const Member_Tree *Members;
    uint32_t Position;
};

struct Member_Tree {
    Bvh_Tree Tree;
    std::vector<Member_Ref> Boxed;   // in leaf order
    std::vector<Member_Ref> Always;  // members without a box, in list order
};

// The tree over the members of composite (and, inside it, of every
// composite member), or null when it has too few members to gain by one.
// The trees live until Forget_Member_Trees.
const Member_Tree *Make_Member_Tree(Composite_Object *composite, unsigned threads);
void Forget_Member_Trees();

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
