// The build of the biggest trees (262,144 items or more): their items go on
// a grid when it suits them, and their leaves are bigger. Whatever the
// path, every box still holds what is below it, every item is in one leaf,
// the tree is the same on any number of threads, and it has far fewer
// nodes than items.
#include "geometry/bvh.h"
#include "geometry/bvh_walks.h"
#include "bvh_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr size_t BIG = 300000;  // over the bound of the big trees

// The nodes are what a big tree costs: at most one for four items.
void Expect_Sound(const Bvh_Tree &tree, const std::vector<Box> &boxes,
                  const std::vector<uint8_t> &holds) {
    bvh_checks::Expect_Valid(tree, boxes, holds, 8);
    EXPECT_LE(tree.Nodes.size(), boxes.size() / 4);
}

std::vector<uint8_t> Some_Only_Gate(size_t n) {
    std::vector<uint8_t> holds(n, 1);
    for (size_t i = 3; i < n; i += 11) holds[i] = 0;
    return holds;
}

}  // namespace

// Many small boxes: they go on the grid, whose steps are rounded outward;
// the same tree on one thread and on four.
TEST(Big_Bvh, BoxesOnTheGridHoldTheirItems) {
    std::vector<Box> boxes = bvh_checks::Random_Boxes(BIG, 50, 0.3, 5);
    std::vector<uint8_t> holds = Some_Only_Gate(BIG);
    Bvh_Tree one = Build_Bvh(boxes, holds, 1), four = Build_Bvh(boxes, holds, 4);
    Expect_Sound(one, boxes, holds);
    Expect_Sound(four, boxes, holds);
    EXPECT_EQ(one.Order, four.Order);
    EXPECT_EQ(one.Nodes.size(), four.Nodes.size());
}

// Boxes around 0, where a step of the grid is wider than the pad of the
// nodes' boxes, their bounds on the steps and between them (wide enough
// for the grid): the rounding to steps must go outward.
TEST(Big_Bvh, BoundsOnAndBetweenStepsAreHeld) {
    std::vector<Box> boxes(BIG);
    const double step = 2000.0 / 65534.0;
    for (size_t i = 0; i < BIG; i++) {
        double x = -1000.0 + step * static_cast<double>(i % 65535);
        double z = -1000.0 + 0.37 * static_cast<double>(i / 65535);
        double size = step * (8.0 + 0.5 * static_cast<double>(i % 5));
        boxes[i] = Box{{x, 1.0 / 3.0, z}, {x + size, 1.0 / 3.0 + size, z + size}};
    }
    boxes[0].Hi[2] = 1000.0;
    std::vector<uint8_t> holds(BIG, 1);
    Expect_Sound(Build_Bvh(boxes, holds, 4), boxes, holds);
}

// One huge box among many tiny ones would blur them all on a grid over
// it: the build keeps floats, and its tree is as sound.
TEST(Big_Bvh, AHugeBoxAmongTinyOnesKeepsTheTreeSound) {
    std::vector<Box> boxes = bvh_checks::Random_Boxes(BIG, 1, 1.0e-4, 9);
    boxes[BIG / 2] = Box{{-1.0e6, -1.0e6, -1.0e6}, {1.0e6, 1.0e6, 1.0e6}};
    std::vector<uint8_t> holds = Some_Only_Gate(BIG);
    Bvh_Tree tree = Build_Bvh(boxes, holds, 4);
    Expect_Sound(tree, boxes, holds);
    // Its boxes hold the tiny ones tightly: a child of the root that holds
    // none of the huge box stays within the spread of the tiny ones and the
    // pad (a step of a grid over the huge box would be 30 wide).
    const Bvh_Node &root = tree.Nodes[0];
    int tight = 0;
    for (int c = 0; c < BVH_WIDTH; c++)
        if (root.Lo[0][c] <= root.Hi[0][c] &&
            root.Hi[0][c] - root.Lo[0][c] < 2.1 + 2.0 * tree.Pad + 1.0)
            tight++;
    EXPECT_GE(tight, 1);
}

