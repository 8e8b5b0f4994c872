// The build: binned surface-area heuristic, top levels on one thread, the
// subtrees below them on several. The composites' trees and their walk.
#include "geometry/bvh.h"
#include "geometry/bvh_walks.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <type_traits>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "geometry/bounds.h"
#include "geometry/build_room.h"
#include "geometry/csg.h"
#include "geometry/objects.h"
#include "scene/arena.h"

constinit thread_local Gather_Scratch Gathered;

bool Avx2_Walks_Usable() {
#if TRACE_BVH_AVX2_WALKS
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

namespace {

constexpr int BINS = 16;

using bvh_lanes::Floats;
using bvh_lanes::Max;
using bvh_lanes::Min;

// Below this depth the heuristic chooses the splits; deeper (a degenerate
// scene), halving by count keeps the tree within the walks' stacks.
constexpr int SAH_DEPTH = 40;
// Trees smaller than this are built on one thread; a child this big may
// get a thread of its own.
constexpr size_t PARALLEL_ITEMS = 65536;
constexpr uint32_t FORK_ITEMS = 16384;
// The items below a node of this many are given back when it is made.
constexpr uint32_t RELEASED_ITEMS = 1024;

// An item as the build moves it about, in 32 bytes: its box rounded
// outward to floats, and in the fourth lanes its number and whether the box
// holds its hits, as small whole floats (exact, never denormal, so the
// lanes' arithmetic stays fast; no result reads that lane). The build works
// in four-lane floats: the tree only has to hold the boxes, not be the best.
struct Build_Item {
    Floats Lo, Hi;  // Lo[3]: the number's low 16 bits; Hi[3]: its high 16 bits, twice, + holds

    void set(uint32_t id, bool holds) {
        Lo[3] = static_cast<float>(id & 0xFFFFu);
        Hi[3] = static_cast<float>((id >> 16) * 2u + (holds ? 1u : 0u));
    }
    uint32_t id() const {
        return static_cast<uint32_t>(Lo[3]) | (static_cast<uint32_t>(Hi[3]) >> 1) << 16;
    }
    bool holds() const { return (static_cast<uint32_t>(Hi[3]) & 1u) != 0; }
    Floats lo() const { return Lo; }
    Floats hi() const { return Hi; }
};
static_assert(sizeof(Build_Item) == 32);

// The same in 16 bytes, for the biggest trees: the box in whole steps of a
// grid over the items (rounded outward), the number and flag in the fourth
// lanes as 16-bit whole numbers. The build's arithmetic is that of the
// floats on the grid's steps; the nodes' boxes are the grid's, at most a
// step looser than the items'.
struct Packed_Item {
    uint16_t L[4], H[4];  // L[3]: the number's low 16 bits; H[3]: its high 15 bits, twice, + holds

    void set(uint32_t id, bool holds) {
        L[3] = static_cast<uint16_t>(id & 0xFFFFu);
        H[3] = static_cast<uint16_t>((id >> 16) * 2u + (holds ? 1u : 0u));
    }
    uint32_t id() const { return L[3] | (static_cast<uint32_t>(H[3]) >> 1) << 16; }
    bool holds() const { return (H[3] & 1u) != 0; }
    Floats lo() const { return Widen(L); }
    Floats hi() const { return Widen(H); }

private:
    static Floats Widen(const uint16_t *q) {
#if defined(__SSE2__)
        __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(q));
        return reinterpret_cast<Floats>(_mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128())));
#else
        return Floats{static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2]),
                      static_cast<float>(q[3])};
#endif
    }
};
static_assert(sizeof(Packed_Item) == 16);
// A packed item's number has 31 bits.
constexpr size_t PACKED_ITEMS_MAX = size_t(1) << 31;

// Twice the centre of the box: the bins' scale takes the factor.
template <typename Item>
inline Floats Centre(const Item &item) {
    return item.lo() + item.hi();
}

// The grid of packed items: step q on axis k is at Base[k] + q * Step.
struct Grid {
    double Base[3] = {0.0, 0.0, 0.0};
    double Step = 0.0;
    double at(double q, int k) const { return Base[k] + q * Step; }
};
constexpr double GRID_STEPS = 65535.0;

// Unions and areas: an empty box is (+inf, -inf), which min and max absorb.
struct Bounds {
    Floats Lo = {INFINITY, INFINITY, INFINITY, INFINITY};
    Floats Hi = {-INFINITY, -INFINITY, -INFINITY, -INFINITY};
    void grow(Floats lo, Floats hi) {
        Lo = Min(Lo, lo);
        Hi = Max(Hi, hi);
    }
    void grow(const Bounds &b) { grow(b.Lo, b.Hi); }
    float half_area() const {
        Floats d = Hi - Lo;
        return d[0] * d[1] + d[1] * d[2] + d[2] * d[0];
    }
};

