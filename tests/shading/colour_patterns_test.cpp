// Colour patterns and colour maps. Noise-based expectations come from
// tests/data/noise_reference.py; the rest follow from the pattern rules.
#include <gtest/gtest.h>

#include <string>

#include "core/matrices.h"
#include "core/settings.h"
#include "core/text_output.h"
#include "shading/colour_patterns.h"
#include "shading/noise.h"

namespace {

// Checks how Compute_Colour looks a value up in a colour map and how Colour_At turns a point and a
// texture into a colour. The fixture gives each of its tests a new texture; the test fills in
// colours, tiles, a map or a transformation and calls Pattern_Colour, which sets the pattern code
// and evaluates one point over a starting colour. Debug output starts switched off, and messages
// are collected in a string for comparison. The Compute_Colour tests stand outside the fixture and
// pass hand-made maps.
class Pattern_Test : public ::testing::Test {
protected:
    // Runs once before the tests of this fixture; the expected bozo, spotted, agate and granite
    // values depend on initialised noise.
    static void SetUpTestSuite() { Initialize_Noise(); }

    void SetUp() override {
        texture = Get_Texture();
        saved_options = Options;
        // With the debug option on, patterns write a line for a point, so it stays off unless a
        // test asks for it.
        Options &= ~OPTION_DEBUG;
        Captured_Output = &output;
    }
    void TearDown() override {
        // The string is a member of the fixture and dies with it, so the global pointer has to be
        // dropped first.
        Captured_Output = nullptr;
        Options = saved_options;
    }

    // A pattern's colour added to a starting colour.
    Colour Pattern_Colour(int pattern, Vector point, Colour start = Colour{0, 0, 0, 0}) {
        // Only the pattern code changes from call to call; colours, map, turbulence and
        // transformation stay as the test last set them. The starting colour matters because some
        // patterns add to it while others overwrite it or leave it alone.
        texture->Colour_Pattern = static_cast<int16_t>(pattern);
        Colour c = start;
        Colour_At(&c, texture, &point);
        return c;
    }

    Texture *texture = nullptr;
    std::string output;
    unsigned saved_options = 0;
};

// EXPECT_DOUBLE_EQ allows a few units in the last place, which absorbs the rounding of sums such
// as 0.5 + 0.1.
void Expect_Colour(const Colour &c, double r, double g, double b, double a) {
    EXPECT_DOUBLE_EQ(c.Red, r);
    EXPECT_DOUBLE_EQ(c.Green, g);
    EXPECT_DOUBLE_EQ(c.Blue, b);
    EXPECT_DOUBLE_EQ(c.Alpha, a);
}

// The map only points at the entries, so the caller's array must outlive it. The count may be
// smaller than the array, which gives a map that ends early.
Colour_Map Make_Map(Colour_Map_Entry *entries, int count) {
    Colour_Map map{};
    map.Number_Of_Entries = static_cast<int16_t>(count);
    map.Entries = entries;
    return map;
}

const Colour Red{1, 0, 0, 0};
const Colour Blue{0, 0, 1, 0};

}  // namespace

TEST(Compute_Colour, BoundariesClampingAndMisses) {
    Colour_Map_Entry entries[] = {{0.0, 0.5, Red, Red}, {0.5, 1.0, Blue, Blue}};
    Colour_Map map = Make_Map(entries, 2);
    std::string output;
    Captured_Output = &output;

    Colour c;
    Compute_Colour(&c, &map, 0.5);  // a shared bound belongs to the earlier entry
    Expect_Colour(c, 1, 0, 0, 0);
    Compute_Colour(&c, &map, 1.7);  // clamped to 1
    Expect_Colour(c, 0, 0, 1, 0);
    Compute_Colour(&c, &map, -3.0);  // clamped to 0
    Expect_Colour(c, 1, 0, 0, 0);
    EXPECT_EQ(output, "");

    // Only the entry from 0 to 0.5 is in this map, so 0.7 matches nothing: the colour is set to
    // zero instead of keeping its 0.3, and a message is written.
    Colour_Map half = Make_Map(entries, 1);
    c = Colour{0.3, 0.3, 0.3, 0.3};
    Compute_Colour(&c, &half, 0.7);
    Expect_Colour(c, 0, 0, 0, 0);
    EXPECT_EQ(output, "No colour for value: 0.7\n");
    output.clear();
    Compute_Colour(&c, &half, 2.5);  // the message shows the clamped value
    EXPECT_EQ(output, "No colour for value: 1\n");
    // The string is local to this test, so the global pointer must not keep its address.
    Captured_Output = nullptr;
}

