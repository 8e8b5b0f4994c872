// Adaptive anti-aliasing as seen from outside: which pixels are
// supersampled (the progress lines and the statistics count them), the
// extra line above the first one, the threshold, and the colours written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli.h"

namespace {

Trace_Run render(const std::string &scene, std::vector<std::string> args) {
    Trace_Setup setup;
    setup.files["scene.dat"] = scene;
    args.insert(args.begin(), "-iscene.dat");
    return Run_Trace(args, setup);
}

// The progress lines of lines first .. last - 1, each with its count.
std::string progress(int first, const std::vector<int> &counts) {
    std::string s;
    for (size_t i = 0; i < counts.size(); i++) {
        char line[64];
        std::snprintf(line, sizeof line, "Line %3d supersampled %d times\n",
                      first + static_cast<int>(i), counts[i]);
        s += line;
    }
    return s;
}

std::string supersampled(int count) {
    char text[80];
    std::snprintf(text, sizeof text, "# Pixels supersampled: %10d\n", count);
    return text;
}

int red_at(const std::string &tga, int width, int x, int y) {
    size_t at = 18 + (static_cast<size_t>(y) * width + x) * 3 + 2;
    return at < tga.size() ? static_cast<unsigned char>(tga[at]) : -1;
}

// At Quality 0 a surface shows its plain colour. With the default camera
// a 5-pixel-wide picture has its pixel columns at x = -0.5, -0.3, -0.1,
// 0.1, 0.3 of Right, so an edge at x = 0 falls halfway between columns 2
// and 3, and no jittered sample (at most half a pixel off) crosses it.
std::string right_half(const std::string &colour) {
    return "OBJECT TRIANGLE <0 -1000 10> <0 1000 10> <1000 0 10> END_TRIANGLE COLOUR " + colour +
           " END_OBJECT\n";
}

// In a 5-line picture the lines are at y = 0.3, 0.1, -0.1, -0.3, -0.5 of
// Up: an edge at y = 0 lies halfway between lines 1 and 2.
std::string lower_half(const std::string &colour) {
    return "OBJECT TRIANGLE <-1000 0 10> <1000 0 10> <0 -1000 10> END_TRIANGLE COLOUR " + colour +
           " END_OBJECT\n";
}
const std::string LOWER_HALF = lower_half("RED 1");

}  // namespace