typedef int Ints __attribute__((vector_size(16)));

// The bins of the centres c on every axis at once.
inline Ints Bins_Of(Floats c, Floats lo, Floats scale, int bins) {
    Ints b = __builtin_convertvector((c - lo) * scale, Ints);
    const Ints zero = {0, 0, 0, 0}, last = {bins - 1, bins - 1, bins - 1, bins - 1};
    b = b < zero ? zero : b;
    return b > last ? last : b;
}

// A double bound, widened by pad, as the nearest float beyond it.
float Outward(double bound, double pad, bool up) {
    double target = up ? bound + pad : bound - pad;
    float f = static_cast<float>(target);
    if (up && static_cast<double>(f) < target) f = Float_Above(f);
    if (!up && static_cast<double>(f) > target) f = -Float_Above(-f);
    return f;
}

// Trees of this many items or more keep leaves of up to BIG_LEAF_SIZE
// items, weighed as bvh.h says. Their items go on a grid when it is fine
// enough for them.
constexpr size_t BIG_TREE_ITEMS = size_t(1) << 18;
constexpr uint32_t BIG_LEAF_SIZE = 8;
constexpr uint32_t MOST_LEAF_ITEMS =
    BIG_LEAF_SIZE > BVH_LEAF_SIZE ? BIG_LEAF_SIZE : static_cast<uint32_t>(BVH_LEAF_SIZE);

// A node of the binary tree as the build meets it: a leaf of items
// Begin .. End - 1, or split at Middle.
struct Binary_Node {
    Bounds Box;
    uint32_t Begin = 0, End = 0, Middle = 0;
    int Depth = 0;
    bool Holds_Hits = true;  // every item below holds its hits in its box
};

template <typename Item>
struct Builder {
    Item *items;
    Build_Array<Item> *item_room;
    std::atomic<int> *spare_threads;
    Bvh_Node *wide;
    std::atomic<uint32_t> *next_node;
    uint32_t *order;  // the items' numbers in leaf order
    double pad;
    Grid grid;  // of packed items
    uint32_t leaf = BVH_LEAF_SIZE;
    float split_visit = 1.0f;  // what a visit of the two boxes of such a split weighs, in items

    // A bound of the binary boxes on axis k, where the tree's boxes have it.
    double world(float bound, int k) const {
        if constexpr (std::is_same_v<Item, Packed_Item>)
            return grid.at(bound, k);
        else
            return bound;
    }

    bool take_thread() const {
        if (spare_threads->fetch_sub(1) > 0) return true;
        spare_threads->fetch_add(1);
        return false;
    }

    // The node of the binary tree over items[begin, end): its box and flag,
    // and where it splits, having put the items in order, or a leaf. A
    // range's items are moved only by the splits above it, so the order in
    // which ranges are met does not change what they give.
    Binary_Node visit(uint32_t begin, uint32_t end, int depth) const {
        Binary_Node node;
        Bounds centres;
        bool all_hold = true;
        for (uint32_t i = begin; i < end; i++) {
            const Item &item = items[i];
            node.Box.grow(item.lo(), item.hi());
            Floats c = Centre(item);
            centres.grow(c, c);
            all_hold = all_hold && item.holds();
        }
        node.Begin = begin;
        node.End = end;
        node.Depth = depth;
        node.Holds_Hits = all_hold;
        uint32_t count = end - begin;
        if (count <= leaf && (node.Middle = small_split(begin, end, node.Box)) == 0) return node;
        if (node.Middle == 0) node.Middle = split(begin, end, depth, centres);
        return node;
    }

    // The sum of the areas of the leaves below b (a few items), each times
    // its items. A wide node's visit weighs as NODE_VISIT tests; the
    // binary splits below it were weighed with a visit of one.
    static constexpr float NODE_VISIT = 2.0f;
    float leaves_weight(const Binary_Node &b) const {
        if (b.Middle == 0) return b.Box.half_area() * static_cast<float>(b.End - b.Begin);
        return leaves_weight(visit(b.Begin, b.Middle, b.Depth + 1)) +
               leaves_weight(visit(b.Middle, b.End, b.Depth + 1));
    }

