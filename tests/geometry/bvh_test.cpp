// The hierarchy: every item in exactly one leaf, every box holding what is
// below it, small leaves, a bounded depth, the same tree on any number of
// threads, and walks (geometry/bvh_walks) that visit every item a ray's box
// test lets through.
#include "geometry/bvh.h"
#include "geometry/bvh_walks.h"
#include "geometry/spheres.h"
#include "bvh_checks.h"
#include "geometry_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using geometry_test::Meets;
using namespace bvh_checks;

namespace {



}  // namespace

TEST(Bvh, NodesAre256Bytes) { EXPECT_EQ(sizeof(Bvh_Node), 256u); }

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

// The items of each leaf, by item number.
std::vector<std::vector<uint32_t>> Leaves(const Bvh_Tree &tree) {
    std::vector<std::vector<uint32_t>> leaves;
    for (const Bvh_Node &node : tree.Nodes)
        for (int c = 0; c < BVH_WIDTH; c++)
            if (node.Count[c] > 0 && node.Lo[0][c] <= node.Hi[0][c])
                leaves.emplace_back(tree.Order.begin() + node.Child[c],
                                    tree.Order.begin() + node.Child[c] + node.Count[c]);
    return leaves;
}

// A few items share a leaf only when their boxes are alike: a ball near
// small ones and two tiny lights far off (as in a height field under a
// mirror ball) each get a leaf of their own, so that a ray meeting the
// near ones does not test the far ones, while four boxes that overlap
// stay one leaf.
TEST(Bvh, FewItemsShareALeafOnlyWhenTheyAreAlike) {
    const std::vector<Box> scattered = {
        {{-0.1, 0, -0.1}, {0.1, 0.2, 0.1}},          // near, small
        {{-1.3, 0.9, 0.2}, {1.3, 3.5, 2.8}},         // the ball
        {{-61, 79, -61}, {-59, 81, -59}},            // a light far off
        {{69, 39, -31}, {71, 41, -29}},              // another
    };
    std::vector<uint8_t> holds(scattered.size(), 1);
    Bvh_Tree tree = Build_Bvh(scattered, holds, 1);
    Expect_Valid(tree, scattered, holds);
    for (const std::vector<uint32_t> &leaf : Leaves(tree))
        EXPECT_EQ(leaf.size(), 1u) << "items " << leaf[0] << " and " << leaf[1] << " share a leaf";

    const std::vector<Box> alike = {{{0, 0, 0}, {1, 1, 1}}, {{0.1, 0, 0}, {1.1, 1, 1}},
                                    {{0, 0.1, 0}, {1, 1.1, 1}}, {{0, 0, 0.1}, {1, 1, 1.1}}};
    Bvh_Tree one = Build_Bvh(alike, std::vector<uint8_t>(4, 1), 1);
    ASSERT_EQ(Leaves(one).size(), 1u);
    EXPECT_EQ(Leaves(one)[0].size(), 4u);
}

// A child of a few items that would be a wide node of its own holding no
// more than their leaves is one leaf of them, when that costs less: eight
// far pairs of small boxes, each pair split by the build (its boxes lie
// apart), give one node of eight leaves of two, not a node over eight
// nodes of two leaves.
TEST(Bvh, AFewItemsBelowAFullNodeAreOneLeaf) {
    std::vector<Box> boxes;
    for (int corner = 0; corner < 8; corner++)
        for (int i = 0; i < 2; i++) {
            Vector c{100.0 * (corner & 1) + i, 100.0 * ((corner >> 1) & 1), 100.0 * (corner >> 2)};
            boxes.push_back(
                Box{{c.x - 0.1, c.y - 0.1, c.z - 0.1}, {c.x + 0.1, c.y + 0.1, c.z + 0.1}});
        }
    std::vector<uint8_t> holds(boxes.size(), 1);
    Bvh_Tree tree = Build_Bvh(boxes, holds, 1);
    Expect_Valid(tree, boxes, holds);
    EXPECT_EQ(tree.Nodes.size(), 1u);
    for (const std::vector<uint32_t> &leaf : Leaves(tree)) {
        ASSERT_EQ(leaf.size(), 2u);
        EXPECT_EQ(leaf[0] / 2, leaf[1] / 2) << "a pair shares a leaf";
    }
}

