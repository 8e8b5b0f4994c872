// Random boxes and the check of a tree's shape that the tests of the
// hierarchy's build share.
#ifndef TRACE_TESTS_BVH_CHECKS_H
#define TRACE_TESTS_BVH_CHECKS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "geometry/bvh.h"
#include "geometry/bvh_walks.h"

namespace bvh_checks {

struct Random {
    uint32_t state;
    double next(double low, double high) {
        state = state * 1664525u + 1013904223u;
        return low + (high - low) * ((state >> 8) / 16777216.0);
    }
};

inline std::vector<Box> Random_Boxes(size_t n, double spread, double size,
                                     uint32_t seed = 777) {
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

// Whether child c of a node holds the box.
inline bool Contains(const Bvh_Node &node, int c, const Box &inner) {
    for (int k = 0; k < 3; k++)
        if (inner.Lo[k] < node.Lo[k][c] || inner.Hi[k] > node.Hi[k][c]) return false;
    return true;
}

struct Shape_Of_Tree {
    int depth = 0;
    bool holds = true;  // every item below holds its hits
};

// Walks the tree from node index checking its shape: every child's box
// holds the boxes of the items below it (as doubles: the floats are
// rounded outward), leaves are small, gates are marked.
inline Shape_Of_Tree Check(const Bvh_Tree &tree, const std::vector<Box> &boxes,
                           const std::vector<uint8_t> &holds, uint32_t index,
                           uint32_t leaf_size, std::vector<int> *seen, std::vector<Box> *below) {
    const Bvh_Node &node = tree.Nodes[index];
    Shape_Of_Tree shape;
    int used = 0;
    for (int c = 0; c < BVH_WIDTH; c++) {
        if (node.Lo[0][c] > node.Hi[0][c]) {  // unused: inside out on every axis
            EXPECT_GT(node.Lo[1][c], node.Hi[1][c]);
            EXPECT_GT(node.Lo[2][c], node.Hi[2][c]);
            continue;
        }
        used++;
        std::vector<Box> items;
        bool all = true;
        int depth = 1;
        if (node.Count[c] > 0) {
            EXPECT_LE(node.Count[c], leaf_size);
            for (uint32_t i = node.Child[c]; i < node.Child[c] + node.Count[c]; i++) {
                uint32_t item = tree.Order[i];
                (*seen)[item]++;
                items.push_back(boxes[item]);
                all = all && holds[item];
            }
        } else {
            EXPECT_LT(node.Child[c], tree.Nodes.size());
            EXPECT_GT(node.Child[c], index);
            Shape_Of_Tree sub = Check(tree, boxes, holds, node.Child[c], leaf_size, seen, &items);
            all = sub.holds;
            depth += sub.depth;
        }
        for (const Box &b : items) EXPECT_TRUE(Contains(node, c, b)) << "child box misses an item";
        EXPECT_EQ((node.Gates >> c) & 1, all ? 0 : 1);
        shape.holds = shape.holds && all;
        shape.depth = std::max(shape.depth, depth);
        below->insert(below->end(), items.begin(), items.end());
    }
    EXPECT_GE(used, 1);
    return shape;
}

// leaf_size: the most items a leaf may hold (bigger in the biggest trees).
inline void Expect_Valid(const Bvh_Tree &tree, const std::vector<Box> &boxes,
                         const std::vector<uint8_t> &holds,
                         uint32_t leaf_size = BVH_LEAF_SIZE) {
    ASSERT_EQ(tree.Order.size(), boxes.size());
    ASSERT_FALSE(tree.Nodes.empty());
    std::vector<int> seen(boxes.size(), 0);
    std::vector<Box> all;
    Shape_Of_Tree shape = Check(tree, boxes, holds, 0, leaf_size, &seen, &all);
    for (size_t i = 0; i < seen.size(); i++) ASSERT_EQ(seen[i], 1) << "item " << i;
    // a walk holds at most seven children a level besides the one it opens
    EXPECT_LT(7 * shape.depth + 8, BVH_STACK_SIZE);
    // at most one node per item
    EXPECT_LE(tree.Nodes.size(), boxes.size());
}

}  // namespace bvh_checks

#endif