    // The wide node at wide[index] from binary node top, and the nodes below
    // it, without keeping the binary tree: from top down, the interior child
    // of the largest area is opened up until there are eight children or
    // only leaves. A big child may be made on a thread of its own when one is
    // spare; its nodes take their places from the same count, after their
    // parent's, so that only their places differ from one thread's tree.
    void make(uint32_t index, const Binary_Node &top) const {
        Binary_Node children[BVH_WIDTH];
        int n = 0;
        if (top.Middle == 0) {
            children[n++] = top;  // a root that is a leaf
        } else {
            children[n++] = visit(top.Begin, top.Middle, top.Depth + 1);
            children[n++] = visit(top.Middle, top.End, top.Depth + 1);
            while (n < BVH_WIDTH) {
                int best = -1;
                float best_area = -1.0f;
                for (int i = 0; i < n; i++) {
                    const Binary_Node &c = children[i];
                    if (c.Middle != 0 && c.Box.half_area() > best_area) {
                        best = i;
                        best_area = c.Box.half_area();
                    }
                }
                if (best < 0) break;
                const Binary_Node opened = children[best];
                children[best] = visit(opened.Begin, opened.Middle, opened.Depth + 1);
                children[n++] = visit(opened.Middle, opened.End, opened.Depth + 1);
            }
            // A child of a few items that would be a node of its own holding
            // only their leaves is one leaf of them where that costs less by
            // the surface-area measure: with eight children a node, the
            // greedy opening leaves many such nodes of two or three leaves.
            for (int c = 0; c < n; c++) {
                Binary_Node &b = children[c];
                const uint32_t count = b.End - b.Begin;
                if (b.Middle != 0 && count <= static_cast<uint32_t>(BVH_LEAF_SIZE) &&
                    b.Box.half_area() * static_cast<float>(count) <=
                        b.Box.half_area() * NODE_VISIT + leaves_weight(b))
                    b.Middle = 0;
            }
        }
        Bvh_Node node{};
        for (int c = 0; c < BVH_WIDTH; c++)
            for (int k = 0; k < 3; k++) {
                node.Lo[k][c] = 1.0e30f;  // inside out: never met
                node.Hi[k][c] = -1.0e30f;
            }
        for (int c = 0; c < n; c++) {
            const Binary_Node &b = children[c];
            for (int k = 0; k < 3; k++) {
                node.Lo[k][c] = Outward(world(b.Box.Lo[k], k), pad, false);
                node.Hi[k][c] = Outward(world(b.Box.Hi[k], k), pad, true);
            }
            if (!b.Holds_Hits) node.Gates |= static_cast<uint8_t>(1u << c);
            node.Count[c] = static_cast<uint8_t>(b.Middle == 0 ? b.End - b.Begin : 0);
            node.Child[c] = b.Begin;
            if (b.Middle == 0)
                for (uint32_t i = b.Begin; i < b.End; i++) order[i] = items[i].id();
        }
        std::thread helpers[BVH_WIDTH];
        int forked = 0;
        for (int c = 0; c < n; c++) {
            if (node.Count[c] > 0) continue;
            uint32_t child = next_node->fetch_add(1);
            node.Child[c] = child;
            const Binary_Node &b = children[c];
            if (b.End - b.Begin >= FORK_ITEMS && take_thread())
                helpers[forked++] = std::thread([this, child, &b] { make(child, b); });
            else
                make(child, b);
        }
        for (int i = 0; i < forked; i++) {
            helpers[i].join();
            spare_threads->fetch_add(1);
        }
        wide[index] = node;
        if (top.End - top.Begin >= RELEASED_ITEMS) item_room->release(top.Begin, top.End);
    }

    // A few items stay a leaf unless two children cost less: a ray that
    // enters the node tests every item of a leaf, where split it tests the
    // node's two boxes (weighed as split_visit items) and the items of the children
    // it enters, each in proportion to its area. So a far or big item does
    // not make every ray that meets a near one test it too. Returns where
    // the second child starts, having put the items in order, or 0 for a
    // leaf.
    uint32_t small_split(uint32_t begin, uint32_t end, const Bounds &box) const {
        const uint32_t count = end - begin;
        // Splitting no more items than a visit weighs never costs less.
        if (count < 2 || count > leaf || static_cast<float>(count) <= split_visit) return 0;
        const float whole = box.half_area();
        // The leaf, less a visit.
        float best_cost = whole * static_cast<float>(count) - whole * split_visit;
        int best_axis = -1;
        uint32_t best_cut = 0;
        const Item *few = items + begin;
        Floats lo[MOST_LEAF_ITEMS], hi[MOST_LEAF_ITEMS], centre[MOST_LEAF_ITEMS];
        for (uint32_t i = 0; i < count; i++) {
            lo[i] = few[i].lo();
            hi[i] = few[i].hi();
            centre[i] = lo[i] + hi[i];  // as Centre
        }
        uint8_t sorted[3][MOST_LEAF_ITEMS];
        for (int k = 0; k < 3; k++) {
            uint8_t *along = sorted[k];
            Sort_Along(few, centre, count, k, along);
            // The boxes of the items from each cut on, then those before it
            // as the cut moves up: min and max give the same boxes in any
            // order.
            float right_area[MOST_LEAF_ITEMS];
            Bounds right, left;
            for (uint32_t cut = count - 1; cut > 0; cut--) {
                right.grow(lo[along[cut]], hi[along[cut]]);
                right_area[cut] = right.half_area();
            }
            for (uint32_t cut = 1; cut < count; cut++) {
                left.grow(lo[along[cut - 1]], hi[along[cut - 1]]);
                float cost = left.half_area() * static_cast<float>(cut) +
                             right_area[cut] * static_cast<float>(count - cut);
                if (cost < best_cost) {
                    best_cost = cost;
                    best_axis = k;
                    best_cut = cut;
                }
            }
        }
        if (best_axis < 0) return 0;
        Item in_order[MOST_LEAF_ITEMS];
        for (uint32_t i = 0; i < count; i++) in_order[i] = few[sorted[best_axis][i]];
        std::copy(in_order, in_order + count, items + begin);
        return begin + best_cut;
    }

