/*
 * Checks the depth-ordered queues of intersections and the fixed pool that supplies them. Tests
 * take a queue with pq_new, fill it with pq_add and drain it by pairing pq_get_highest with
 * pq_delete_highest, where the highest entry is the nearest hit. The pool is a global free list,
 * set up again by pq_init before each test.
 */
#include "geometry/intersection_queue.h"

#include <gtest/gtest.h>

#include <vector>

static Intersection hit(double depth) {
    Intersection i{};
    i.Depth = depth;
    return i;
}

static int free_queues() {
    int n = 0;
    for (Prioq *q = prioqs; q != nullptr; q = q->Next_Free) n++;
    return n;
}

class Queue : public ::testing::Test {
  protected:
    void SetUp() override { pq_init(); }
};

TEST_F(Queue, NewQueueIsEmpty) {
    Prioq *q = pq_new(128);
    EXPECT_EQ(pq_get_highest(q), nullptr);
    EXPECT_EQ(pq_is_empty(q), 1);
    pq_free(q);
}

TEST_F(Queue, NearestComesOutFirst) {
    Prioq *q = pq_new(128);
    for (double d : {5.0, 1.0, 3.0, 9.0, 0.5, 7.0}) {
        Intersection i = hit(d);
        pq_add(q, &i);
    }
    std::vector<double> seen;
    while (Intersection *h = pq_get_highest(q)) {
        seen.push_back(h->Depth);
        pq_delete_highest(q);
    }
    EXPECT_EQ(seen, (std::vector<double>{0.5, 1, 3, 5, 7, 9}));
    pq_free(q);
}

TEST_F(Queue, FullQueueOverwritesTheLastSlot) {
    Prioq *q = pq_new(128);
    for (int i = 0; i < 127; i++) {
        Intersection h = hit(1000.0 - i);
        pq_add(q, &h);
    }
    EXPECT_EQ(q->Count, 127);
    Intersection extra = hit(0.25);
    pq_add(q, &extra);
    EXPECT_EQ(q->Count, 127);
    // The heap's root is slot 1 and the parent of slot i is slot i / 2, so 127 entries fill slots
    // 1 to 127.
    for (unsigned i = 2; i <= q->Count; i++) EXPECT_LE(q->Slots[i / 2].Depth, q->Slots[i].Depth);
    EXPECT_EQ(pq_get_highest(q)->Depth, 0.25);
    pq_free(q);
}

TEST_F(Queue, EqualDepthsAreBothReturned) {
    Prioq *q = pq_new(128);
    Intersection a = hit(2.0), b = hit(2.0);
    a.Point.x = 1;
    b.Point.x = 2;
    pq_add(q, &a);
    pq_add(q, &b);
    double sum = 0;
    int count = 0;
    while (Intersection *h = pq_get_highest(q)) {
        sum += h->Point.x;
        count++;
        pq_delete_highest(q);
    }
    EXPECT_EQ(count, 2);
    // The marks 1 and 2 add up to 3 in either order; one hit returned twice would give 2 or 4.
    EXPECT_EQ(sum, 3);
    pq_free(q);
}

TEST_F(Queue, PoolIsLastFreedFirstReused) {
    EXPECT_EQ(free_queues(), PRIOQ_POOL_SIZE);
    Prioq *a = pq_new(128);
    Intersection h = hit(1);
    pq_add(a, &h);
    pq_free(a);
    Prioq *b = pq_new(128);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->Count, 0);
    pq_free(b);
    EXPECT_EQ(pq_new(129), nullptr);
    EXPECT_EQ(free_queues(), PRIOQ_POOL_SIZE);
}

TEST_F(Queue, TwentyFirstQueueEndsTheProgram) {
    // The loop runs in a child process, so its exit does not end the test run.
    EXPECT_EXIT(
        {
            for (int i = 0; i < PRIOQ_POOL_SIZE + 1; i++) pq_new(128);
        },
        ::testing::ExitedWithCode(1), "\nOut of prioqs");
}
