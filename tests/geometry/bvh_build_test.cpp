// The build of the biggest trees (262,144 items or more): their items go on
// a grid when it suits them, and their leaves are bigger. Whatever the
// path, every box still holds what is below it, every item is in one leaf,
// the tree is the same on any number of threads, and it has far fewer
// nodes than items.
#include "geometry/bvh.h"
#include "geometry/bvh_walks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr size_t BIG = 300000;  // over the bound of the big trees

struct Random {
    uint32_t state;
    double next(double low, double high) {
        state = state * 1664525u + 1013904223u;
        return low + (high - low) * ((state >> 8) / 16777216.0);
    }
};

std::vector<Box> Scattered(size_t n, double spread, double size, uint32_t seed) {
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

struct Checked {
    size_t wrong = 0;         // children whose box misses an item, or whose gate is wrong
    size_t misplaced = 0;     // children that do not come after their parent
    std::vector<int> seen;    // leaves each item is in
};

// The union of the item boxes below node index, checking each child on the way.
Box Below(const Bvh_Tree &tree, const std::vector<Box> &boxes, const std::vector<uint8_t> &holds,
          uint32_t index, bool *all_hold, Checked *checked) {
    const Bvh_Node &node = tree.Nodes[index];
    Box whole = Empty_Box();
    *all_hold = true;
    for (int c = 0; c < 4; c++) {
        if (node.Lo[0][c] > node.Hi[0][c]) continue;  // unused
        Box below = Empty_Box();
        bool hold = true;
        if (node.Count[c] > 0) {
            for (uint32_t i = node.Child[c]; i < node.Child[c] + node.Count[c]; i++) {
                uint32_t item = tree.Order[i];
                checked->seen[item]++;
                below = Box_Union(below, boxes[item]);
                hold = hold && holds[item] != 0;
            }
        } else if (node.Child[c] <= index || node.Child[c] >= tree.Nodes.size()) {
            checked->misplaced++;
            continue;
        } else {
            below = Below(tree, boxes, holds, node.Child[c], &hold, checked);
        }
        for (int k = 0; k < 3; k++)
            if (below.Lo[k] < node.Lo[k][c] || below.Hi[k] > node.Hi[k][c]) {
                checked->wrong++;
                break;
            }
        if (((node.Gates >> c) & 1) != (hold ? 0 : 1)) checked->wrong++;
        whole = Box_Union(whole, below);
        *all_hold = *all_hold && hold;
    }
    return whole;
}

void Expect_Sound(const Bvh_Tree &tree, const std::vector<Box> &boxes,
                  const std::vector<uint8_t> &holds) {
    ASSERT_EQ(tree.Order.size(), boxes.size());
    ASSERT_FALSE(tree.Nodes.empty());
    Checked checked;
    checked.seen.assign(boxes.size(), 0);
    bool all;
    Below(tree, boxes, holds, 0, &all, &checked);
    EXPECT_EQ(checked.wrong, 0u);
    EXPECT_EQ(checked.misplaced, 0u);
    size_t not_once = 0;
    for (int s : checked.seen) not_once += s != 1;
    EXPECT_EQ(not_once, 0u) << "items not in exactly one leaf";
    // The nodes are what a big tree costs: at most one for four items.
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
    std::vector<Box> boxes = Scattered(BIG, 50, 0.3, 5);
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
    std::vector<Box> boxes = Scattered(BIG, 1, 1.0e-4, 9);
    boxes[BIG / 2] = Box{{-1.0e6, -1.0e6, -1.0e6}, {1.0e6, 1.0e6, 1.0e6}};
    std::vector<uint8_t> holds = Some_Only_Gate(BIG);
    Bvh_Tree tree = Build_Bvh(boxes, holds, 4);
    Expect_Sound(tree, boxes, holds);
    // Its boxes hold the tiny ones tightly: a child of the root that holds
    // none of the huge box stays within the spread of the tiny ones and the
    // pad (a step of a grid over the huge box would be 30 wide).
    const Bvh_Node &root = tree.Nodes[0];
    int tight = 0;
    for (int c = 0; c < 4; c++)
        if (root.Lo[0][c] <= root.Hi[0][c] &&
            root.Hi[0][c] - root.Lo[0][c] < 2.1 + 2.0 * tree.Pad + 1.0)
            tight++;
    EXPECT_GE(tight, 1);
}