    // The places of a few items in order of their centres along axis k,
    // ties by their number.
    static void Sort_Along(const Item *few, const Floats *centre, uint32_t count, int k,
                           uint8_t *along) {
        auto before = [&](uint8_t a, uint8_t b) {
            return centre[a][k] < centre[b][k] ||
                   (centre[a][k] == centre[b][k] && few[a].id() < few[b].id());
        };
        for (uint32_t i = 0; i < count; i++) along[i] = static_cast<uint8_t>(i);
        for (uint32_t i = 1; i < count; i++)
            for (uint32_t j = i; j > 0 && before(along[j], along[j - 1]); j--)
                std::swap(along[j], along[j - 1]);
    }

    // Partitions items[begin, end) and returns where the second child starts.
    uint32_t split(uint32_t begin, uint32_t end, int depth, const Bounds &centres) const {
        int best_axis = -1;
        int best_bin = 0;
        float best_cost = 0.0f;
        Floats scale = {0.0f, 0.0f, 0.0f, 0.0f};
        // Fewer bins for small nodes: their splits are weighed as often.
        const int bins = end - begin < 16 ? BINS / 4 : end - begin < 64 ? BINS / 2 : BINS;
        bool usable[3];
        for (int k = 0; k < 3; k++) {
            float extent = centres.Hi[k] - centres.Lo[k];
            usable[k] = depth < SAH_DEPTH && extent > 0.0f;
            if (usable[k]) scale[k] = bins / extent;
        }
        if (usable[0] || usable[1] || usable[2]) {
            Bounds bin_box[3][BINS];
            uint32_t bin_count[3][BINS] = {};
            for (uint32_t i = begin; i < end; i++) {
                const Item &item = items[i];
                // An axis of no spread has scale 0: all in its bin 0, unused.
                Ints b = Bins_Of(Centre(item), centres.Lo, scale, bins);
                for (int k = 0; k < 3; k++) {
                    bin_count[k][b[k]]++;
                    bin_box[k][b[k]].grow(item.lo(), item.hi());
                }
            }
            for (int k = 0; k < 3; k++) {
                if (!usable[k]) continue;
                // Cost of splitting after bin b: area times count on each side.
                float right_area[BINS];
                uint32_t right_count[BINS];
                Bounds right;
                uint32_t n = 0;
                for (int b = bins - 1; b > 0; b--) {
                    right.grow(bin_box[k][b]);
                    n += bin_count[k][b];
                    right_count[b] = n;
                    right_area[b] = n > 0 ? right.half_area() : 0.0f;
                }
                Bounds left;
                uint32_t m = 0;
                for (int b = 0; b < bins - 1; b++) {
                    left.grow(bin_box[k][b]);
                    m += bin_count[k][b];
                    if (m == 0 || right_count[b + 1] == 0) continue;
                    float cost = left.half_area() * m + right_area[b + 1] * right_count[b + 1];
                    if (best_axis < 0 || cost < best_cost) {
                        best_axis = k;
                        best_bin = b;
                        best_cost = cost;
                    }
                }
            }
        }
        uint32_t middle;
        if (best_axis >= 0) {
            // The bin on the one axis, with the lanes' arithmetic in
            // scalars (the same single operations, the same bits). Clamping
            // to the last bin does not change the answer, which is below it.
            const int axis = best_axis, last = best_bin;
            const float lo = centres.Lo[axis], along = scale[axis];
            Item *cut = std::partition(items + begin, items + end, [&](const Item &item) {
                const float c = item.lo()[axis] + item.hi()[axis];  // as Centre
                return std::max(static_cast<int>((c - lo) * along), 0) <= last;
            });
            middle = static_cast<uint32_t>(cut - items);
        } else {
            // Halves by count along the widest spread of centres.
            int axis = 0;
            for (int k = 1; k < 3; k++)
                if (centres.Hi[k] - centres.Lo[k] > centres.Hi[axis] - centres.Lo[axis]) axis = k;
            middle = begin + (end - begin) / 2;
            std::nth_element(items + begin, items + middle, items + end,
                             [&](const Item &a, const Item &b) {
                                 return Centre(a)[axis] < Centre(b)[axis];
                             });
        }
        if (middle == begin || middle == end) middle = begin + (end - begin) / 2;
        return middle;
    }
};

}  // namespace