// Clusters of four tiny boxes, two to a cell of a lattice far apart: the
// splits by bins stop at eight items or fewer, and a leaf of both
// clusters of a cell costs more than the two leaves of four, so no leaf of
// four or more items spans two clusters (two or three may stay together:
// the visit of a split is weighed as three items).
TEST(Big_Bvh, ALeafOfEightIsSplitWhereItsHalvesCostLess) {
    std::vector<Box> boxes(BIG);
    for (size_t i = 0; i < BIG; i++) {
        const size_t cell = i / 8, cluster = (i / 4) % 2, member = i % 4;
        double at[3] = {10.0 * static_cast<double>(cell % 100),
                        10.0 * static_cast<double>((cell / 100) % 100),
                        10.0 * static_cast<double>(cell / 10000)};
        at[0] += 5.0 * static_cast<double>(cluster);
        at[1] += 0.01 * static_cast<double>(member);
        boxes[i] = Box{{at[0], at[1], at[2]}, {at[0] + 0.1, at[1] + 0.1, at[2] + 0.1}};
    }
    std::vector<uint8_t> holds(BIG, 1);
    Bvh_Tree tree = Build_Bvh(boxes, holds, 4);
    Expect_Sound(tree, boxes, holds);
    int spanning = 0, leaves = 0;
    for (const Bvh_Node &node : tree.Nodes)
        for (int c = 0; c < BVH_WIDTH; c++) {
            if (node.Count[c] == 0) continue;
            leaves++;
            double lo = INFINITY, hi = -INFINITY;
            for (uint32_t i = node.Child[c]; i < node.Child[c] + node.Count[c]; i++) {
                lo = std::min(lo, boxes[tree.Order[i]].Lo[0]);
                hi = std::max(hi, boxes[tree.Order[i]].Hi[0]);
            }
            if (node.Count[c] >= 4 && hi - lo > 1.0) spanning++;
        }
    EXPECT_GT(leaves, 0);
    EXPECT_EQ(spanning, 0);
}

// The tree over a million objects weighs the visit of a split as less than
// a big union's: cells of three tiny boxes, two together and one 5 away,
// are split into their two clusters only when the visit weighs less than
// the three tests of the whole. A big union's tree keeps most cells whole;
// the top tree splits most of them (a few leaves of neighbours' items are
// made again where a wide node is full).
TEST(Big_Bvh, TheTopTreeSplitsWhatAUnionsKeepsTogether) {
    std::vector<Box> boxes(BIG);
    for (size_t i = 0; i < BIG; i++) {
        const size_t cell = i / 3, member = i % 3;
        double at[3] = {10.0 * static_cast<double>(cell % 100),
                        10.0 * static_cast<double>((cell / 100) % 100),
                        10.0 * static_cast<double>(cell / 10000)};
        if (member == 2) at[0] += 5.0;
        at[1] += 0.01 * static_cast<double>(member);
        boxes[i] = Box{{at[0], at[1], at[2]}, {at[0] + 0.1, at[1] + 0.1, at[2] + 0.1}};
    }
    std::vector<uint8_t> holds(BIG, 1);
    auto spanning_leaves = [&](float split_visit) {
        Bvh_Tree tree = Build_Bvh(
            BIG,
            [&](size_t i, Box *box) {
                *box = boxes[i];
                return true;
            },
            4, 0.0, nullptr, split_visit);
        Expect_Sound(tree, boxes, holds);
        int spanning = 0;
        for (const Bvh_Node &node : tree.Nodes)
            for (int c = 0; c < BVH_WIDTH; c++) {
                if (node.Count[c] < 2) continue;
                double lo = INFINITY, hi = -INFINITY;
                for (uint32_t i = node.Child[c]; i < node.Child[c] + node.Count[c]; i++) {
                    lo = std::min(lo, boxes[tree.Order[i]].Lo[0]);
                    hi = std::max(hi, boxes[tree.Order[i]].Hi[0]);
                }
                if (hi - lo > 1.0) spanning++;
            }
        return spanning;
    };
    const int cells = static_cast<int>(BIG / 3);
    EXPECT_LT(spanning_leaves(TOP_SPLIT_VISIT), cells / 2);
    EXPECT_GT(spanning_leaves(BIG_SPLIT_VISIT), cells / 2);
}
