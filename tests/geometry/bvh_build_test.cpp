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