Bvh_Tree Build_Bvh(std::vector<Box> boxes, const std::vector<uint8_t> &holds, unsigned threads,
                   double reach) {
    return Build_Bvh(
        boxes.size(),
        [&](size_t i, Box *box) {
            *box = boxes[i];
            return holds[i] != 0;
        },
        threads, reach, [&] { std::vector<Box>().swap(boxes); });  // the items hold them now
}

namespace {


// The grid of the items of a big tree, when they are to be packed on it:
// over their bounds, its step 1/65535 of the widest extent; not when the
// bounds are a point or more than one item in 64 is narrower than a few
// steps (at most 8), which the grid would blur.
bool Grid_For(size_t n, const Box_Source &box_of, Grid *grid) {
    if (n < BIG_TREE_ITEMS || n >= PACKED_ITEMS_MAX) return false;
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    // Items by the binary exponent of their widest extent, from 2^-64 up.
    constexpr int WIDTHS = 128;
    std::vector<size_t> widths(WIDTHS, 0);
    for (size_t i = 0; i < n; i++) {
        Box box;
        box_of(i, &box);
        double width = 0.0;
        for (int k = 0; k < 3; k++) {
            lo[k] = std::min(lo[k], box.Lo[k]);
            hi[k] = std::max(hi[k], box.Hi[k]);
            width = std::max(width, box.Hi[k] - box.Lo[k]);
        }
        int e = width > 0.0 ? std::ilogb(width) + 64 : 0;
        widths[std::clamp(e, 0, WIDTHS - 1)]++;
    }
    double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    if (!(extent > 0.0) || !std::isfinite(extent)) return false;
    grid->Step = extent / (GRID_STEPS - 1.0);  // a step to spare for the rounding
    for (int k = 0; k < 3; k++) grid->Base[k] = lo[k];
    // Those below 2^e, which is at most eight steps.
    int e = std::ilogb(8.0 * grid->Step) + 64;
    size_t narrow = 0;
    for (int w = 0; w < std::clamp(e, 0, WIDTHS); w++) narrow += widths[w];
    return narrow <= n / 64;
}

template <typename Item>
Bvh_Tree Build_Items(size_t n, const Box_Source &box_of, unsigned threads, double reach,
                     const std::function<void()> &boxes_taken, const Grid *grid,
                     float split_visit) {
    Bvh_Tree tree;
    Build_Array<Item> items(n);
    double largest = 0.0;
    for (size_t i = 0; i < n; i++) {
        Item &item = items[i];
        Box box;
        bool holds = box_of(i, &box);
        for (int k = 0; k < 3; k++) {
            if constexpr (std::is_same_v<Item, Packed_Item>) {
                // Whole steps outward, checked with the arithmetic that
                // finds the bounds of the tree's boxes from them.
                double q = std::floor((box.Lo[k] - grid->Base[k]) / grid->Step);
                q = std::clamp(q, 0.0, GRID_STEPS);
                while (q > 0.0 && grid->at(q, k) > box.Lo[k]) q -= 1.0;
                item.L[k] = static_cast<uint16_t>(q);
                q = std::ceil((box.Hi[k] - grid->Base[k]) / grid->Step);
                q = std::clamp(q, 0.0, GRID_STEPS);
                while (q < GRID_STEPS && grid->at(q, k) < box.Hi[k]) q += 1.0;
                item.H[k] = static_cast<uint16_t>(q);
            } else {
                item.Lo[k] = Outward(box.Lo[k], 0.0, false);
                item.Hi[k] = Outward(box.Hi[k], 0.0, true);
            }
            largest = std::max(largest, std::max(std::fabs(box.Lo[k]), std::fabs(box.Hi[k])));
        }
        item.set(static_cast<uint32_t>(i), holds);
    }
    if (boxes_taken) boxes_taken();
    // The float walk serves starts up to four times as far out as the
    // boxes or the given reach. Its rounding errs by less than 3e-7 of the
    // reach, over the ray's direction: a pad of 2^-19 of the reach covers
    // six times that.
    tree.Reach = 4.0 * std::max(std::max(largest, std::min(reach, BVH_LARGEST)), 1.0e-3);
    tree.Pad = std::ldexp(tree.Reach, -19);
    // Room for the most wide nodes a tree can have, one per item, left
    // unwritten: the pages that no node reaches are never touched. The
    // leaves put their items' numbers into the order as they are made, and
    // the items of a subtree made are given back.
    Build_Array<Bvh_Node> wide(n);
    tree.Order.resize(n);
    std::atomic<uint32_t> next{1};
    std::atomic<int> spare{n < PARALLEL_ITEMS ? 0 : static_cast<int>(threads) - 1};
    Builder<Item> builder{items.data(), &items, &spare, wide.data(), &next, tree.Order.data(),
                          tree.Pad, grid != nullptr ? *grid : Grid()};
    if (n >= BIG_TREE_ITEMS) {
        builder.leaf = BIG_LEAF_SIZE;
        builder.split_visit = split_visit;
    }
    builder.make(0, builder.visit(0, static_cast<uint32_t>(n), 0));
    // Into a list of their own size, a megabyte at a time, the room given
    // back behind.
    const size_t made = next.load();
    constexpr size_t CHUNK = (1 << 20) / sizeof(Bvh_Node);
    tree.Nodes.reserve(made);
    for (size_t from = 0; from < made; from += CHUNK) {
        size_t to = std::min(made, from + CHUNK);
        tree.Nodes.insert(tree.Nodes.end(), wide.data() + from, wide.data() + to);
        wide.release(from, to);
    }
    return tree;
}

}  // namespace

