/*
 * Checks clipping, distance, addition and scaling of four-channel colours, comparing exactly
 * except where decimal fractions may round.
 */
#include "core/colour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Colour, ClipClampsEachComponentIndependently) {
    Colour c{1.5, -0.2, 0.5, 2.0};
    // Source and destination are the same object, so clipping has to work in place too.
    Clip_Colour(&c, &c);
    EXPECT_EQ(c.Red, 1.0);
    EXPECT_EQ(c.Green, 0.0);
    EXPECT_EQ(c.Blue, 0.5);
    EXPECT_EQ(c.Alpha, 1.0);
}

// Each channel on its own: above 1 gives 1, below 0 gives 0, and
// anything else, -0 and NaN among it, stays as it is.
TEST(Colour, ClipKeepsTheChannelsBetweenAsTheyAre) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double in, out;
    };
    // The neighbour of 1.0 and the subnormal 1e-310 would expose a tolerance or a flush to zero.
    const Case cases[] = {{1.0, 1.0},  {std::nextafter(1.0, 2.0), 1.0}, {inf, 1.0},
                          {0.0, 0.0},  {-1e-300, 0.0}, {-inf, 0.0},
                          {0.25, 0.25}, {1e-310, 1e-310}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.in);
        for (int channel = 0; channel < 4; channel++) {
            double in[4] = {0.5, 0.5, 0.5, 0.5};
            in[channel] = k.in;
            Colour c{in[0], in[1], in[2], in[3]}, r;
            Clip_Colour(&r, &c);
            const double out[4] = {r.Red, r.Green, r.Blue, r.Alpha};
            // The other channels must still hold 0.5, which catches a mix-up between channels.
            for (int i = 0; i < 4; i++) EXPECT_EQ(out[i], i == channel ? k.out : 0.5);
        }
    }
    Colour c{-0.0, nan, -0.0, nan};
    Clip_Colour(&c, &c);
    // -0.0 == 0.0 is true, so only the sign bit shows that the zero was not replaced.
    EXPECT_TRUE(std::signbit(c.Red) && c.Red == 0.0);
    EXPECT_TRUE(std::isnan(c.Green));
    EXPECT_TRUE(std::signbit(c.Blue) && c.Blue == 0.0);
    EXPECT_TRUE(std::isnan(c.Alpha));
}

TEST(Colour, DistanceIgnoresAlpha) {
    Colour a{1, 0, 0, 0}, b{0, 0, 1, 1};
    // Red and blue each differ by 1, giving 2 with no square root; counting alpha would give 3.
    EXPECT_EQ(Colour_Distance(&a, &b), 2.0);
}

TEST(Colour, AddAndScaleCarryAlpha) {
    Colour a{0.1, 0.2, 0.3, 0.4}, b{0.5, 0.5, 0.5, 0.5}, r;
    Add_Colour(&r, &a, &b);
    EXPECT_DOUBLE_EQ(r.Alpha, 0.9);
    Scale_Colour(&r, &r, 2.0);
    // (0.1 + 0.5) * 2 stays above 1: neither call clips.
    EXPECT_DOUBLE_EQ(r.Red, 1.2);
    EXPECT_DOUBLE_EQ(r.Alpha, 1.8);
}