TEST(Antialiasing, AFlatPictureSupersamplesNothing) {
    Trace_Run r = render("FOG COLOUR RED 0.5 GREEN 0.2 10 END_FOG\n",
                         {"+w4", "+h3", "+a", "+v"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Rendering...\n" + progress(-1, {0, 0, 0, 0})), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(supersampled(0)), std::string::npos);
    EXPECT_NE(r.out.find("# Pixels:          16"), std::string::npos);  // the extra line too
}

TEST(Antialiasing, AVerticalEdgeSupersamplesThePixelsOnEitherSideOnEveryLine) {
    Trace_Run r = render(right_half("RED 1 GREEN 1 BLUE 1"),
                         {"+w5", "+h3", "+q0", "+a", "+v", "+ft", "-oout.tga"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(progress(-1, {2, 2, 2, 2})), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(supersampled(8)), std::string::npos);
    // A supersampled white pixel is nine clipped samples x 0.11111111:
    // 0.99999999, written as 254; its unsampled neighbour stays 255.
    std::string tga = r.file("out.tga");
    ASSERT_EQ(tga.size(), 18u + 3u * 15u);
    for (int y = 0; y < 3; y++) {
        EXPECT_EQ(red_at(tga, 5, 1, y), 0);
        EXPECT_EQ(red_at(tga, 5, 2, y), 0);
        EXPECT_EQ(red_at(tga, 5, 3, y), 254);
        EXPECT_EQ(red_at(tga, 5, 4, y), 255);
    }
}

TEST(Antialiasing, AHorizontalEdgeSupersamplesThePixelsAboveAndBelowOnce) {
    Trace_Run r = render(LOWER_HALF, {"+w3", "+h5", "+q0", "+a", "+v", "+ft", "-oout.tga"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Both are counted with line 2, the line below the edge.
    EXPECT_NE(r.out.find(progress(-1, {0, 0, 0, 6, 0, 0})), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(supersampled(6)), std::string::npos);
    std::string tga = r.file("out.tga");
    for (int x = 0; x < 3; x++) {
        EXPECT_EQ(red_at(tga, 3, x, 1), 0);
        EXPECT_EQ(red_at(tga, 3, x, 2), 254);
        EXPECT_EQ(red_at(tga, 3, x, 3), 255);
    }
}

TEST(Antialiasing, AThresholdOfZeroSupersamplesEveryPixelOnce) {
    Trace_Run r = render("", {"+w3", "+h2", "+a0", "+v"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(progress(-1, {3, 3, 3})), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(supersampled(9)), std::string::npos);
    // Nine rays per supersampled pixel, one for each traced pixel.
    EXPECT_NE(r.out.find("# Rays:          90"), std::string::npos);
}

TEST(Antialiasing, ADistanceEqualToTheThresholdTriggers) {
    // Black against red 0.5: a distance of exactly 0.5, to the pixel on the
    // left across a vertical edge, to the pixel above across a horizontal
    // one. An empty picture one pixel wide has only pixels above to compare
    // with, each at a distance of 0: with a threshold of 0, line 0's pixel
    // and the extra line's above it, then one pixel a line.
    struct Case {
        std::string scene;
        std::vector<std::string> size;
        const char *at, *beyond;          // the threshold, and one just above
        std::vector<int> counted_at;      // on each line (beyond it: none)
    } cases[] = {
        {right_half("RED 0.5"), {"+w5", "+h2"}, "+a0.5", "+a0.5000001", {2, 2, 2}},
        {lower_half("RED 0.5"), {"+w3", "+h5"}, "+a0.5", "+a0.5000001", {0, 0, 0, 6, 0, 0}},
        {"", {"+w1", "+h3"}, "+a0", "+a0.0000001", {0, 2, 1, 1}},
    };
    for (const Case &c : cases) {
        for (const char *threshold : {c.at, c.beyond}) {
            std::vector<std::string> args = c.size;
            args.insert(args.end(), {"+q0", threshold, "+v"});
            SCOPED_TRACE(c.scene + args[0] + " " + threshold);
            Trace_Run r = render(c.scene, args);
            ASSERT_EQ(r.status, 0) << r.err;
            std::vector<int> counts = c.counted_at;
            if (threshold == c.beyond) counts.assign(counts.size(), 0);
            EXPECT_NE(r.out.find(progress(-1, counts)), std::string::npos) << r.out;
        }
    }
}

TEST(Antialiasing, TheExtraLineIsNeitherShownNorWritten) {
    Trace_Run r = render(LOWER_HALF, {"+w3", "+h5", "+q0", "+a", "+ft", "-oout.tga", "+s2",
                                      "+e4"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Line 1 is traced only to compare line 2 with it.
    std::string tga = r.file("out.tga");
    ASSERT_EQ(tga.size(), 18u + 2u * 9u);
    for (int x = 0; x < 3; x++) {
        EXPECT_EQ(red_at(tga, 3, x, 0), 254);  // line 2, supersampled
        EXPECT_EQ(red_at(tga, 3, x, 1), 255);  // line 3
    }
}

TEST(Antialiasing, AContinuedRenderRetracesItsLastLineForComparisonOnly) {
    const std::string scene = right_half("RED 1 GREEN 0.5 BLUE 0.25");
    Trace_Run full = render(scene, {"+w5", "+h6", "+q0", "+a", "+ft", "-oout.tga"});
    ASSERT_EQ(full.status, 0) << full.err;
    std::string whole = full.file("out.tga");
    ASSERT_EQ(whole.size(), 18u + 6u * 15u);

    FILE *f = std::fopen((full.dir + "/out.tga").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(whole.data(), 1, 18 + 3 * 15, f);
    std::fclose(f);

    Trace_Setup setup;
    setup.dir = full.dir;
    Trace_Run r = Run_Trace({"-iscene.dat", "+q0", "+a", "+ft", "-oout.tga", "+c", "+v"}, setup);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Rendering...\n" + progress(2, {2, 2, 2, 2})), std::string::npos)
        << r.out;
    EXPECT_EQ(r.file("out.tga"), whole);
}
