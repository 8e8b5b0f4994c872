// A bounding hierarchy's nodes and its walks: nearest first with pruning
// by depth, every leaf a ray segment meets, and every leaf a line meets.
// A node's eight boxes are tested at once in eight lanes of floats (AVX2
// where the processor has it, else two halves of four: SSE on x86-64, NEON
// on ARM, plain code elsewhere; the same arithmetic and so the same walk
// everywhere), or of doubles for a ray that starts beyond the floats'
// reach. The walks themselves are in geometry/bvh_lane_walks.h, once for
// each kind of lanes. The build is geometry/bvh.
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
// The AVX2 walks need g++'s target pragma.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TRACE_BVH_AVX2_WALKS 1
#include <immintrin.h>
#else
#define TRACE_BVH_AVX2_WALKS 0
#endif

#include "geometry/bounding_boxes.h"
#include "geometry/ray.h"

inline constexpr int BVH_WIDTH = 8;

// 256 bytes, four cache lines: the boxes of up to eight children side by
// side, so that one pass of eight-lane arithmetic tests them all. A child
// is a leaf (Count items from slot Child) or a node (Count 0,
// Nodes[Child]). The boxes are floats, rounded outward and padded by
// Bvh_Tree::Pad; an unused child has an inside-out box that no ray meets.
struct alignas(64) Bvh_Node {
    float Lo[3][BVH_WIDTH];  // [axis][child]
    float Hi[3][BVH_WIDTH];
    uint32_t Child[BVH_WIDTH];
    uint8_t Count[BVH_WIDTH];
    uint8_t Gates;  // bit c: child c's box only gates, its hits may lie outside
    uint8_t Unused[23];
};
static_assert(sizeof(Bvh_Node) == 256);

inline constexpr int BVH_LEAF_SIZE = 4;
// Splits halve the items below a depth of 40, so a path of splits is
// shorter than 80 (items are counted in 32 bits). A wide node of c children
// takes at least log2 c splits of its path and leaves at most c - 1 of
// them on a walk's stack besides the one in hand: at most 7/3 a split.
inline constexpr int BVH_STACK_SIZE = 512;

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