TEST(Compute_Colour, InterpolatesAllFourComponents) {
    Colour_Map_Entry entries[] = {{0.0, 1.0, Colour{1, 1, 1, 0}, Colour{1, 1, 1, 1}}};
    Colour_Map map = Make_Map(entries, 1);
    Colour c;
    Compute_Colour(&c, &map, 0.25);
    Expect_Colour(c, 1, 1, 1, 0.25);

    Colour_Map_Entry ramp[] = {{0.2, 0.6, Colour{0, 0.5, 1, 0.2}, Colour{1, 0.5, 0, 0.6}}};
    map = Make_Map(ramp, 1);
    // The fraction is (0.3 - 0.2) / (0.6 - 0.2) = 0.25, so alpha becomes 0.2 + 0.25 * 0.4 = 0.3.
    // The decimal bounds are not exact in binary, hence the tolerance.
    Compute_Colour(&c, &map, 0.3);  // f = 0.25
    EXPECT_NEAR(c.Red, 0.25, 1e-15);
    EXPECT_NEAR(c.Green, 0.5, 1e-15);
    EXPECT_NEAR(c.Blue, 0.75, 1e-15);
    EXPECT_NEAR(c.Alpha, 0.3, 1e-15);
}

TEST(Compute_Colour, ZeroWidthEntryGivesItsStartColour) {
    // Interpolating across an entry of no width would divide zero by zero, so its start colour is
    // expected and not Blue. The value 0.5 lies in both entries and the earlier one wins; 0.4 lies
    // only in the second.
    Colour_Map_Entry entries[] = {{0.5, 0.5, Colour{0.2, 0.4, 0.6, 0.8}, Blue},
                                  {0.0, 1.0, Red, Red}};
    Colour_Map map = Make_Map(entries, 2);
    Colour c;
    Compute_Colour(&c, &map, 0.5);
    Expect_Colour(c, 0.2, 0.4, 0.6, 0.8);
    Compute_Colour(&c, &map, 0.4);
    Expect_Colour(c, 1, 0, 0, 0);
}

TEST_F(Pattern_Test, NoPatternAndPlainColour) {
    // Code 0 clears the colour, so the starting 0.5 is lost; the unknown code further down leaves
    // the start untouched.
    Colour c = Pattern_Colour(0, Vector{1, 2, 3}, Colour{0.5, 0.5, 0.5, 0.5});
    Expect_Colour(c, 0, 0, 0, 0);

    Colour plain{0.1, 0.2, 0.3, 0.4};
    texture->Colour1.Plain = &plain;
    c = Pattern_Colour(1, Vector{1, 2, 3});
    Expect_Colour(c, 0.1, 0.2, 0.3, 0.4);
    c = Pattern_Colour(1, Vector{1, 2, 3}, Colour{0.5, 0.5, 0.5, 0.5});  // added
    Expect_Colour(c, 0.6, 0.7, 0.8, 0.9);

    c = Pattern_Colour(42, Vector{1, 2, 3}, Colour{0.5, 0.25, 0.125, 1});  // unknown code
    Expect_Colour(c, 0.5, 0.25, 0.125, 1);
}

