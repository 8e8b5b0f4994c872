// The hierarchy: every item in exactly one leaf, every box holding what is
// below it, small leaves, a bounded depth, the same tree on any number of
// threads, and walks that visit every item a ray's box test lets through.
#include "geometry/bvh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

struct Random {
    uint32_t state = 777;
    double next(double low, double high) {
        state = state * 1664525u + 1013904223u;
        return low + (high - low) * ((state >> 8) / 16777216.0);
    }
};

std::vector<Box> Random_Boxes(size_t n, double spread, double size, uint32_t seed = 777) {
    Random r{seed};
    std::vector<Box> boxes(n);
    for (Box &b : boxes)
        for (int k = 0; k < 3; k++) {
            double c = r.next(-spread, spread), h = r.next(0.0, size);
            b.Lo[k] = c - h;
            b.Hi[k] = c + h;
        }
    return boxes;
}

bool Contains(const Bvh_Node &outer, const Box &inner) {
    for (int k = 0; k < 3; k++)
        if (inner.Lo[k] < outer.Bounds[k] || inner.Hi[k] > outer.Bounds[3 + k]) return false;
    return true;
}

Box Box_Of(const Bvh_Node &n) {
    return Box{{n.Bounds[0], n.Bounds[1], n.Bounds[2]}, {n.Bounds[3], n.Bounds[4], n.Bounds[5]}};
}

// Walks the tree checking its shape; returns the depth.
int Check(const Bvh_Tree &tree, const std::vector<Box> &boxes, const std::vector<uint8_t> &holds,
          uint32_t index, std::vector<int> *seen) {
    const Bvh_Node &node = tree.Nodes[index];
    if (node.Count > 0) {
        EXPECT_LE(node.Count, BVH_LEAF_SIZE);
        bool all = true;
        for (uint32_t i = node.First; i < node.First + node.Count; i++) {
            uint32_t item = tree.Order[i];
            (*seen)[item]++;
            EXPECT_TRUE(Contains(node, boxes[item])) << "leaf box misses item " << item;
            all = all && holds[item];
        }
        EXPECT_EQ(node.Holds_Hits, all ? 1 : 0);
        return 1;
    }
    EXPECT_LT(node.First + 1, tree.Nodes.size());
    for (uint32_t child : {node.First, node.First + 1}) {
        EXPECT_TRUE(Contains(node, Box_Of(tree.Nodes[child])));
        if (tree.Nodes[child].Holds_Hits == 0) {
            EXPECT_EQ(node.Holds_Hits, 0);
        }
    }
    return 1 + std::max(Check(tree, boxes, holds, node.First, seen),
                        Check(tree, boxes, holds, node.First + 1, seen));
}

void Expect_Valid(const Bvh_Tree &tree, const std::vector<Box> &boxes,
                  const std::vector<uint8_t> &holds) {
    ASSERT_EQ(tree.Order.size(), boxes.size());
    ASSERT_FALSE(tree.Nodes.empty());
    std::vector<int> seen(boxes.size(), 0);
    int depth = Check(tree, boxes, holds, 0, &seen);
    for (size_t i = 0; i < seen.size(); i++) ASSERT_EQ(seen[i], 1) << "item " << i;
    EXPECT_LT(depth, BVH_STACK_SIZE / 2);
    // no more nodes than two per leaf: at most about one per item
    EXPECT_LE(tree.Nodes.size(), 2 * boxes.size());
}

}  // namespace

TEST(Bvh, NodesAre56Bytes) { EXPECT_EQ(sizeof(Bvh_Node), 56u); }

