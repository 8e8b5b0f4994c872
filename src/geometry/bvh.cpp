// The build: binned surface-area heuristic, top levels on one thread, the
// subtrees below them on several. The composites' trees and their walk.
#include "geometry/bvh.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "geometry/bounds.h"
#include "geometry/objects.h"

constinit thread_local Gather_Scratch Gathered;

namespace {

constexpr int BINS = 16;
// Below this depth the heuristic chooses the splits; deeper (a degenerate
// scene), halving by count keeps the tree within the walks' stacks.
constexpr int SAH_DEPTH = 40;
// Trees smaller than this are built on one thread; a child this big may
// get a thread of its own.
constexpr size_t PARALLEL_ITEMS = 65536;
constexpr uint32_t FORK_ITEMS = 16384;

// An item as the build moves it about: its box, the centre of its box, and
// whether the box holds its hits.
struct Build_Item {
    double Lo[3], Hi[3], Centre[3];
    uint32_t Id;
    uint8_t Holds;
};

// Unions and areas on raw bounds: an empty box is (+inf, -inf), which min
// and max absorb.
struct Bounds {
    double Lo[3] = {BOX_INFINITY, BOX_INFINITY, BOX_INFINITY};
    double Hi[3] = {-BOX_INFINITY, -BOX_INFINITY, -BOX_INFINITY};
    void grow(const double lo[3], const double hi[3]) {
        for (int k = 0; k < 3; k++) {
            Lo[k] = lo[k] < Lo[k] ? lo[k] : Lo[k];
            Hi[k] = hi[k] > Hi[k] ? hi[k] : Hi[k];
        }
    }
    void grow(const Bounds &b) { grow(b.Lo, b.Hi); }
    double half_area() const {
        double dx = Hi[0] - Lo[0], dy = Hi[1] - Lo[1], dz = Hi[2] - Lo[2];
        return dx * dy + dy * dz + dz * dx;
    }
};

struct Builder {
    Build_Item *items;
    std::atomic<int> *spare_threads;

    bool take_thread() const {
        if (spare_threads->fetch_sub(1) > 0) return true;
        spare_threads->fetch_add(1);
        return false;
    }

    // The node over items[begin, end): its box and flag; a leaf, or a split
    // with its children appended to nodes. A big second child is built on a
    // thread of its own when one is spare, into its own nodes, moved in
    // after: the splits, and so the leaves, are those of one thread.
    void build(std::vector<Bvh_Node> &nodes, uint32_t index, uint32_t begin, uint32_t end,
               int depth) const {
        Bounds box, centres;
        bool all_hold = true;
        for (uint32_t i = begin; i < end; i++) {
            const Build_Item &item = items[i];
            box.grow(item.Lo, item.Hi);
            centres.grow(item.Centre, item.Centre);
            all_hold = all_hold && item.Holds;
        }
        {
            Bvh_Node &node = nodes[index];
            for (int k = 0; k < 3; k++) {
                node.Bounds[k] = box.Lo[k];
                node.Bounds[3 + k] = box.Hi[k];
            }
            node.Holds_Hits = all_hold ? 1 : 0;
            node.Axis = 0;
            node.Count = 0;
        }
        uint32_t count = end - begin;
        if (count <= static_cast<uint32_t>(BVH_LEAF_SIZE)) {
            nodes[index].First = begin;
            nodes[index].Count = static_cast<uint16_t>(count);
            return;
        }
        int axis;
        uint32_t middle = split(begin, end, depth, centres, &axis);
        uint32_t first = static_cast<uint32_t>(nodes.size());
        nodes.push_back({});
        nodes.push_back({});
        nodes[index].First = first;
        nodes[index].Axis = static_cast<uint8_t>(axis);
        if (middle - begin < FORK_ITEMS || end - middle < FORK_ITEMS || !take_thread()) {
            build(nodes, first, begin, middle, depth + 1);
            build(nodes, first + 1, middle, end, depth + 1);
            return;
        }
        std::vector<Bvh_Node> second;
        second.reserve((end - middle) / 2 + 2);
        second.push_back({});
        std::thread helper([&] { build(second, 0, middle, end, depth + 1); });
        build(nodes, first, begin, middle, depth + 1);
        helper.join();
        spare_threads->fetch_add(1);
        uint32_t base = static_cast<uint32_t>(nodes.size()) - 1;
        for (Bvh_Node &node : second)
            if (node.Count == 0) node.First += base;
        nodes[first + 1] = second[0];
        nodes.insert(nodes.end(), second.begin() + 1, second.end());
    }

