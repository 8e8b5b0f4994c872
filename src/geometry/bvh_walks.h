// A bounding hierarchy's nodes and its two walks: nearest first with
// pruning by depth, and every leaf a ray segment meets. A node's four boxes
// are tested at once in four lanes of floats (SSE on x86-64, NEON on ARM,
// plain code elsewhere, the same arithmetic everywhere), or of doubles for
// a ray that starts beyond the floats' reach. The build is geometry/bvh.
#ifndef TRACE_GEOMETRY_BVH_WALKS_H
#define TRACE_GEOMETRY_BVH_WALKS_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "geometry/bounding_boxes.h"
#include "geometry/ray.h"

// 128 bytes: the boxes of up to four children side by side, so that one
// pass of four-lane arithmetic tests them all. A child is a leaf (Count
// items from slot Child) or a node (Count 0, Nodes[Child]). The boxes are
// floats, rounded outward and padded by Bvh_Tree::Pad; an unused child has
// an inside-out box that no ray meets.
struct Bvh_Node {
    float Lo[3][4];  // [axis][child]
    float Hi[3][4];
    uint32_t Child[4];
    uint8_t Count[4];
    uint8_t Gates;  // bit c: child c's box only gates, its hits may lie outside
    uint8_t Unused[11];
};
static_assert(sizeof(Bvh_Node) == 128);

inline constexpr int BVH_LEAF_SIZE = 4;
// Splits halve the items below a depth of 40, so no tree is deeper than 72
// levels, and a walk holds at most three children a level.
inline constexpr int BVH_STACK_SIZE = 256;

// A tree over items: its nodes, and the order of the items in its leaves
// (leaf slot i holds item Order[i]), which a caller that puts its items in
// that order may drop.
struct Bvh_Tree {
    std::vector<Bvh_Node> Nodes;  // Nodes[0] is the root; none when no items
    std::vector<uint32_t> Order;
    // Rays starting within Reach of 0 on every axis are walked in floats:
    // the pad covers their rounding. Others go in doubles, which cover far
    // more; rays beyond even that go the flat way.
    double Reach = 0.0;
    double Pad = 0.0;
};

// Boxes out to here go into trees; beyond, the floats of the walk would
// overflow, and the object is tested by every ray instead.
inline constexpr double BVH_LARGEST = 1.0e18;
inline bool Fits_Tree(const Box &box) {
    for (int k = 0; k < 3; k++)
        if (!(std::fabs(box.Lo[k]) <= BVH_LARGEST && std::fabs(box.Hi[k]) <= BVH_LARGEST))
            return false;
    return true;
}

// The next float above a finite f (the library's nextafter is a call).
inline float Float_Above(float f) {
    if (f == 0.0f) return std::numeric_limits<float>::denorm_min();
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    bits = f > 0.0f ? bits + 1 : bits - 1;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline double Largest_Coordinate(const Vector &v) {
    return std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z)));
}

// The walks take a ray whose direction's squared length is within
// WALK_SLACK of 1 (most are unit to the last bits; one reflected off a
// graze can be off by 1e-6) and whose start lies within 1e9 times the
// reach, which the doubles' rounding does not lose. Any other ray goes the
// flat way.
inline constexpr double WALK_SLACK = 1.0e-3;
inline bool Walkable(const Bvh_Tree &tree, const Ray *ray) {
    return std::fabs(Dot_Product(ray->Direction, ray->Direction) - 1.0) <= WALK_SLACK &&
           Largest_Coordinate(ray->Initial) <= 1.0e9 * tree.Reach;
}

// How far outside its box a hit can lie on a ray whose direction D is a
// little longer than unit. A sphere's test takes D as unit: with |D|^2 =
// 1 + g, a depth t it gives lies sqrt(r^2 + g t^2) <= r + sqrt(g) |t| from
// the centre, and |t| stays below 2 (|start| + Reach) for the boxes of the
// tree (all within a quarter of the reach) while g is at most WALK_SLACK.
// Other shapes give depths on the ray itself, and a shorter D puts a
// sphere's depths inside it. The pad is six times the rounding it covers
// (see geometry/bvh), and takes a growth of up to half a millionth of the
// reach as well: the last bits of a unit direction give less.
inline double Growth(const Bvh_Tree &tree, const Vector &origin, const Vector &direction) {
    double excess = Dot_Product(direction, direction) - 1.0;
    if (!(excess > 1.0e-15)) return 0.0;
    double grow = std::sqrt(excess) * (2.0 * (Largest_Coordinate(origin) + tree.Reach));
    return grow <= 0.5e-6 * tree.Reach ? 0.0 : grow;
}