// The walks take a ray whose direction's squared length is at most
// WALK_SLACK above 1 (most are unit to the last bits; one reflected off a
// graze can be off by 1e-6) and whose start lies within 1e9 times the
// reach, which the doubles' rounding does not lose. A shorter direction
// down to a squared length of SHORTEST_WALK is walked as well: every shape
// then gives hits within its box (see Growth), and the reflections of
// reflections off curved surfaces come out that short now and then (a few
// dozen rays of the sphere flake, each of which tested every object). Any
// other ray goes the flat way.
inline constexpr double WALK_SLACK = 1.0e-3;
inline constexpr double SHORTEST_WALK = 0.25;
inline bool Walkable(const Bvh_Tree &tree, const Ray *ray) {
    const double length2 = Dot_Product(ray->Direction, ray->Direction);
    return length2 - 1.0 <= WALK_SLACK && length2 >= SHORTEST_WALK &&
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
inline __attribute__((always_inline)) double Growth(const Bvh_Tree &tree, const Vector &origin,
                                                   const Vector &direction) {
    double excess = Dot_Product(direction, direction) - 1.0;
    if (!(excess > 1.0e-15)) return 0.0;
    double grow = std::sqrt(excess) * (2.0 * (Largest_Coordinate(origin) + tree.Reach));
    return grow <= 0.5e-6 * tree.Reach ? 0.0 : grow;
}

// A prune needs the box strictly farther than the nearest hit, and by more
// than the rounding of the hit's depth, so that an equal-depth hit of an
// earlier object is still found: a box is pruned when it starts beyond
// this depth.
inline double Prune_Depth(double limit) { return limit + 1.0e-4 * limit; }

namespace bvh_lanes {

// Four lanes of floats: the build's arithmetic, and half a node's.
typedef float Floats __attribute__((vector_size(16)));
typedef int Float_Mask __attribute__((vector_size(16)));

// Lane c's comparison as bit c.
inline unsigned Bits(Float_Mask m) {
#if defined(__SSE__)
    return static_cast<unsigned>(_mm_movemask_ps(reinterpret_cast<__m128>(m)));
#else
    return static_cast<unsigned>((m[0] & 1) | (m[1] & 2) | (m[2] & 4) | (m[3] & 8));
#endif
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

}  // namespace bvh_lanes

// The walks in two halves of four lanes, and in doubles.
namespace bvh_wide {
#define TRACE_BVH_LANES_AVX2 0
#include "geometry/bvh_lane_walks.h"
#undef TRACE_BVH_LANES_AVX2
}  // namespace bvh_wide

#if TRACE_BVH_AVX2_WALKS
// The same walks in eight lanes of AVX2 (no FMA: the same products and
// sums), with everything inlined into them.
#pragma GCC push_options
#pragma GCC target("avx2")
namespace bvh_avx2 {
#define TRACE_BVH_LANES_AVX2 1
#include "geometry/bvh_lane_walks.h"
#undef TRACE_BVH_LANES_AVX2
}  // namespace bvh_avx2
#pragma GCC pop_options
#endif

// Whether the walks in floats use AVX2: where the processor has it, unless
// a test turns it off to compare the two.
bool Avx2_Walks_Usable();
inline bool Walks_Use_Avx2 = Avx2_Walks_Usable();

// Walks in floats when the start is within reach, else in doubles.
inline bool Within_Reach(const Bvh_Tree &tree, const Vector &origin) {
    return Largest_Coordinate(origin) <= tree.Reach;
}

namespace bvh_lanes {

// Calls walk(lanes, grown, grow) with a value of the lanes (floats in AVX2
// or in halves, or doubles for a start beyond the floats' reach) and
// std::true_type when the ray needs its boxes grown by grow.
template <typename Walk>
inline void In_Lanes(const Bvh_Tree &tree, const Vector &origin, const Vector &direction,
                     Walk &&walk) {
    const double grow = Growth(tree, origin, direction);
    if (!Within_Reach(tree, origin)) {
        grow == 0.0 ? walk(bvh_wide::Doubles8{}, std::false_type{}, grow)
                    : walk(bvh_wide::Doubles8{}, std::true_type{}, grow);
        return;
    }
#if TRACE_BVH_AVX2_WALKS
    if (Walks_Use_Avx2) {
        grow == 0.0 ? walk(bvh_avx2::Floats8{}, std::false_type{}, grow)
                    : walk(bvh_avx2::Floats8{}, std::true_type{}, grow);
        return;
    }
#endif
    grow == 0.0 ? walk(bvh_wide::Floats8{}, std::false_type{}, grow)
                : walk(bvh_wide::Floats8{}, std::true_type{}, grow);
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
        Nearest_Walk(lanes, grown, tree.Nodes.data(), origin, direction, grow, leaf, limit);
    });
}

// A copy of a tree's nodes with each face less a start in floats (the
// difference every ray from that start computes at every node, and the
// same float), for the many rays from one start: the primary rays. Empty
// when the start is beyond the floats' reach, or the tree has more than
// limit nodes.
struct Eye_Nodes {
    std::vector<Bvh_Node> Nodes;
    Vector Start{};
};

inline Eye_Nodes Nodes_From(const Bvh_Tree &tree, const Vector &start, size_t limit) {
    Eye_Nodes eye;
    if (tree.Nodes.empty() || tree.Nodes.size() > limit || !Within_Reach(tree, start)) return eye;
    eye.Start = start;
    eye.Nodes = tree.Nodes;
    const float s[3] = {static_cast<float>(start.x), static_cast<float>(start.y),
                        static_cast<float>(start.z)};
    for (Bvh_Node &node : eye.Nodes)
        for (int k = 0; k < 3; k++)
            for (int c = 0; c < BVH_WIDTH; c++) {
                node.Lo[k][c] = node.Lo[k][c] - s[k];
                node.Hi[k][c] = node.Hi[k][c] - s[k];
            }
    return eye;
}

// Walk_Nearest for a ray that may start at eye's start: through eye's
// nodes when it does and its boxes need no growth, the same leaves in the
// same order.
template <typename Leaf, typename Limit>
inline void Walk_Nearest(const Bvh_Tree &tree, const Eye_Nodes &eye, const Vector &origin,
                         const Vector &direction, Leaf &&leaf, Limit &&limit) {
    if (eye.Nodes.empty() || origin.x != eye.Start.x || origin.y != eye.Start.y ||
        origin.z != eye.Start.z || Growth(tree, origin, direction) != 0.0) {
        Walk_Nearest(tree, origin, direction, leaf, limit);
        return;
    }
#if TRACE_BVH_AVX2_WALKS
    if (Walks_Use_Avx2) {
        Nearest_Walk<true>(bvh_avx2::Floats8{}, std::false_type{}, eye.Nodes.data(), origin,
                           direction, 0.0, leaf, limit);
        return;
    }
#endif
    Nearest_Walk<true>(bvh_wide::Floats8{}, std::false_type{}, eye.Nodes.data(), origin,
                       direction, 0.0, leaf, limit);
}

// Visits every leaf whose box the ray meets: within [0, far] for boxes
// holding their hits, anywhere ahead for the others; the children of a
// node in their order, depth first.
// The walk ends when leaf(first, count) returns true. With keep, it goes
// on below only the children of node n among bits (bit c for child c,
// those the ray meets) that keep(n, bits) returns.
template <typename Leaf, typename Keep>
inline void Walk_Segment(const Bvh_Tree &tree, const Vector &origin, const Vector &direction,
                         double far, Leaf &&leaf, Keep &&keep) {
    if (tree.Nodes.empty()) return;
    bvh_lanes::In_Lanes(tree, origin, direction, [&](auto lanes, auto grown, double grow) {
        Segment_Walk(lanes, grown, tree, origin, direction, grow, far, leaf, keep);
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
        All_Walk(lanes, grown, tree, origin, direction, grow, leaf);
    });
}

#endif