    // Partitions items[begin, end) and returns where the second child starts.
    uint32_t split(uint32_t begin, uint32_t end, int depth, const Bounds &centres,
                   int *axis_out) const {
        int best_axis = -1;
        int best_bin = 0;
        double best_cost = 0.0;
        double scale[3] = {0.0, 0.0, 0.0};
        bool usable[3];
        for (int k = 0; k < 3; k++) {
            double extent = centres.Hi[k] - centres.Lo[k];
            usable[k] = depth < SAH_DEPTH && extent > 0.0;
            if (usable[k]) scale[k] = BINS / extent;
        }
        if (usable[0] || usable[1] || usable[2]) {
            Bounds bin_box[3][BINS];
            uint32_t bin_count[3][BINS] = {};
            for (uint32_t i = begin; i < end; i++) {
                const Build_Item &item = items[i];
                for (int k = 0; k < 3; k++) {
                    if (!usable[k]) continue;
                    int b = bin_of(item.Centre[k], centres.Lo[k], scale[k]);
                    bin_count[k][b]++;
                    bin_box[k][b].grow(item.Lo, item.Hi);
                }
            }
            for (int k = 0; k < 3; k++) {
                if (!usable[k]) continue;
                // Cost of splitting after bin b: area times count on each side.
                double right_area[BINS];
                uint32_t right_count[BINS];
                Bounds right;
                uint32_t n = 0;
                for (int b = BINS - 1; b > 0; b--) {
                    right.grow(bin_box[k][b]);
                    n += bin_count[k][b];
                    right_count[b] = n;
                    right_area[b] = n > 0 ? right.half_area() : 0.0;
                }
                Bounds left;
                uint32_t m = 0;
                for (int b = 0; b < BINS - 1; b++) {
                    left.grow(bin_box[k][b]);
                    m += bin_count[k][b];
                    if (m == 0 || right_count[b + 1] == 0) continue;
                    double cost = left.half_area() * m + right_area[b + 1] * right_count[b + 1];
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
            double lo = centres.Lo[best_axis], s = scale[best_axis];
            int axis = best_axis, last = best_bin;
            Build_Item *cut = std::partition(items + begin, items + end, [&](const Build_Item &item) {
                return bin_of(item.Centre[axis], lo, s) <= last;
            });
            middle = static_cast<uint32_t>(cut - items);
            *axis_out = best_axis;
        } else {
            // Halves by count along the widest spread of centres.
            int axis = 0;
            for (int k = 1; k < 3; k++)
                if (centres.Hi[k] - centres.Lo[k] > centres.Hi[axis] - centres.Lo[axis]) axis = k;
            middle = begin + (end - begin) / 2;
            std::nth_element(items + begin, items + middle, items + end,
                             [&](const Build_Item &a, const Build_Item &b) {
                                 return a.Centre[axis] < b.Centre[axis];
                             });
            *axis_out = axis;
        }
        if (middle == begin || middle == end) middle = begin + (end - begin) / 2;
        return middle;
    }

    static int bin_of(double c, double lo, double scale) {
        int b = static_cast<int>((c - lo) * scale);
        return b < 0 ? 0 : (b >= BINS ? BINS - 1 : b);
    }
};

}  // namespace

Bvh_Tree Build_Bvh(std::vector<Box> boxes, const std::vector<uint8_t> &holds, unsigned threads) {
    Bvh_Tree tree;
    size_t n = boxes.size();
    if (n == 0) return tree;
    std::vector<Build_Item> items(n);
    for (size_t i = 0; i < n; i++) {
        Build_Item &item = items[i];
        for (int k = 0; k < 3; k++) {
            item.Lo[k] = boxes[i].Lo[k];
            item.Hi[k] = boxes[i].Hi[k];
            item.Centre[k] = 0.5 * boxes[i].Lo[k] + 0.5 * boxes[i].Hi[k];
        }
        item.Id = static_cast<uint32_t>(i);
        item.Holds = holds[i];
    }
    std::vector<Box>().swap(boxes);  // the items hold them now
    tree.Nodes.reserve(n / 2 + 2);
    tree.Nodes.push_back({});
    std::atomic<int> spare{n < PARALLEL_ITEMS ? 0 : static_cast<int>(threads) - 1};
    Builder builder{items.data(), &spare};
    builder.build(tree.Nodes, 0, 0, static_cast<uint32_t>(n), 0);
    tree.Order.resize(n);
    for (size_t i = 0; i < n; i++) tree.Order[i] = items[i].Id;
    tree.Nodes.shrink_to_fit();
    return tree;
}

// ---------------------------------------------------------------- composites

namespace {

std::vector<std::unique_ptr<Member_Tree>> Trees;

// A composite of fewer members gains nothing from a tree.
constexpr int TREE_MEMBERS = 4;

// The members in list order through their own operations, as
// All_Composite_Intersections does after its bounding test.
void Flat_Members(Composite_Object *composite, Ray *ray, Prioq *queue) {
    for (Scene_Item *member = composite->Objects; member != nullptr; member = member->Next_Object)
        member->Methods->All_Intersections(member, ray, queue);
}

}  // namespace

const Member_Tree *Make_Member_Tree(Composite_Object *composite, unsigned threads) {
    auto tree = std::make_unique<Member_Tree>();
    std::vector<Box> boxes;
    std::vector<uint8_t> holds;
    std::vector<Member_Ref> boxed;
    int members = 0;
    bool nested_tree = false;
    uint32_t position = 0;
    for (Scene_Item *m = composite->Objects; m != nullptr; m = m->Next_Object, position++) {
        members++;
        const Member_Tree *sub = nullptr;
        if (m->Type == COMPOSITE_TYPE) sub = Make_Member_Tree(static_cast<Composite_Object *>(m), threads);
        nested_tree = nested_tree || sub != nullptr;
        Member_Ref ref{m, sub, position};
        Object_Box box = Box_Of_Object(m);
        if (box.Usable) {
            boxes.push_back(box.Bounds);
            holds.push_back(box.Holds_Hits ? 1 : 0);
            boxed.push_back(ref);
        } else {
            tree->Always.push_back(ref);
        }
    }
    if (members < TREE_MEMBERS && !nested_tree) return nullptr;
    tree->Tree = Build_Bvh(std::move(boxes), holds, threads);
    tree->Boxed.reserve(boxed.size());
    for (uint32_t slot : tree->Tree.Order) tree->Boxed.push_back(boxed[slot]);
    std::vector<uint32_t>().swap(tree->Tree.Order);  // the refs are in leaf order now
    Trees.push_back(std::move(tree));
    return Trees.back().get();
}

void Forget_Member_Trees() { Trees.clear(); }

int Tree_All_Intersections(Composite_Object *composite, const Member_Tree *tree, Ray *ray,
                           Prioq *queue) {
    if (!Inside_Bounds(composite->Bounding_Shapes, ray)) return 0;
    if (!Walkable(ray)) {
        Flat_Members(composite, ray, queue);
        return pq_is_empty(queue) ? 0 : 1;
    }
    // The members the ray can hit, then in list order: a member whose box
    // the ray misses would have put nothing into the queue.
    const uint32_t boxed = static_cast<uint32_t>(tree->Boxed.size());
    const int base = Gathered.Used;
    uint32_t *slots = Gathered.Slots + base;
    int room = GATHER_SIZE - base - static_cast<int>(tree->Always.size());
    int count = 0;
    Slab_Ray slab = Slab_Ray_Of(ray->Initial, ray->Direction);
    Walk_Segment(tree->Tree, slab, BOX_INFINITY, [&](uint32_t first, uint32_t n) {
        for (uint32_t i = 0; i < n; i++) {
            if (count < room) slots[count] = first + i;
            count++;
        }
    });
    if (count > room) {
        Flat_Members(composite, ray, queue);
        return pq_is_empty(queue) ? 0 : 1;
    }
    for (uint32_t a = 0; a < tree->Always.size(); a++) slots[count++] = boxed + a;
    auto ref_of = [&](uint32_t slot) -> const Member_Ref & {
        return slot < boxed ? tree->Boxed[slot] : tree->Always[slot - boxed];
    };
    Sort_Slots(slots, count, [&](uint32_t slot) { return ref_of(slot).Position; });
    Gathered.Used = base + count;
    for (int i = 0; i < count; i++) {
        const Member_Ref &ref = ref_of(slots[i]);
        if (ref.Members != nullptr)
            Tree_All_Intersections(static_cast<Composite_Object *>(ref.Item), ref.Members, ray,
                                   queue);
        else
            ref.Item->Methods->All_Intersections(ref.Item, ray, queue);
    }
    Gathered.Used = base;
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