TEST_F(Pattern_Test, CheckerTileRule) {
    Colour one{1, 0, 0, 0.5}, two{0, 1, 0, 0.25};
    texture->Colour1.Plain = &one;
    texture->Colour2.Plain = &two;
    struct Case {
        Vector point;
        bool first;
    };
    // The index is f(x) + f(z), where f drops the fraction and then takes one more away from a
    // value below zero; an odd index selects Colour1. This differs from rounding down at negative
    // whole numbers: f(-1) is -2, not -1. For x = -2 and z = -0.5 the sum is -3 + -1 = -4, even,
    // so Colour2 is expected.
    const Case cases[] = {
        {{0.5, 7, 0.5}, false},   // index 0
        {{1.5, 0, 0.5}, true},    // index 1
        {{-0.5, 0, 0.5}, true},   // f(-0.5) = -1
        {{-1.0, 0, 0}, false},    // f(-1) = -2
        {{-1.0, 0, 1.0}, true},   // -2 + 1
        {{-2.0, 5, -0.5}, false},  // -3 + -1
        {{-2.5, 5, -1.0}, true},  // -3 + -2
        {{-0.0, 0, 0.5}, false},  // -0 is not below 0
        {{-0.0, 0, -0.0}, false},
        {{0, -100, 0}, false},    // y takes no part
        {{0, 100.5, 0}, false},
        {{32767.5, 0, 0.5}, true},    // index wraps in 16 bits but keeps its parity
        {{65537.5, 0, -0.5}, false},  // 65537 - 1
        // Either side of 2^31, where the whole number no longer fits 32 bits.
        {{2147483646.5, 0, 0.5}, false},
        {{-2147483646.5, 0, 0.5}, true},  // f = -2^31 + 1
        {{2147483647.5, 0, 0.5}, true},
        {{2147483648.5, 0, 0.5}, false},
        {{-2147483647.5, 0, 0.5}, false},  // f = -2^31
        {{-2147483648.5, 0, 0.5}, true},   // f = -2^31 - 1
        {{4294967295.5, 0, 0.5}, true},        // 2^32 - 1
        {{4503599627370497.0, 0, 0.5}, true},  // 2^52 + 1
    };
    for (const Case &c : cases) {
        // A start of 9 would show up in the result if the checker added its colour instead of
        // replacing the old one.
        Colour result = Pattern_Colour(5, c.point, Colour{9, 9, 9, 9});  // overwritten
        const Colour &want = c.first ? one : two;
        EXPECT_EQ(result.Red, want.Red) << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_EQ(result.Green, want.Green);
        EXPECT_EQ(result.Alpha, want.Alpha);
    }

    texture->Colour2.Plain = nullptr;  // a missing colour is transparent black
    Expect_Colour(Pattern_Colour(5, Vector{0.5, 0, 0.5}, Colour{9, 9, 9, 9}), 0, 0, 0, 0);
}

TEST_F(Pattern_Test, CheckerTextureUsesTheTileChains) {
    Colour one{1, 0, 0, 0}, two{0, 0, 1, 0};
    Texture *first = Get_Texture();
    first->Colour_Pattern = 1;
    first->Colour1.Plain = &one;
    Texture *second = Get_Texture();
    second->Colour_Pattern = 1;
    second->Colour1.Plain = &two;
    // The second tile chain moves its own space: a checker of its own,
    // translated by one unit in x.
    Colour sub1{0.25, 0.25, 0.25, 0}, sub2{0.75, 0.75, 0.75, 0};
    Texture *nested = Get_Texture();
    nested->Colour_Pattern = 5;
    nested->Colour1.Plain = &sub1;
    nested->Colour2.Plain = &sub2;
    nested->Texture_Transformation = Get_Transformation();
    Vector shift{1, 0, 0};
    Get_Translation_Transformation(nested->Texture_Transformation, &shift);
    second->Next_Texture = nested;  // only the first layer gives the colour

    // Pattern 6 chooses a chain by the same parity: (1.5, 0, 0.5) has index 1 and takes
    // Colour1.Tiles, while (0.5, 0, 0.5) has index 0 and takes Colour2.Tiles.
    texture->Colour1.Tiles = first;
    texture->Colour2.Tiles = second;
    Expect_Colour(Pattern_Colour(6, Vector{1.5, 0, 0.5}), 1, 0, 0, 0);
    Expect_Colour(Pattern_Colour(6, Vector{0.5, 0, 0.5}), 0, 0, 1, 0);

    // The outer index is 2, even, so the second chain answers, and its own translation is undone
    // before its own parity is taken.
    texture->Colour2.Tiles = nested;  // (2.5, 0.5) -> the nested tile (1.5, 0.5): odd
    Expect_Colour(Pattern_Colour(6, Vector{2.5, 0, 0.5}), 0.25, 0.25, 0.25, 0);

    texture->Colour2.Tiles = nullptr;  // a missing chain leaves the colour as it was
    Expect_Colour(Pattern_Colour(6, Vector{0.5, 0, 0.5}, Colour{0.1, 0.2, 0.3, 0.4}), 0.1, 0.2,
                  0.3, 0.4);
}

TEST_F(Pattern_Test, TextureTransformationAndHugeCoordinates) {
    Colour one{1, 0, 0, 0}, two{0, 1, 0, 0};
    texture->Colour1.Plain = &one;
    texture->Colour2.Plain = &two;
    texture->Texture_Transformation = Get_Transformation();
    Vector shift{1, 0, 0};
    // The transformation leads from texture space to world space, so the lookup goes through its
    // inverse and subtracts the shift.
    Get_Translation_Transformation(texture->Texture_Transformation, &shift);

    // World (0.5, 0, 0.5) is texture (-0.5, 0, 0.5): index -1.
    Expect_Colour(Pattern_Colour(5, Vector{0.5, 0, 0.5}), 1, 0, 0, 0);
    // Beyond 1e17 the texture point is the origin itself, untransformed: index 0.
    Expect_Colour(Pattern_Colour(5, Vector{2e17, 0, 0.5}), 0, 1, 0, 0);
    // The checker ignores y, yet a huge y alone sends the whole point to the origin. Had x still
    // been moved to -0.5, the index would be -1 and the colour Colour1.
    Expect_Colour(Pattern_Colour(5, Vector{0.5, -2e17, 0.5}), 0, 1, 0, 0);
    // 1e17 itself is still transformed (1e17 - 1 rounds to 1e17, an even tile).
    Expect_Colour(Pattern_Colour(5, Vector{1e17, 0, 0.5}), 0, 1, 0, 0);
}