Bvh_Tree Build_Bvh(size_t n, const Box_Source &box_of, unsigned threads, double reach,
                   const std::function<void()> &boxes_taken, float split_visit) {
    if (n == 0) return Bvh_Tree();
    Grid grid;
    if (Grid_For(n, box_of, &grid))
        return Build_Items<Packed_Item>(n, box_of, threads, reach, boxes_taken, &grid,
                                        split_visit);
    return Build_Items<Build_Item>(n, box_of, threads, reach, boxes_taken, nullptr, split_visit);
}

// ---------------------------------------------------------------- members

namespace {

std::vector<std::unique_ptr<Member_Tree>> Trees;
// The trees of the big unions, by union.
std::unordered_map<const Scene_Item *, const Member_Tree *> Union_Trees;

// A composite of fewer members gains nothing from a tree; nor does a union
// of fewer, whose members are single shapes, each quicker to test than a
// few boxes.
constexpr int TREE_MEMBERS = 4;
constexpr int UNION_TREE_MEMBERS = 16;

// Makes a member tree: the members are added in list order, each with its
// box, and one whose box is not usable is tested by every ray.
class Tree_Maker {
public:
    explicit Tree_Maker(size_t members) {
        tree_->Members.reserve(members);
        boxes_.reserve(members);
        holds_.reserve(members);
        boxed_.reserve(members);
    }
    void add(const Member_Ref &ref, const Box &bounds, bool holds_hits, bool usable) {
        uint32_t position = static_cast<uint32_t>(tree_->Members.size());
        tree_->Members.push_back(ref);
        if (usable && Fits_Tree(bounds)) {
            boxes_.push_back(bounds);
            holds_.push_back(holds_hits ? 1 : 0);
            boxed_.push_back(position);
        } else {
            tree_->Always.push_back(position);
        }
    }
    size_t size() const { return tree_->Members.size(); }
    const Member_Tree *make(unsigned threads, double reach) {
        tree_->Tree = Build_Bvh(std::move(boxes_), holds_, threads, reach);
        std::vector<uint8_t>().swap(holds_);
        tree_->Positions.reserve(boxed_.size());
        for (uint32_t slot : tree_->Tree.Order) tree_->Positions.push_back(boxed_[slot]);
        std::vector<uint32_t>().swap(tree_->Tree.Order);
        Trees.push_back(std::move(tree_));
        return Trees.back().get();
    }

private:
    std::unique_ptr<Member_Tree> tree_ = std::make_unique<Member_Tree>();
    std::vector<Box> boxes_;
    std::vector<uint8_t> holds_;
    std::vector<uint32_t> boxed_;  // the position of each box's member
};

size_t Count_Of(const Scene_Item *first) {
    size_t count = 0;
    for (; first != nullptr; first = first->Next_Object) count++;
    return count;
}

// Calls visit(key) for the members the ray can hit, in list order (the
// order of their keys: their positions, or a union's places): those
// whose box the ray meets, and those without a box. A member whose box the
// ray misses would have put nothing into a queue. False, having called
// none, when there are more of them than the scratch holds.
template <typename Visit>
bool Members_In_Order(const Member_Tree *tree, Ray *ray, Visit &&visit) {
    const int base = Gathered.Used;
    uint32_t *found = Gathered.Slots + base;
    int room = GATHER_SIZE - base - static_cast<int>(tree->Always.size());
    int count = 0;
    const uint32_t *positions = tree->Positions.data();
    Walk_All(tree->Tree, ray->Initial, ray->Direction, [&](uint32_t first, uint32_t n) {
        for (uint32_t i = first; i < first + n; i++) {
            if (count < room) found[count] = positions[i];
            count++;
        }
    });
    if (count > room) return false;
    for (uint32_t position : tree->Always) found[count++] = position;
    Sort_Slots(found, count, [](uint32_t position) { return position; });
    Gathered.Used = base + count;
    for (int i = 0; i < count; i++) visit(found[i]);
    Gathered.Used = base;
    return true;
}

// The member of a union's tree that a leaf's key names.
inline Scene_Item *Shape_Of(const Member_Tree *tree, uint32_t key) {
    if (!tree->Shapes.empty()) return tree->Shapes[key];
    return static_cast<Scene_Item *>(Arena_Record(key ^ tree->Place_Flip));
}

// All_CSG_Union_Intersections through the union's tree, when it has one.
bool Union_Through_Its_Tree(CSG_Shape *csg, Ray *ray, Prioq *queue, int *result) {
    auto found = Union_Trees.find(csg);
    if (found == Union_Trees.end() || !Walkable(found->second->Tree, ray)) return false;
    int hit = 0;
    const Member_Tree *tree = found->second;
    if (!Members_In_Order(tree, ray, [&](uint32_t key) {
            Scene_Item *shape = Shape_Of(tree, key);
            if (shape->Methods->All_Intersections(shape, ray, queue)) hit = 1;
        }))
        return false;
    *result = hit;
    return true;
}

// The tree over the members of a big union. Its members are many and
// mostly triangles: their boxes go straight into the build, found again
// from the shapes along the list, and what names them in the leaves is
// made after the build, once its working arrays are given back.
const Member_Tree *Make_Union_Tree(CSG_Shape *csg, size_t count, unsigned threads, double reach) {
    auto tree = std::make_unique<Member_Tree>();
    auto usable = [](const Scene_Item *m) {
        Box surface = Boxes_Of_Shape(m).Surface;
        return Is_Finite(surface) && !Is_Empty(surface) && Fits_Tree(surface);
    };
    // The positions of the members with a usable box, when not all have one.
    std::vector<uint32_t> boxed;
    uint32_t position = 0;
    for (Scene_Item *m = csg->Shapes; m != nullptr; m = m->Next_Object, position++) {
        if (usable(m)) {
            if (!tree->Always.empty()) boxed.push_back(position);
            continue;
        }
        if (tree->Always.empty()) {
            boxed.reserve(count);
            for (uint32_t p = 0; p < position; p++) boxed.push_back(p);
        }
        tree->Always.push_back(position);
    }
    const bool all = tree->Always.empty();
    const size_t n = all ? count : boxed.size();
    // The build asks for the boxes in turn: the next member with a usable one.
    Scene_Item *next = csg->Shapes;
    uint32_t next_position = 0;
    tree->Tree = Build_Bvh(
        n,
        [&](size_t slot, Box *box) {
            const uint32_t wanted = all ? static_cast<uint32_t>(slot) : boxed[slot];
            if (wanted < next_position) {  // a new pass
                next = csg->Shapes;
                next_position = 0;
            }
            for (; next_position < wanted; next_position++) next = next->Next_Object;
            *box = Boxes_Of_Shape(next).Surface;
            return true;
        },
        threads, reach);
    // The members' places in the arena, when they fall along the list (the
    // parser and the copies put each new member first) or rise along it (a
    // copy made after the parse): the leaves then name the members by
    // place, kept so as to sort in list order, and no list of them is kept.
    std::vector<uint32_t> keys(count);
    bool by_place = true;
    int direction = 0;  // of the places along the list
    position = 0;
    for (Scene_Item *m = csg->Shapes; m != nullptr && by_place; m = m->Next_Object, position++) {
        keys[position] = Arena_Place(m);
        if (keys[position] == NO_ARENA_PLACE) by_place = false;
        if (position == 0 || !by_place) continue;
        int step = keys[position] < keys[position - 1] ? -1 : keys[position] > keys[position - 1] ? 1 : 0;
        if (step == 0 || (direction != 0 && step != direction)) by_place = false;
        direction = step;
    }
    if (by_place) {
        tree->Place_Flip = direction <= 0 ? UINT32_MAX : 0;
        for (uint32_t &key : keys) key ^= tree->Place_Flip;
    } else {
        std::vector<uint32_t>().swap(keys);
        tree->Shapes.reserve(count);
        for (Scene_Item *m = csg->Shapes; m != nullptr; m = m->Next_Object) tree->Shapes.push_back(m);
    }
    auto key_of = [&](uint32_t position) { return by_place ? keys[position] : position; };
    if (all) {
        tree->Positions = std::move(tree->Tree.Order);
        for (uint32_t &slot : tree->Positions) slot = key_of(slot);
    } else {
        tree->Positions.reserve(n);
        for (uint32_t slot : tree->Tree.Order) tree->Positions.push_back(key_of(boxed[slot]));
        std::vector<uint32_t>().swap(tree->Tree.Order);
    }
    for (uint32_t &position : tree->Always) position = key_of(position);
    Trees.push_back(std::move(tree));
    return Trees.back().get();
}

// The trees of the big unions in a list of shapes, and below them.
void Union_Trees_In(Scene_Item *shapes, unsigned threads, double reach) {
    for (Scene_Item *shape = shapes; shape != nullptr; shape = shape->Next_Object) {
        if (shape->Type != CSG_UNION_TYPE && shape->Type != CSG_INTERSECTION_TYPE) continue;
        CSG_Shape *csg = static_cast<CSG_Shape *>(shape);
        Union_Trees_In(csg->Shapes, threads, reach);
        if (shape->Type != CSG_UNION_TYPE || Union_Trees.count(csg) != 0) continue;
        size_t count = Count_Of(csg->Shapes);
        if (count < static_cast<size_t>(UNION_TREE_MEMBERS)) continue;
        Union_Trees[csg] = Make_Union_Tree(csg, count, threads, reach);
        Union_Through_Tree = Union_Through_Its_Tree;
    }
}

}  // namespace