// The split decisions do not depend on the threads: the same leaves. More
// items than 16 bits number, some whose boxes only gate.
TEST(Bvh, SameTreeOnOneThreadAndOnSeveral) {
    std::vector<Box> boxes = Random_Boxes(150000, 50, 0.3, 99);
    std::vector<uint8_t> holds(boxes.size(), 1);
    for (size_t i = 65000; i < holds.size(); i += 3) holds[i] = 0;
    Bvh_Tree one = Build_Bvh(boxes, holds, 1), four = Build_Bvh(boxes, holds, 4);
    Expect_Valid(one, boxes, holds);
    Expect_Valid(four, boxes, holds);
    EXPECT_EQ(one.Order, four.Order);
    EXPECT_EQ(one.Nodes.size(), four.Nodes.size());
}

// Both walks reach every item whose box the ray meets (in range), as an
// exact test of the boxes finds them: from starts within the floats' reach
// and far beyond it (the doubles' walk), along axes and across them, and
// from starts on the faces of boxes.
TEST(Bvh, WalksVisitEveryItemTheRayCanMeet) {
    std::vector<Box> boxes = Random_Boxes(2000, 20, 1.5, 5);
    std::vector<uint8_t> holds(boxes.size(), 1);
    for (size_t i = 0; i < holds.size(); i += 11) holds[i] = 0;
    Bvh_Tree tree = Build_Bvh(boxes, holds, 1);
    Random r{3};
    int in_floats = 0, in_doubles = 0;
    for (int i = 0; i < 600; i++) {
        double spread = i % 3 == 2 ? 1.0e5 : 30;  // a third beyond the floats' reach
        Vector from{r.next(-spread, spread), r.next(-spread, spread), r.next(-spread, spread)};
        if (i % 7 == 0) from.x = boxes[i].Lo[0];  // on a face
        if (i % 7 == 1) from = Vector{boxes[i].Hi[0], boxes[i].Lo[1], boxes[i].Hi[2]};
        Vector to{r.next(-10, 10), r.next(-10, 10), r.next(-10, 10)};
        Vector d = Subtract_Vector(to, from);
        double length = Vector_Length(d);
        d = Scale_Vector(d, 1.0 / length);
        if (i % 10 == 0) d = Vector{0, 0, 1};  // zero components
        if (i % 10 == 5) d = Vector{-1, 0, 0};
        (Within_Reach(tree, from) ? in_floats : in_doubles)++;
        double far = i % 10 == 0 || i % 10 == 5 ? 30.0 : length * 0.8;
        std::set<uint32_t> expected_all, expected_segment;
        for (uint32_t b = 0; b < boxes.size(); b++) {
            if (Meets(boxes[b], from, d, BOX_INFINITY)) expected_all.insert(b);
            if (Meets(boxes[b], from, d, holds[b] ? far : BOX_INFINITY)) expected_segment.insert(b);
        }
        std::set<uint32_t> nearest, segment;
        Walk_Nearest(
            tree, from, d,
            [&](uint32_t first, uint32_t n) {
                for (uint32_t s = first; s < first + n; s++) nearest.insert(tree.Order[s]);
            },
            [] { return BOX_INFINITY; });
        Walk_Segment(tree, from, d, far, [&](uint32_t first, uint32_t n) {
            for (uint32_t s = first; s < first + n; s++) segment.insert(tree.Order[s]);
            return false;
        });
        // leaves hold up to four items: an item may come with its neighbours
        for (uint32_t b : expected_all) EXPECT_TRUE(nearest.count(b)) << "ray " << i << " item " << b;
        for (uint32_t b : expected_segment) EXPECT_TRUE(segment.count(b)) << "ray " << i;
    }
    EXPECT_GT(in_floats, 300);
    EXPECT_GT(in_doubles, 150);
}