// Without a colour map the noise value picks one of the built-in colours. The first point also
// starts with alpha 0.5, which must come through unchanged.
TEST_F(Pattern_Test, BozoBuiltInBands) {
    // Noise at these lattice points: 0.1964 (white), 0.5791 (green),
    // 0.6338 (blue), 0.9752 (red).
    Expect_Colour(Pattern_Colour(2, Vector{2, 0, 0}, Colour{0, 0, 0, 0.5}), 1, 1, 1, 0.5);
    Expect_Colour(Pattern_Colour(2, Vector{7, 0, 0}), 0, 1, 0, 0);
    Expect_Colour(Pattern_Colour(2, Vector{1, 0, 0}), 0, 0, 1, 0);
    Expect_Colour(Pattern_Colour(2, Vector{0, 0, 0}), 1, 0, 0, 0);
}

TEST_F(Pattern_Test, BozoThroughAColourMap) {
    // The entry spans 0 to 1, so the noise value is itself the fraction, and each component is the
    // end colour's times n. The red start of 0.5 shows that the mapped colour is added.
    Colour_Map_Entry entries[] = {{0.0, 1.0, Colour{0, 0, 0, 0}, Colour{1, 0.5, 0.25, 1}}};
    Colour_Map map = Make_Map(entries, 1);
    texture->Colour_Map = &map;
    const double n = 0.6338292515449759;  // Noise(1, 0, 0)
    Colour c = Pattern_Colour(2, Vector{1, 0, 0}, Colour{0.5, 0, 0, 0});
    EXPECT_DOUBLE_EQ(c.Red, 0.5 + n);
    EXPECT_DOUBLE_EQ(c.Green, n * 0.5);
    EXPECT_DOUBLE_EQ(c.Blue, n * 0.25);
    EXPECT_DOUBLE_EQ(c.Alpha, n);
}

TEST_F(Pattern_Test, MarbleBuiltInColours) {
    // With no turbulence the value is Triangle_Wave(x).
    Expect_Colour(Pattern_Colour(3, Vector{0, 5, 5}), 0.9, 0.8, 0.8, 0);
    // Triangle_Wave doubles the offset within the first half of a unit, so 0.25 gives 0.5 and
    // 0.475 gives 0.95. It repeats every unit, which is why -1.75 gives the same colour as 0.25.
    Expect_Colour(Pattern_Colour(3, Vector{0.25, 0, 0}), 0.9, 0.4, 0.4, 0);
    Expect_Colour(Pattern_Colour(3, Vector{0.475, 0, 0}), 0, 0, 0, 0);  // 0.95: vein
    Expect_Colour(Pattern_Colour(3, Vector{-1.75, 0, 0}), 0.9, 0.4, 0.4, 0);
}

TEST_F(Pattern_Test, WoodRingsAroundTheOrigin) {
    // No turbulence: the value is Triangle_Wave of the distance from the origin.
    Expect_Colour(Pattern_Colour(4, Vector{0.1, 0, 0}), 0.666, 0.312, 0.2, 0);   // 0.2
    Expect_Colour(Pattern_Colour(4, Vector{0, 0.4, 0}), 0.4, 0.133, 0.066, 0);   // 0.8
    Expect_Colour(Pattern_Colour(4, Vector{0, 0, 2.4}), 0.4, 0.133, 0.066, 0);   // z counts
    Expect_Colour(Pattern_Colour(4, Vector{0.3, 0, 0.4}), 0.4, 0.133, 0.066, 0);  // 0.5: peak
    // The distance is the root of 0.5625 + 1, which is 1.25, and the wave turns that into 0.5.
    // Values 0.2 and 0.5 give the lighter wood, 0.8 and 1 the darker.
    Expect_Colour(Pattern_Colour(4, Vector{0, -0.75, 1.0}), 0.666, 0.312, 0.2, 0);  // 1.25: 0.5
}