void Make_Union_Trees(Scene_Item *item, unsigned threads, double reach) {
    const Object_Base *base = static_cast<const Object_Base *>(item);
    if (item->Type == OBJECT_TYPE) {
        Union_Trees_In(base->Bounding_Shapes, threads, reach);
        Union_Trees_In(static_cast<Object *>(item)->Shape, threads, reach);
    } else if (item->Type == COMPOSITE_TYPE) {
        Union_Trees_In(base->Bounding_Shapes, threads, reach);
        for (Scene_Item *m = static_cast<Composite_Object *>(item)->Objects; m != nullptr;
             m = m->Next_Object)
            Make_Union_Trees(m, threads, reach);
    }
}

// ---------------------------------------------------------------- composites

namespace {

// The members in list order through their own operations, as
// All_Composite_Intersections does after its bounding test.
void Flat_Members(Composite_Object *composite, Ray *ray, Prioq *queue) {
    for (Scene_Item *member = composite->Objects; member != nullptr; member = member->Next_Object)
        member->Methods->All_Intersections(member, ray, queue);
}

}  // namespace

const Member_Tree *Make_Member_Tree(Composite_Object *composite, unsigned threads, double reach) {
    Tree_Maker maker(Count_Of(composite->Objects));
    bool nested_tree = false;
    for (Scene_Item *m = composite->Objects; m != nullptr; m = m->Next_Object) {
        const Member_Tree *sub = nullptr;
        if (m->Type == COMPOSITE_TYPE)
            sub = Make_Member_Tree(static_cast<Composite_Object *>(m), threads, reach);
        nested_tree = nested_tree || sub != nullptr;
        Object_Box box = Box_Of_Object(m);
        maker.add({m, sub}, box.Bounds, box.Holds_Hits, box.Usable);
    }
    if (maker.size() < static_cast<size_t>(TREE_MEMBERS) && !nested_tree) return nullptr;
    return maker.make(threads, reach);
}

