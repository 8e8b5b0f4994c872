/*
 * Pins the seeded pseudo-random sequence against a model stepped beside it, and shows that seeding
 * ignores bits above the low 16.
 */
#include <gtest/gtest.h>

#include "core/generator.h"

TEST(Generator, FollowsTheLinearCongruentialSequence) {
    // state = state * 1103515245 + 12345 (mod 2^32), result (state >> 16) & 0x7FFF
    prng::srand(1);
    EXPECT_EQ(prng::rand(), 16838);
    prng::srand(0);
    EXPECT_EQ(prng::rand(), 0);  // state 12345
    // One value has already been drawn from seed 0, so the model starts one step in.
    uint32_t state = 12345;
    for (int i = 0; i < 1000; i++) {
        state = state * 1103515245u + 12345u;
        ASSERT_EQ(prng::rand(), static_cast<int>((state >> 16) & 0x7FFF));
    }
}

TEST(Generator, SeedIsSixteenBits) {
    prng::srand(0x10000 + 5);
    int a = prng::rand();
    prng::srand(5);
    EXPECT_EQ(prng::rand(), a);
}