TEST_F(Pattern_Test, SpottedAgateGranite) {
    const double n = 0.9594299949410163;  // Noise(0.3, 0.7, 0.1)
    // The noise value goes equally into red, green and blue, which makes a grey, and alpha stays
    // zero.
    Expect_Colour(Pattern_Colour(7, Vector{0.3, 0.7, 0.1}), n, n, n, 0);

    const double a = 0.42941207867017933;  // below 0.5
    Colour c = Pattern_Colour(8, Vector{0.3, 0.7, 0.1});
    // One value darkens the three components at different rates, blue ten times as much as red,
    // and leaves alpha alone.
    EXPECT_DOUBLE_EQ(c.Red, 1.0 - a / 10.0);
    EXPECT_DOUBLE_EQ(c.Green, 1.0 - a / 5.0);
    EXPECT_DOUBLE_EQ(c.Blue, 1.0 - a);
    EXPECT_EQ(c.Alpha, 0.0);

    const double g = 0.24945765781156926;
    Expect_Colour(Pattern_Colour(9, Vector{0.3, 0.7, 0.1}), g, g, g, 0);

    // The texture's turbulence plays no part in agate.
    texture->Turbulence = 3.0;
    c = Pattern_Colour(8, Vector{0.3, 0.7, 0.1});
    EXPECT_DOUBLE_EQ(c.Red, 1.0 - a / 10.0);
}

TEST_F(Pattern_Test, GradientValues) {
    // This map runs from 0 to 1 in all four components, so red and alpha read the gradient's value
    // back directly.
    Colour_Map_Entry entries[] = {{0.0, 1.0, Colour{0, 0, 0, 0}, Colour{1, 1, 1, 1}}};
    Colour_Map map = Make_Map(entries, 1);

    // Without a colour map nothing is added.
    texture->Texture_Gradient = Vector{0, 1, 0};
    Expect_Colour(Pattern_Colour(10, Vector{0, -2.25, 0}, Colour{0.1, 0.2, 0.3, 0.4}), 0.1, 0.2,
                  0.3, 0.4);

    texture->Colour_Map = &map;
    struct Case {
        Vector gradient, point;
        double value;
    };
    // The value is the sum of the absolute coordinates whose gradient component is nonzero,
    // reduced by fmod only when it is above 1. For gradient (1, 0, 1) and point (-0.125, 40, 3.25)
    // that is 0.125 + 3.25 = 3.375, so 0.375; the 40 is left out.
    const Case cases[] = {
        {{0, 1, 0}, {7, -2.25, 9}, 0.25},
        {{0, -3, 0}, {7, 2.25, 9}, 0.25},  // only whether a component is zero matters
        {{1, 1, 1}, {0.5, 0.5, 0.5}, 0.5},     // 1.5 -> fmod -> 0.5
        {{1, 1, 1}, {0.5, 0.25, 0.25}, 1.0},   // exactly 1 stays 1
        {{1, 0, 1}, {-0.125, 40, 3.25}, 0.375},
        {{0, 0, 0}, {0.3, 0.3, 0.3}, 0.0},
    };
    for (const Case &c : cases) {
        texture->Texture_Gradient = c.gradient;
        Colour result = Pattern_Colour(10, c.point);
        EXPECT_DOUBLE_EQ(result.Red, c.value) << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_DOUBLE_EQ(result.Alpha, c.value);
    }
}

TEST_F(Pattern_Test, DebugLines) {
    // TearDown restores Options, so the flag does not reach later tests.
    Options |= OPTION_DEBUG;
    Colour one{1, 0, 0, 0};
    texture->Colour1.Plain = &one;
    texture->Colour2.Plain = &one;
    Pattern_Colour(5, Vector{1.5, -2, 0.25});
    // Each line is compared whole, so its spacing and line end count as well as its numbers.
    EXPECT_EQ(output, "checker 1.5 -2 0.25\n");

    // Without the clear, the next comparison would still see the checker line.
    output.clear();
    Pattern_Colour(3, Vector{0.25, 0, 0});
    EXPECT_EQ(output, "marble 0.25 0 0 noise 0.5 \n");

    output.clear();
    Pattern_Colour(2, Vector{2, 0, 0});
    // The same lattice point as in the built-in bands test, here printed to six significant
    // digits.
    EXPECT_EQ(output, "bozo 2 0 0 noise 0.196445\n");

    output.clear();
    Pattern_Colour(4, Vector{0.1, 0, 0});
    EXPECT_EQ(output, "wood 0.1 0 0noise 0.2\n");
}