void Forget_Member_Trees() {
    Union_Through_Tree = nullptr;
    Union_Trees.clear();
    Trees.clear();
}

int Tree_All_Intersections(Composite_Object *composite, const Member_Tree *tree, Ray *ray,
                           Prioq *queue) {
    if (!Inside_Bounds(composite->Bounding_Shapes, ray)) return 0;
    if (!Walkable(tree->Tree, ray) ||
        !Members_In_Order(tree, ray, [&](uint32_t position) {
            const Member_Ref &ref = tree->Members[position];
            if (ref.Members != nullptr)
                Tree_All_Intersections(static_cast<Composite_Object *>(ref.Item), ref.Members, ray,
                                       queue);
            else
                ref.Item->Methods->All_Intersections(ref.Item, ray, queue);
        }))
        Flat_Members(composite, ray, queue);
    return pq_is_empty(queue) ? 0 : 1;
}

int Tree_Intersect(Composite_Object *composite, const Member_Tree *tree, Ray *ray,
                   Intersection *hit) {
    Prioq *queue = pq_new(128);
    Intersection *nearest;
    if (!Tree_All_Intersections(composite, tree, ray, queue) ||
        (nearest = pq_get_highest(queue)) == nullptr) {
        pq_free(queue);
        return 0;
    }
    *hit = *nearest;
    pq_free(queue);
    return 1;
}