// The segment walk stops when told: one leaf seen.
TEST(Bvh, SegmentWalkStopsWhenTold) {
    std::vector<Box> boxes;
    for (int i = 0; i < 64; i++) boxes.push_back(Box{{-0.4, -0.4, i - 0.4}, {0.4, 0.4, i + 0.4}});
    std::vector<uint8_t> holds(boxes.size(), 1);
    Bvh_Tree tree = Build_Bvh(boxes, holds, 1);
    std::vector<uint32_t> seen;
    Walk_Segment(tree, Vector{0, 0, -10}, Vector{0, 0, 1}, 100.0, [&](uint32_t first, uint32_t n) {
        for (uint32_t s = first; s < first + n; s++) seen.push_back(tree.Order[s]);
        return true;
    });
    ASSERT_FALSE(seen.empty());
    EXPECT_LE(seen.size(), static_cast<size_t>(BVH_LEAF_SIZE));
}

// The segment walk takes a node's children in their order, not by depth:
// over eight boxes in a row, one leaf each below the root, it meets the
// leaves in the root's order from either end of the row.
TEST(Bvh, SegmentWalkTakesChildrenInTheirOrder) {
    std::vector<Box> boxes;
    for (int i = 0; i < 8; i++)
        boxes.push_back(Box{{-0.4, -0.4, 10.0 * i - 0.4}, {0.4, 0.4, 10.0 * i + 0.4}});
    std::vector<uint8_t> holds(boxes.size(), 1);
    Bvh_Tree tree = Build_Bvh(boxes, holds, 1);
    ASSERT_EQ(tree.Nodes.size(), 1u);
    std::vector<uint32_t> in_order;
    for (int c = 0; c < BVH_WIDTH; c++)
        if (tree.Nodes[0].Count[c] > 0) in_order.push_back(tree.Nodes[0].Child[c]);
    ASSERT_EQ(in_order.size(), 8u);
    for (double from : {-10.0, 80.0}) {
        std::vector<uint32_t> seen;
        Walk_Segment(tree, Vector{0, 0, from}, Vector{0, 0, from < 0 ? 1.0 : -1.0}, 100.0,
                     [&](uint32_t first, uint32_t) {
                         seen.push_back(first);
                         return false;
                     });
        EXPECT_EQ(seen, in_order) << "from " << from;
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
    std::set<uint32_t> seen;
    Walk_Nearest(
        tree, Vector{0, 0, -10}, Vector{0, 0, 1},
        [&](uint32_t first, uint32_t n) {
            for (uint32_t s = first; s < first + n; s++) seen.insert(tree.Order[s]);
        },
        [] { return 10.0 + 5.0 - 0.4; });  // box 5 starts exactly at the limit
    for (uint32_t b = 0; b <= 5; b++) EXPECT_TRUE(seen.count(b)) << b;
    EXPECT_TRUE(seen.count(50));
    EXPECT_FALSE(seen.count(40));
    EXPECT_FALSE(seen.count(63));

    // A limit that a leaf lowers prunes from then on: the first hit, in
    // the nearest leaf, at the depth of box 2.
    seen.clear();
    double limit = BOX_INFINITY;
    Walk_Nearest(
        tree, Vector{0, 0, -10}, Vector{0, 0, 1},
        [&](uint32_t first, uint32_t n) {
            for (uint32_t s = first; s < first + n; s++) seen.insert(tree.Order[s]);
            limit = 10.0 + 2.0;
        },
        [&] { return limit; });
    EXPECT_TRUE(seen.count(0));
    EXPECT_TRUE(seen.count(50));
    // (50 may bring the others of its leaf)
    for (uint32_t b = 8; b < 64; b++) {
        if (b >= 46 && b <= 54) continue;
        EXPECT_FALSE(seen.count(b)) << b;
    }
}

// A sphere's test takes the direction as unit: on a ray a little longer,
// a small far sphere is hit by rays that pass well outside it, at points
// outside its box. Both walks still reach every sphere the test hits, and
// the nearest walk, pruning by the hits it finds, ends at the hit the test
// of every sphere in turn finds.
TEST(Bvh, WalksReachWhatASphereTestHitsOnRaysNotQuiteUnit) {
    // Leaves of four spheres each, tight around them, far apart.
    Random r{11};
    std::vector<Vector> clusters;
    std::vector<Sphere_Terms> spheres;
    std::vector<Box> boxes;
    for (int i = 0; i < 1500; i++) {
        Vector centre{r.next(-150, 150), r.next(-150, 150), r.next(-150, 150)};
        clusters.push_back(centre);
        for (int j = 0; j < 4; j++) {
            Vector c{centre.x + r.next(-0.01, 0.01), centre.y, centre.z + r.next(-0.01, 0.01)};
            double radius = r.next(0.035, 0.06);
            spheres.push_back(Sphere_Terms{c, radius * radius, {}, 0.0, 0});
            boxes.push_back(Box{{c.x - radius, c.y - radius, c.z - radius},
                                {c.x + radius, c.y + radius, c.z + radius}});
        }
    }
    std::vector<uint8_t> holds(boxes.size(), 1);
    Bvh_Tree tree = Build_Bvh(boxes, holds, 1);
    // The depths the test gives, or none.
    auto hits = [&](const Ray &ray, uint32_t s, double *nearer, double *farther) {
        double t_closest, half_chord2;
        return Sphere_Chord<false>(&ray, &spheres[s], &t_closest, &half_chord2) &&
               Sphere_Depths(t_closest, half_chord2, farther, nearer);
    };
    int tested = 0, outside = 0;
    for (double excess : {1.0e-9, 1.0e-7, 1.0e-5, 0.9e-3}) {
        for (int i = 0; i < 150; i++) {
            Ray ray{};
            // Aimed past a cluster, by up to about the growth of its spheres.
            ray.Initial = Vector{r.next(-20, 20), r.next(-20, 20), r.next(-20, 20)};
            const Vector &aim = clusters[static_cast<size_t>(r.next(0, 1499.99))];
            double off = std::min(1.0, std::sqrt(excess) * 300.0);
            Vector d = Subtract_Vector(
                Vector{aim.x + r.next(-off, off), aim.y + r.next(-off, off), aim.z}, ray.Initial);
            ray.Direction = Scale_Vector(d, std::sqrt(1.0 + excess) / Vector_Length(d));
            ASSERT_TRUE(Walkable(tree, &ray));
            std::set<uint32_t> expected;
            double nearest = BOX_INFINITY;
            for (uint32_t s = 0; s < spheres.size(); s++) {
                double nearer, farther;
                if (!hits(ray, s, &nearer, &farther)) continue;
                expected.insert(s);
                nearest = std::min(nearest, nearer);
                if (!Meets(boxes[s], ray.Initial, ray.Direction, BOX_INFINITY)) outside++;
            }
            std::set<uint32_t> all, segment;
            double found = BOX_INFINITY;
            Walk_Nearest(
                tree, ray.Initial, ray.Direction,
                [&](uint32_t first, uint32_t n) {
                    for (uint32_t slot = first; slot < first + n; slot++) {
                        double nearer, farther;
                        if (hits(ray, tree.Order[slot], &nearer, &farther))
                            found = std::min(found, nearer);
                    }
                },
                [&] { return found; });
            Walk_Nearest(
                tree, ray.Initial, ray.Direction,
                [&](uint32_t first, uint32_t n) {
                    for (uint32_t slot = first; slot < first + n; slot++)
                        all.insert(tree.Order[slot]);
                },
                [] { return BOX_INFINITY; });
            Walk_Segment(tree, ray.Initial, ray.Direction, 1.0e4, [&](uint32_t first, uint32_t n) {
                for (uint32_t slot = first; slot < first + n; slot++)
                    segment.insert(tree.Order[slot]);
                return false;
            });
            EXPECT_EQ(found, nearest) << "excess " << excess << " ray " << i;
            for (uint32_t s : expected) {
                EXPECT_TRUE(all.count(s)) << "excess " << excess << " ray " << i << " sphere " << s;
                EXPECT_TRUE(segment.count(s)) << "excess " << excess << " ray " << i;
            }
            tested += static_cast<int>(expected.size());
        }
    }
    EXPECT_GT(tested, 300);
    EXPECT_GT(outside, 150);  // hits that lie outside their sphere's box
}

// A box is pruned only when it starts beyond the nearest hit by more than
// the rounding of that hit's depth (a ten-thousandth of it): a group of
// boxes apart from the near ones, starting exactly at the limit or a
// twenty-thousandth beyond it, is still walked; one a five-thousandth
// beyond is not.
TEST(Bvh, NearestWalkKeepsAFarGroupWithinTheMarginOfTheLimit) {
    const double limit = 110.0;  // from z = -10, the depth of z = 100
    struct Case {
        double start;  // the far box's nearest face
        bool walked;
    } cases[] = {{100.0, true}, {limit * (1 + 0.5e-4) - 10, true}, {limit * (1 + 2e-4) - 10, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        std::vector<Box> boxes;
        for (int i = 0; i < 16; i++) boxes.push_back(Box{{-0.4, -0.4, i - 0.4}, {0.4, 0.4, i + 0.4}});
        boxes.push_back(Box{{-0.4, -0.4, c.start}, {0.4, 0.4, c.start + 1}});
        std::vector<uint8_t> holds(boxes.size(), 1);
        Bvh_Tree tree = Build_Bvh(boxes, holds, 1);
        std::set<uint32_t> seen;
        Walk_Nearest(
            tree, Vector{0, 0, -10}, Vector{0, 0, 1},
            [&](uint32_t first, uint32_t n) {
                for (uint32_t s = first; s < first + n; s++) seen.insert(tree.Order[s]);
            },
            [&] { return limit; });
        EXPECT_EQ(seen.count(16), c.walked ? 1u : 0u);
        for (uint32_t b = 0; b < 16; b++) EXPECT_TRUE(seen.count(b)) << b;
    }
}

// The eight lanes of AVX2 and the two halves of four do the same
// arithmetic: every walk visits the same leaves in the same order either
// way, on unit rays and on rays a little longer (their boxes grown),
// pruning and stopping alike, so the counters of a render do not depend on
// the processor.
TEST(Bvh, WalksAreTheSameInEveryKindOfLanes) {
    if (!Avx2_Walks_Usable()) GTEST_SKIP() << "no AVX2 here";
    std::vector<Box> boxes = Random_Boxes(3000, 20, 0.8, 21);
    std::vector<uint8_t> holds(boxes.size(), 1);
    for (size_t i = 0; i < holds.size(); i += 13) holds[i] = 0;
    Bvh_Tree tree = Build_Bvh(boxes, holds, 1);
    Random r{8};
    // The leaves of each walk in turn, as (first slot, count) pairs.
    auto walks = [&](const Vector &from, const Vector &d, double far) {
        std::vector<uint32_t> seen;
        double limit = BOX_INFINITY;
        Walk_Nearest(
            tree, from, d,
            [&](uint32_t first, uint32_t n) {
                seen.insert(seen.end(), {first, n});
                // a limit that tightens as leaves are met, as hits would
                limit = std::min(limit, 0.5 * Vector_Length(Subtract_Vector(
                                                  Vector{boxes[tree.Order[first]].Lo[0], 0, 0},
                                                  Vector{from.x, 0, 0})) + 1.0);
            },
            [&] { return limit; });
        seen.push_back(UINT32_MAX);
        int left = 5;
        Walk_Segment(tree, from, d, far, [&](uint32_t first, uint32_t n) {
            seen.insert(seen.end(), {first, n});
            return --left == 0;
        });
        seen.push_back(UINT32_MAX);
        Walk_All(tree, from, d,
                 [&](uint32_t first, uint32_t n) { seen.insert(seen.end(), {first, n}); });
        return seen;
    };
    int leaves = 0;
    for (int i = 0; i < 400; i++) {
        Vector from{r.next(-30, 30), r.next(-30, 30), r.next(-30, 30)};
        Vector to{r.next(-10, 10), r.next(-10, 10), r.next(-10, 10)};
        Vector d = Subtract_Vector(to, from);
        double length = Vector_Length(d);
        double excess = i % 4 == 0 ? 0.0 : i % 4 == 1 ? 1.0e-9 : i % 4 == 2 ? 1.0e-6 : 0.9e-3;
        d = Scale_Vector(d, std::sqrt(1.0 + excess) / length);
        if (i % 17 == 0) d = Vector{0, 1, 0};
        if (i % 5 == 0) {
            // Along y from the high x face of a child's box (its last),
            // inside its other slabs: the ray enters and leaves it at depth
            // 0, a tie.
            const Bvh_Node &node = tree.Nodes[i % tree.Nodes.size()];
            int c = BVH_WIDTH - 1;
            while (node.Lo[0][c] > node.Hi[0][c]) c--;
            from = Vector{node.Hi[0][c], 0.5 * (node.Lo[1][c] + node.Hi[1][c]),
                          0.5 * (node.Lo[2][c] + node.Hi[2][c])};
            d = Vector{0, 1, 0};
        }
        Walks_Use_Avx2 = true;
        std::vector<uint32_t> eight = walks(from, d, length);
        Walks_Use_Avx2 = false;
        std::vector<uint32_t> halves = walks(from, d, length);
        Walks_Use_Avx2 = true;
        EXPECT_EQ(eight, halves) << "ray " << i;
        leaves += static_cast<int>(eight.size());
    }
    EXPECT_GT(leaves, 4000);
}

// A node's children met, nearest first, equal depths in the children's
// order, whatever their number.
TEST(Bvh, ChildrenAreOrderedNearestFirst) {
    struct Case {
        unsigned bits;
        float enter[BVH_WIDTH];
        std::vector<int> order;
    } cases[] = {
        {0x00, {}, {}},
        {0x10, {0, 0, 0, 0, 3}, {4}},
        {0x05, {2, 0, 1}, {2, 0}},
        {0x05, {1, 0, 2}, {0, 2}},
        {0x41, {1.5f, 0, 0, 0, 0, 0, 1.5f}, {0, 6}},
        {0x0B, {3, 1, 0, 2}, {1, 3, 0}},
        {0xFF, {7, 6, 5, 5, 3, 2, 1, 0}, {7, 6, 5, 4, 2, 3, 1, 0}},
    };
    for (const Case &c : cases) {
        int order[BVH_WIDTH];
        int n = bvh_wide::Nearest_First(c.bits, c.enter, order);
        EXPECT_EQ(std::vector<int>(order, order + n), c.order) << "bits " << c.bits;
    }
}

// The primary rays' walk through the nodes less the eye visits the leaves
// of the plain walk in their order, in either kind of lanes, and only rays
// from that start whose boxes need no growth take it.
TEST(Bvh, WalkFromTheEyesNodesIsThePlainWalk) {
    std::vector<Box> boxes = Random_Boxes(3000, 20, 0.8, 33);
    std::vector<uint8_t> holds(boxes.size(), 1);
    for (size_t i = 0; i < holds.size(); i += 13) holds[i] = 0;
    Bvh_Tree tree = Build_Bvh(boxes, holds, 1);
    Random r{12};
    // The leaves met, as (first slot, count) pairs, with a limit that
    // tightens as leaves are met, as hits would.
    auto leaves = [&](auto &&walk, const Vector &from) {
        std::vector<uint32_t> seen;
        double limit = BOX_INFINITY;
        walk(
            [&](uint32_t first, uint32_t n) {
                seen.insert(seen.end(), {first, n});
                limit = std::min(limit,
                                 std::fabs(boxes[tree.Order[first]].Lo[2] - from.z) + 0.5);
            },
            [&] { return limit; });
        return seen;
    };
    // Outside the boxes, among them, and on the faces of one.
    const Vector eyes[] = {
        {0.3, 1.7, -40.0}, {0.0, 0.0, 0.0}, {boxes[5].Lo[0], boxes[5].Lo[1], -9.0}};
    int taken = 0;
    for (const Vector &eye : eyes) {
        const Eye_Nodes from_eye = Nodes_From(tree, eye, tree.Nodes.size());
        ASSERT_EQ(from_eye.Nodes.size(), tree.Nodes.size());
        // The same nodes with every box moved out of sight: a walk that
        // goes through them meets nothing.
        Eye_Nodes moved = from_eye;
        for (Bvh_Node &node : moved.Nodes)
            for (int c = 0; c < BVH_WIDTH; c++) node.Lo[0][c] = node.Hi[0][c] = 1.0e30f;
        for (int i = 0; i < 300; i++) {
            Vector to{r.next(-10, 10), r.next(-10, 10), r.next(-10, 10)};
            Vector d = Subtract_Vector(to, eye);
            d = Scale_Vector(d, 1.0 / Vector_Length(d));
            if (i % 50 == 0) d = Vector{0, 0, 1};  // zero components
            if (i % 50 == 1) d = Vector{0, -1, 0};
            // The plain walk, and the walk through nodes (or the plain walk
            // where it does not take them) from start along direction.
            auto plain = [&](const Vector &start, const Vector &direction) {
                return leaves([&](auto &&leaf, auto &&limit) {
                    Walk_Nearest(tree, start, direction, leaf, limit);
                }, start);
            };
            auto through = [&](const Eye_Nodes &nodes, const Vector &start,
                               const Vector &direction) {
                return leaves([&](auto &&leaf, auto &&limit) {
                    Walk_Nearest(tree, nodes, start, direction, leaf, limit);
                }, start);
            };
            for (bool avx2 : {true, false}) {
                if (avx2 && !Avx2_Walks_Usable()) continue;
                Walks_Use_Avx2 = avx2;
                const std::vector<uint32_t> expected = plain(eye, d);
                EXPECT_EQ(through(from_eye, eye, d), expected) << "ray " << i;
                EXPECT_TRUE(through(moved, eye, d).empty()) << "ray " << i;
                taken += !expected.empty();
            }
            Walks_Use_Avx2 = Avx2_Walks_Usable();
            // From elsewhere, or a little longer than unit: the plain walk.
            const Vector beside{eye.x, eye.y + 1.0e-9, eye.z};
            EXPECT_EQ(through(moved, beside, d), plain(beside, d)) << "ray " << i;
            const Vector longer = Scale_Vector(d, std::sqrt(1.0 + 1.0e-5));
            EXPECT_EQ(through(moved, eye, longer), plain(eye, longer)) << "ray " << i;
        }
    }
    EXPECT_GT(taken, 300);
    // A start beyond the floats' reach, or a tree of more nodes than the
    // limit, gets no copy.
    EXPECT_TRUE(Nodes_From(tree, Vector{1.0e7, 0, 0}, tree.Nodes.size()).Nodes.empty());
    EXPECT_TRUE(Nodes_From(tree, Vector{0, 0, 0}, tree.Nodes.size() - 1).Nodes.empty());
}