TEST(Bvh, TreesAreValidForManyShapesOfInput) {
    struct Case {
        const char *name;
        std::vector<Box> boxes;
    } cases[] = {
        {"one", Random_Boxes(1, 1, 1)},
        {"four", Random_Boxes(4, 1, 1)},
        {"five", Random_Boxes(5, 1, 1)},
        {"scattered", Random_Boxes(1000, 100, 1)},
        {"overlapping", Random_Boxes(500, 1, 5)},
        {"all the same", std::vector<Box>(300, Box{{0, 0, 0}, {1, 1, 1}})},
        {"flat", [] {
             std::vector<Box> b = Random_Boxes(400, 10, 1);
             for (Box &x : b) x.Lo[1] = x.Hi[1] = 0.0;
             return b;
         }()},
        // sizes spread over many orders: the heuristic could make a deep tree
        {"nested", [] {
             std::vector<Box> b;
             for (int i = 0; i < 200; i++) {
                 double s = std::pow(0.8, i);
                 b.push_back(Box{{0, 0, 0}, {s, s, s}});
             }
             return b;
         }()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> holds(c.boxes.size(), 1);
        for (size_t i = 0; i < holds.size(); i += 7) holds[i] = 0;
        Expect_Valid(Build_Bvh(c.boxes, holds, 1), c.boxes, holds);
    }
}

// The split decisions do not depend on the threads: the same leaves.
TEST(Bvh, SameTreeOnOneThreadAndOnSeveral) {
    std::vector<Box> boxes = Random_Boxes(150000, 50, 0.3, 99);
    std::vector<uint8_t> holds(boxes.size(), 1);
    Bvh_Tree one = Build_Bvh(boxes, holds, 1), four = Build_Bvh(boxes, holds, 4);
    Expect_Valid(four, boxes, holds);
    EXPECT_EQ(one.Order, four.Order);
    EXPECT_EQ(one.Nodes.size(), four.Nodes.size());
}

// Both walks reach every item whose box the ray meets (in range), as a
// plain loop over the boxes finds them.
TEST(Bvh, WalksVisitEveryItemTheRayCanMeet) {
    std::vector<Box> boxes = Random_Boxes(2000, 20, 1.5, 5);
    std::vector<uint8_t> holds(boxes.size(), 1);
    for (size_t i = 0; i < holds.size(); i += 11) holds[i] = 0;
    Bvh_Tree tree = Build_Bvh(boxes, holds, 1);
    Random r{3};
    for (int i = 0; i < 300; i++) {
        Vector from{r.next(-30, 30), r.next(-30, 30), r.next(-30, 30)};
        Vector to{r.next(-10, 10), r.next(-10, 10), r.next(-10, 10)};
        Vector d = Subtract_Vector(to, from);
        double length = Vector_Length(d);
        d = Scale_Vector(d, 1.0 / length);
        if (i % 10 == 0) d = Vector{0, 0, 1};  // zero components
        Slab_Ray ray = Slab_Ray_Of(from, d);
        double far = length * 0.8;
        std::set<uint32_t> expected_all, expected_segment;
        for (uint32_t b = 0; b < boxes.size(); b++) {
            Bvh_Node leaf{};
            for (int k = 0; k < 3; k++) {
                leaf.Bounds[k] = boxes[b].Lo[k];
                leaf.Bounds[3 + k] = boxes[b].Hi[k];
            }
            double enter;
            if (Slab_Entry(leaf, ray, BOX_INFINITY, &enter)) expected_all.insert(b);
            if (Slab_Entry(leaf, ray, holds[b] ? far : BOX_INFINITY, &enter))
                expected_segment.insert(b);
        }
        std::set<uint32_t> nearest, segment;
        Walk_Nearest(
            tree, ray,
            [&](uint32_t first, uint32_t n) {
                for (uint32_t s = first; s < first + n; s++) nearest.insert(tree.Order[s]);
            },
            [] { return BOX_INFINITY; });
        Walk_Segment(tree, ray, far, [&](uint32_t first, uint32_t n) {
            for (uint32_t s = first; s < first + n; s++) segment.insert(tree.Order[s]);
        });
        // leaves hold up to four items: an item may come with its neighbours
        for (uint32_t b : expected_all) EXPECT_TRUE(nearest.count(b)) << "ray " << i << " item " << b;
        for (uint32_t b : expected_segment) EXPECT_TRUE(segment.count(b)) << "ray " << i;
    }
}

// With a limit, the nearest walk skips boxes starting strictly beyond it,
// and never one that starts before it or exactly at it.
TEST(Bvh, NearestWalkPrunesOnlyBoxesBeyondTheLimit) {
    std::vector<Box> boxes;
    for (int i = 0; i < 64; i++) boxes.push_back(Box{{-0.4, -0.4, i - 0.4}, {0.4, 0.4, i + 0.4}});
    std::vector<uint8_t> holds(boxes.size(), 1);
    holds[50] = 0;  // a gate only: never pruned by depth
    Bvh_Tree tree = Build_Bvh(boxes, holds, 1);
    Slab_Ray ray = Slab_Ray_Of(Vector{0, 0, -10}, Vector{0, 0, 1});
    std::set<uint32_t> seen;
    Walk_Nearest(
        tree, ray,
        [&](uint32_t first, uint32_t n) {
            for (uint32_t s = first; s < first + n; s++) seen.insert(tree.Order[s]);
        },
        [] { return 10.0 + 5.0 - 0.4; });  // box 5 starts exactly at the limit
    for (uint32_t b = 0; b <= 5; b++) EXPECT_TRUE(seen.count(b)) << b;
    EXPECT_TRUE(seen.count(50));
    EXPECT_FALSE(seen.count(40));
    EXPECT_FALSE(seen.count(63));
}
