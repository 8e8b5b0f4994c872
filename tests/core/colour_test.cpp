/*
 * Checks clamping, distance and arithmetic against small hand-computed values; clipping and
 * scaling write back into their own source.
 */
#include "core/colour.h"

#include <gtest/gtest.h>

TEST(Colour, ClipClampsEachComponentIndependently) {
    Colour c{1.5, -0.2, 0.5, 2.0};
    Clip_Colour(&c, &c);
    EXPECT_EQ(c.Red, 1.0);
    EXPECT_EQ(c.Green, 0.0);
    EXPECT_EQ(c.Blue, 0.5);
    EXPECT_EQ(c.Alpha, 1.0);
}

TEST(Colour, DistanceIgnoresAlpha) {
    Colour a{1, 0, 0, 0}, b{0, 0, 1, 1};
    // Red and blue each differ by 1; counting alpha too would give 3.
    EXPECT_EQ(Colour_Distance(&a, &b), 2.0);
}

TEST(Colour, AddAndScaleCarryAlpha) {
    Colour a{0.1, 0.2, 0.3, 0.4}, b{0.5, 0.5, 0.5, 0.5}, r;
    Add_Colour(&r, &a, &b);
    EXPECT_DOUBLE_EQ(r.Alpha, 0.9);
    Scale_Colour(&r, &r, 2.0);
    EXPECT_DOUBLE_EQ(r.Red, 1.2);
    EXPECT_DOUBLE_EQ(r.Alpha, 1.8);
}