// A prune needs the box strictly farther than the nearest hit, and by more
// than the rounding of the hit's depth, so that an equal-depth hit of an
// earlier object is still found.
inline bool Farther_Than(double enter, double limit) {
    return enter > limit + 1.0e-4 * limit;
}

namespace bvh_lanes {

typedef float Floats __attribute__((vector_size(16)));

// Four doubles lane by lane, for the rare ray that starts beyond the
// floats' reach (a vector type this wide would need AVX to be passed).
struct Doubles {
    double v[4];
    double operator[](int i) const { return v[i]; }
};
struct Double_Mask {
    int v[4];
    int operator[](int i) const { return v[i]; }
};
#define TRACE_LANEWISE(op)                                                  \
    inline Doubles operator op(const Doubles &a, const Doubles &b) {        \
        return Doubles{{a.v[0] op b.v[0], a.v[1] op b.v[1], a.v[2] op b.v[2], \
                        a.v[3] op b.v[3]}};                                 \
    }
TRACE_LANEWISE(-)
TRACE_LANEWISE(*)
#undef TRACE_LANEWISE
inline Double_Mask operator<=(const Doubles &a, const Doubles &b) {
    return Double_Mask{{-(a.v[0] <= b.v[0]), -(a.v[1] <= b.v[1]), -(a.v[2] <= b.v[2]),
                        -(a.v[3] <= b.v[3])}};
}

inline Floats Load(const float *p, Floats) { return Floats{p[0], p[1], p[2], p[3]}; }
inline Doubles Load(const float *p, const Doubles &) {
    return Doubles{{p[0], p[1], p[2], p[3]}};
}

typedef int Float_Mask __attribute__((vector_size(16)));

// Lane c's comparison as bit c.
inline unsigned Bits(Float_Mask m) {
#if defined(__SSE__)
    return static_cast<unsigned>(_mm_movemask_ps(reinterpret_cast<__m128>(m)));
#else
    return static_cast<unsigned>((m[0] & 1) | (m[1] & 2) | (m[2] & 4) | (m[3] & 8));
#endif
}
inline unsigned Bits(const Double_Mask &m) {
    return static_cast<unsigned>((m[0] & 1) | (m[1] & 2) | (m[2] & 4) | (m[3] & 8));
}

// A ray prepared for the four-lane test in one precision: where the ray
// enters each slab (the low face going up that axis) as the byte offset of
// that face's row in a node. Boxes grown by a margin on every side
// (Grown) are tested by moving the start forward against the faces the ray
// enters by and back against those it leaves by (Far_Origin); the others
// keep the registers that a second start would take.
template <typename Lanes, bool Grown>
struct Wide_Ray {
    Lanes Origin[3];
    Lanes Far_Origin[Grown ? 3 : 1];
    Lanes Inverse[3];
    uint32_t Near[3], Far[3];
};

template <typename Lanes, bool Grown>
inline Wide_Ray<Lanes, Grown> Wide_Ray_Of(const Vector &origin, const Vector &direction,
                                          double grow) {
    typedef decltype(Lanes{}[0]) Scalar_Ref;
    typedef std::remove_reference_t<Scalar_Ref> Scalar;
    // A huge finite stand-in for 1/0 keeps 0 * (1/0) from giving NaN for a
    // start on a face; the pad keeps it from cutting a slab the ray is in.
    constexpr Scalar huge = sizeof(Scalar) == 4 ? Scalar(1.0e38) : Scalar(1.0e300);
    Wide_Ray<Lanes, Grown> r;
    const double o[3] = {origin.x, origin.y, origin.z};
    const double d[3] = {direction.x, direction.y, direction.z};
    for (int k = 0; k < 3; k++) {
        Scalar inverse = d[k] == 0.0 ? huge : static_cast<Scalar>(1.0 / d[k]);
        // By the sign bit, without a branch: the signs of rays are no pattern.
        uint32_t down = static_cast<uint32_t>(std::signbit(inverse));
        if constexpr (Grown) {
            double ahead = down ? -grow : grow;
            Scalar near_start = static_cast<Scalar>(o[k] + ahead);
            Scalar far_start = static_cast<Scalar>(o[k] - ahead);
            r.Origin[k] = Lanes{near_start, near_start, near_start, near_start};
            r.Far_Origin[k] = Lanes{far_start, far_start, far_start, far_start};
        } else {
            Scalar start = static_cast<Scalar>(o[k]);
            r.Origin[k] = Lanes{start, start, start, start};
        }
        r.Inverse[k] = Lanes{inverse, inverse, inverse, inverse};
        uint32_t lo = static_cast<uint32_t>(offsetof(Bvh_Node, Lo) + 16 * k);
        uint32_t hi = static_cast<uint32_t>(offsetof(Bvh_Node, Hi) + 16 * k);
        r.Near[k] = lo + down * (hi - lo);
        r.Far[k] = hi - down * (hi - lo);
    }
    return r;
}

inline const float *Row(const Bvh_Node &node, uint32_t offset) {
    return reinterpret_cast<const float *>(reinterpret_cast<const char *>(&node) + offset);
}

// maxps and minps are these very selections, NaN and signed zeros alike
// (the second operand when the comparison fails), in one instruction where
// g++ makes the vector ?: four.
#if defined(__SSE__)
inline Floats Max(Floats a, Floats b) {
    return reinterpret_cast<Floats>(_mm_max_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
}
inline Floats Min(Floats a, Floats b) {
    return reinterpret_cast<Floats>(_mm_min_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
}
#else
inline Floats Max(Floats a, Floats b) { return a > b ? a : b; }
inline Floats Min(Floats a, Floats b) { return a < b ? a : b; }
#endif
inline Doubles Max(const Doubles &a, const Doubles &b) {
    Doubles r;
    for (int i = 0; i < 4; i++) r.v[i] = a.v[i] > b.v[i] ? a.v[i] : b.v[i];
    return r;
}
inline Doubles Min(const Doubles &a, const Doubles &b) {
    Doubles r;
    for (int i = 0; i < 4; i++) r.v[i] = a.v[i] < b.v[i] ? a.v[i] : b.v[i];
    return r;
}

// Where the ray enters each child's box (into *enter) and where it leaves
// it (*leave), unbounded ahead.
template <typename Lanes, bool Grown>
inline void Slabs(const Bvh_Node &node, const Wide_Ray<Lanes, Grown> &ray, Lanes *enter,
                  Lanes *leave) {
    Lanes t0 = Lanes{}, t1;
    for (int k = 0; k < 3; k++) {
        const Lanes *far_origin = &ray.Origin[k];
        if constexpr (Grown) far_origin = &ray.Far_Origin[k];
        Lanes a = (Load(Row(node, ray.Near[k]), Lanes{}) - ray.Origin[k]) * ray.Inverse[k];
        Lanes b = (Load(Row(node, ray.Far[k]), Lanes{}) - *far_origin) * ray.Inverse[k];
        t0 = Max(t0, a);
        t1 = k == 0 ? b : Min(t1, b);
    }
    *enter = t0;
    *leave = t1;
}

// The children of a node whose boxes the ray meets, by their bits, with
// their entry depths: nearest first in order[0 .. returned count).
template <typename Lanes>
inline int Nearest_First(unsigned bits, const Lanes &enter, int order[4]) {
    if (bits == 0) return 0;
    int first = __builtin_ctz(bits);
    bits &= bits - 1;
    order[0] = first;
    if (bits == 0) return 1;
    int n = 1;
    do {
        int c = __builtin_ctz(bits);
        bits &= bits - 1;
        int j = n++;
        for (; j > 0 && enter[order[j - 1]] > enter[c]; j--) order[j] = order[j - 1];
        order[j] = c;
    } while (bits != 0);
    return n;
}

template <typename Lanes, bool Grown, typename Leaf, typename Limit>
inline void Nearest_Walk(const Bvh_Tree &tree, const Vector &origin, const Vector &direction,
                         double grow, Leaf &&leaf, Limit &&limit) {
    typedef std::remove_reference_t<decltype(Lanes{}[0])> Scalar;
    const Bvh_Node *nodes = tree.Nodes.data();
    const Wide_Ray<Lanes, Grown> ray = Wide_Ray_Of<Lanes, Grown>(origin, direction, grow);
    struct Pending {
        uint32_t Child;
        uint8_t Count;
        uint8_t Gate;
        Scalar Enter;
    } stack[BVH_STACK_SIZE];
    int top = 0;
    // The child in hand: the nearest of the last node's, walked without a
    // trip through the stack.
    uint32_t child = 0;
    unsigned count = 0;
    for (;;) {
        if (count > 0) {
            leaf(child, count);
        } else {
            const Bvh_Node &node = nodes[child];
            Lanes enter, leave;
            Slabs(node, ray, &enter, &leave);
            int order[4];
            int n = Nearest_First(Bits(enter <= leave), enter, order);
            for (int i = n - 1; i > 0; i--) {
                int c = order[i];
                stack[top++] = {node.Child[c], node.Count[c],
                                static_cast<uint8_t>((node.Gates >> c) & 1), enter[c]};
            }
            if (n > 0) {
                int c = order[0];
                // A box that starts beyond the nearest hit so far holds no nearer one.
                if (((node.Gates >> c) & 1) || !Farther_Than(double(enter[c]), limit())) {
                    child = node.Child[c];
                    count = node.Count[c];
                    continue;
                }
            }
        }
        for (;;) {
            if (top == 0) return;
            const Pending p = stack[--top];
            if (!p.Gate && Farther_Than(double(p.Enter), limit())) continue;
            child = p.Child;
            count = p.Count;
            break;
        }
    }
}

template <typename Lanes, bool Grown, typename Leaf, typename Keep>
inline void Segment_Walk(const Bvh_Tree &tree, const Vector &origin, const Vector &direction,
                         double grow, double far, Leaf &&leaf, Keep &&keep) {
    typedef std::remove_reference_t<decltype(Lanes{}[0])> Scalar;
    const Bvh_Node *nodes = tree.Nodes.data();
    const Wide_Ray<Lanes, Grown> ray = Wide_Ray_Of<Lanes, Grown>(origin, direction, grow);
    // The end, rounded up (a double is the end itself).
    Scalar end = static_cast<Scalar>(far);
    if constexpr (std::is_same_v<Scalar, float>)
        if (static_cast<double>(end) < far) end = Float_Above(end);
    const Lanes ends = Lanes{end, end, end, end};
    struct Pending {
        uint32_t Child;
        uint32_t Count;
    } stack[BVH_STACK_SIZE];
    int top = 0;
    uint32_t child = 0;  // in hand, as in the nearest walk
    uint32_t count = 0;
    for (;;) {
        if (count > 0) {
            if (leaf(child, count)) return;
        } else {
            const Bvh_Node &node = nodes[child];
            Lanes enter, leave;
            Slabs(node, ray, &enter, &leave);
            unsigned bits = Bits(enter <= leave) & (Bits(enter <= ends) | node.Gates);
            bits = keep(child, bits);
            int order[4];
            int n = Nearest_First(bits, enter, order);
            for (int i = n - 1; i > 0; i--)
                stack[top++] = {node.Child[order[i]], node.Count[order[i]]};
            if (n > 0) {
                child = node.Child[order[0]];
                count = node.Count[order[0]];
                continue;
            }
        }
        if (top == 0) return;
        const Pending p = stack[--top];
        child = p.Child;
        count = p.Count;
    }
}

// Every leaf whose box the line ahead meets, in no particular order.
template <typename Lanes, bool Grown, typename Leaf>
inline void All_Walk(const Bvh_Tree &tree, const Vector &origin, const Vector &direction,
                     double grow, Leaf &&leaf) {
    const Bvh_Node *nodes = tree.Nodes.data();
    const Wide_Ray<Lanes, Grown> ray = Wide_Ray_Of<Lanes, Grown>(origin, direction, grow);
    uint32_t stack[BVH_STACK_SIZE];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Bvh_Node &node = nodes[stack[--top]];
        Lanes enter, leave;
        Slabs(node, ray, &enter, &leave);
        for (unsigned bits = Bits(enter <= leave); bits != 0; bits &= bits - 1) {
            int c = __builtin_ctz(bits);
            if (node.Count[c] > 0)
                leaf(node.Child[c], node.Count[c]);
            else
                stack[top++] = node.Child[c];
        }
    }
}

}  // namespace bvh_lanes

// Walks in floats when the start is within reach, else in doubles.
inline bool Within_Reach(const Bvh_Tree &tree, const Vector &origin) {
    return Largest_Coordinate(origin) <= tree.Reach;
}

namespace bvh_lanes {

// Calls walk(lanes, grown, grow) with a value of the lanes (floats, or
// doubles for a start beyond the floats' reach) and std::true_type when the
// ray needs its boxes grown by grow.
template <typename Walk>
inline void In_Lanes(const Bvh_Tree &tree, const Vector &origin, const Vector &direction,
                     Walk &&walk) {
    const double grow = Growth(tree, origin, direction);
    const bool near = Within_Reach(tree, origin);
    if (grow == 0.0)
        near ? walk(Floats{}, std::false_type{}, grow) : walk(Doubles{}, std::false_type{}, grow);
    else
        near ? walk(Floats{}, std::true_type{}, grow) : walk(Doubles{}, std::true_type{}, grow);
}

}  // namespace bvh_lanes

// Visits the leaves whose box the ray meets, nearer boxes first, and skips
// a box holding hits that starts beyond limit() (the depth of the nearest
// hit so far, or infinity). leaf(first, count) gets the leaf's item slots.
template <typename Leaf, typename Limit>
inline void Walk_Nearest(const Bvh_Tree &tree, const Vector &origin, const Vector &direction,
                         Leaf &&leaf, Limit &&limit) {
    if (tree.Nodes.empty()) return;
    bvh_lanes::In_Lanes(tree, origin, direction, [&](auto lanes, auto grown, double grow) {
        bvh_lanes::Nearest_Walk<decltype(lanes), decltype(grown)::value>(tree, origin, direction,
                                                                          grow, leaf, limit);
    });
}

// Visits every leaf whose box the ray meets: within [0, far] for boxes
// holding their hits, anywhere ahead for the others; nearer boxes first.
// The walk ends when leaf(first, count) returns true. With keep, it goes
// on below only the children of node n among bits (bit c for child c,
// those the ray meets) that keep(n, bits) returns.
template <typename Leaf, typename Keep>
inline void Walk_Segment(const Bvh_Tree &tree, const Vector &origin, const Vector &direction,
                         double far, Leaf &&leaf, Keep &&keep) {
    if (tree.Nodes.empty()) return;
    bvh_lanes::In_Lanes(tree, origin, direction, [&](auto lanes, auto grown, double grow) {
        bvh_lanes::Segment_Walk<decltype(lanes), decltype(grown)::value>(tree, origin, direction,
                                                                          grow, far, leaf, keep);
    });
}

template <typename Leaf>
inline void Walk_Segment(const Bvh_Tree &tree, const Vector &origin, const Vector &direction,
                         double far, Leaf &&leaf) {
    Walk_Segment(tree, origin, direction, far, leaf, [](uint32_t, unsigned bits) { return bits; });
}

// Visits every leaf whose box the ray meets anywhere ahead, in no
// particular order: for a caller that takes them all and orders them
// itself.
template <typename Leaf>
inline void Walk_All(const Bvh_Tree &tree, const Vector &origin, const Vector &direction,
                     Leaf &&leaf) {
    if (tree.Nodes.empty()) return;
    bvh_lanes::In_Lanes(tree, origin, direction, [&](auto lanes, auto grown, double grow) {
        bvh_lanes::All_Walk<decltype(lanes), decltype(grown)::value>(tree, origin, direction,
                                                                      grow, leaf);
    });
}

#endif
