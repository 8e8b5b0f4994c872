// First pictures as a user sees them: what tiny renders must show, the
// Targa file's header and lines, the statistics of a render counted by
// hand, and continuing an interrupted render.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cli.h"
#include "held_output.h"
#include "pty_trace.h"

namespace {

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb &o) const {
        return red == o.red && green == o.green && blue == o.blue;
    }
};

std::ostream &operator<<(std::ostream &out, const Rgb &c) {
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

// Pixel (x, y) of a Targa file written by the program (top line first,
// blue, green, red).
Rgb pixel(const std::string &tga, int width, int x, int y) {
    size_t at = 18 + (static_cast<size_t>(y) * width + x) * 3;
    if (tga.size() < at + 3) return Rgb{-1, -1, -1};
    auto byte = [&](size_t i) { return static_cast<unsigned char>(tga[i]); };
    return Rgb{byte(at + 2), byte(at + 1), byte(at)};
}

std::string header(int width, int height, int first_line = 0) {
    std::string h(18, '\0');
    h[2] = 2;
    h[10] = static_cast<char>(first_line & 0xFF);
    h[11] = static_cast<char>((first_line >> 8) & 0xFF);
    h[12] = static_cast<char>(width & 0xFF);
    h[13] = static_cast<char>((width >> 8) & 0xFF);
    h[14] = static_cast<char>(height & 0xFF);
    h[15] = static_cast<char>((height >> 8) & 0xFF);
    h[16] = 24;
    h[17] = 0x20;
    return h;
}

// The byte of a channel: the largest integer not above channel x 255.
int byte_of(double channel) { return static_cast<int>(std::floor(channel * 255.0)); }

Trace_Run render(const std::string &scene, std::vector<std::string> args) {
    Trace_Setup setup;
    setup.files["scene.dat"] = scene;
    args.insert(args.begin(), "-iscene.dat");
    return Run_Trace(args, setup);
}

Trace_Run render_in(const std::string &dir, std::vector<std::string> args) {
    Trace_Setup setup;
    setup.dir = dir;
    args.insert(args.begin(), "-iscene.dat");
    return Run_Trace(args, setup);
}

void put_file(const std::string &path, const std::string &content) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
}

// The default camera sits at the origin looking along +z, Up (0 1 0),
// Right (1 0 0). In a 2 x 2 picture pixel (1, 0) looks straight ahead,
// pixel (0, 0) along (-0.5 0 1), (0, 1) along (-0.5 -0.5 1), (1, 1) along
// (0 -0.5 1).
const std::string WALL_AND_LIGHT =
    "OBJECT PLANE <0 0 1> 10 END_PLANE\n"
    "  TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 END_TEXTURE END_OBJECT\n"
    "OBJECT SPHERE <0 10 5> 0.5 END_SPHERE\n"
    "  TEXTURE COLOUR RED 1 END_TEXTURE END_OBJECT\n"
    "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE LIGHT_SOURCE TRANSLATE <0 20 0> END_OBJECT\n";

}  // namespace

// ---------------------------------------------------------------- pictures

TEST(Pictures, AnEmptySceneIsBlackOrTheFogColour) {
    Trace_Run r = render("", {"+ft", "-oout.tga", "+w3", "+h2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.file("out.tga"), header(3, 2) + std::string(18, '\0'));

    r = render("FOG COLOUR RED 0.2 GREEN 0.4 BLUE 0.6 100 END_FOG\n",
               {"+ft", "-oout.tga", "+w3", "+h2"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string tga = r.file("out.tga");
    ASSERT_EQ(tga.size(), 18u + 18u);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(pixel(tga, 3, x, y), (Rgb{byte_of(0.2), byte_of(0.4), byte_of(0.6)}));
}

TEST(Pictures, AtQualityZeroASphereShowsExactlyItsColour) {
    Trace_Run r = render(
        "OBJECT SPHERE <0 0 20> 15 END_SPHERE COLOUR RED 1 GREEN 0.5 BLUE 0.25 END_OBJECT\n"
        "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE LIGHT_SOURCE TRANSLATE <50 50 0> END_OBJECT\n",
        {"+ft", "-oout.tga", "+w2", "+h2", "+q0"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string tga = r.file("out.tga");
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++) EXPECT_EQ(pixel(tga, 2, x, y), (Rgb{255, 127, 63}));
}

TEST(Pictures, OnATieTheObjectWrittenLaterWins) {
    // Objects are listed in the reverse of the file's order.
    Trace_Run r = render(
        "OBJECT SPHERE <0 0 20> 15 END_SPHERE COLOUR RED 1 END_OBJECT\n"
        "OBJECT SPHERE <0 0 20> 15 END_SPHERE COLOUR BLUE 1 END_OBJECT\n",
        {"+ft", "-oout.tga", "+w2", "+h2", "+q0"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string tga = r.file("out.tga");
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++) EXPECT_EQ(pixel(tga, 2, x, y), (Rgb{0, 0, 255}));
}

TEST(Pictures, PixelZeroZeroIsAtTheTopLeft) {
    // In a 4 x 4 picture pixel (0, 0) looks along (-0.5 0.25 1); a small
    // sphere there is seen by no other pixel.
    Trace_Run r = render("OBJECT SPHERE <-5 2.5 10> 0.5 END_SPHERE COLOUR GREEN 1 END_OBJECT\n",
                         {"+ft", "-oout.tga", "+w4", "+h4", "+q0"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string tga = r.file("out.tga");
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(pixel(tga, 4, x, y), (x == 0 && y == 0 ? Rgb{0, 255, 0} : Rgb{0, 0, 0}))
                << x << "," << y;
}

TEST(Pictures, AShadowedPointGetsAmbientLightOnly) {
    // The small sphere lies on the way from (0 0 10) to the light.
    Trace_Run r = render(WALL_AND_LIGHT, {"+ft", "-oout.tga", "+w2", "+h2"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string tga = r.file("out.tga");
    EXPECT_EQ(pixel(tga, 2, 1, 0), (Rgb{byte_of(0.3), byte_of(0.3), byte_of(0.3)}));

    // (-5 0 10) is lit: ambient 0.3 + diffuse 0.7 x the cosine between the
    // wall's normal and the way to the light, (5 20 -10) / |(5 20 -10)|.
    double lit = 0.3 + 0.7 * (10.0 / std::sqrt(25.0 + 400.0 + 100.0));
    EXPECT_EQ(pixel(tga, 2, 0, 0), (Rgb{byte_of(lit), byte_of(lit), byte_of(lit)}));
}

TEST(Pictures, FogAtItsDistanceKeepsOneOverEOfTheColour) {
    // A black wall at depth 10 seen straight ahead, fog distance 10.
    Trace_Run r = render(
        "OBJECT PLANE <0 0 1> 10 END_PLANE COLOUR RED 0 END_OBJECT\n"
        "FOG COLOUR RED 1 GREEN 1 BLUE 0.5 10 END_FOG\n",
        {"+ft", "-oout.tga", "+w2", "+h2", "+q0"});
    ASSERT_EQ(r.status, 0) << r.err;
    double fogged = 1.0 - std::exp(-1.0);
    EXPECT_EQ(pixel(r.file("out.tga"), 2, 1, 0),
              (Rgb{byte_of(fogged), byte_of(fogged), byte_of(0.5 * fogged)}));
}

TEST(Pictures, MirrorsFacingEachOtherEndInBlack) {
    // Between two white mirrors that reflect everything, the ray bounces
    // until the trace level runs out and sees black at the end.
    Trace_Run r = render(
        "OBJECT PLANE <0 0 1> 10 END_PLANE TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 REFLECTION 1\n"
        "  AMBIENT 0 DIFFUSE 0 END_TEXTURE END_OBJECT\n"
        "OBJECT PLANE <0 0 1> -10 END_PLANE TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 REFLECTION 1\n"
        "  AMBIENT 0 DIFFUSE 0 END_TEXTURE END_OBJECT\n"
        "FOG COLOUR RED 1 GREEN 1 BLUE 1 1000000 END_FOG\n",
        {"+ft", "-oout.tga", "+w2", "+h2"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Six levels of rays are traced per pixel (0 to 5), and one more that
    // returns black without looking: 7 rays, of which 6 were reflected.
    EXPECT_NE(r.out.find("# Rays:          28"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Reflected Rays:           24\n"), std::string::npos) << r.out;
    EXPECT_EQ(pixel(r.file("out.tga"), 2, 1, 0), (Rgb{0, 0, 0}));
}

// ---------------------------------------------------------------- the Targa file

TEST(TargaFile, HeaderAndSizeOfA100By100Picture) {
    Trace_Run r = render("", {"+ft", "-oout.tga"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string tga = r.file("out.tga");
    ASSERT_EQ(tga.size(), 18u + 100u * 100u * 3u);
    const unsigned char expected[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0, 0x64, 0, 0x64, 0, 0x18, 0x20};
    EXPECT_EQ(tga.substr(0, 18), std::string(reinterpret_cast<const char *>(expected), 18));
}

TEST(TargaFile, TheDefaultNameIsDataTga) {
    Trace_Run r = render("", {"+ft", "+w1", "+h1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.file("data.tga").size(), 21u);
}

TEST(TargaFile, TheYOriginRecordsTheFirstLine) {
    Trace_Run r = render("", {"+ft", "-oout.tga", "+w2", "+h302", "+s300"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.file("out.tga"), header(2, 302, 300) + std::string(2 * 2 * 3, '\0'));
    EXPECT_EQ(static_cast<unsigned char>(r.file("out.tga")[10]), 44);  // 300 = 256 + 44
}

TEST(TargaFile, LinesTenToNineteenAreWrittenInOrder) {
    Trace_Run full = render(WALL_AND_LIGHT, {"+ft", "-ofull.tga", "+w4", "+h30"});
    ASSERT_EQ(full.status, 0) << full.err;
    Trace_Run part = render(WALL_AND_LIGHT, {"+ft", "-opart.tga", "+w4", "+h30", "+s10",
                                             "+e20", "+v"});
    ASSERT_EQ(part.status, 0) << part.err;
    std::string lines;
    for (int y = 10; y < 20; y++) lines += "Line  " + std::to_string(y) + "\n";
    EXPECT_NE(part.out.find("Rendering...\n" + lines + "                  Statistics\n"),
              std::string::npos)
        << part.out;
    std::string whole = full.file("full.tga");
    ASSERT_EQ(whole.size(), 18u + 30u * 12u);
    EXPECT_EQ(part.file("part.tga"), header(4, 30, 10) + whole.substr(18 + 10 * 12, 10 * 12));
}

TEST(TargaFile, AnEmptyRangeWritesNoLine) {
    Trace_Run r = render(WALL_AND_LIGHT, {"+ft", "-oout.tga", "+w4", "+h30", "+s5", "+e5", "+v"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.file("out.tga"), header(4, 30, 5));
    EXPECT_EQ(r.out.find("Line"), std::string::npos);
    EXPECT_NE(r.out.find("# Pixels:           0"), std::string::npos);
}

TEST(TargaFile, AFailedWriteEndsTheRenderWithAMessage) {
    // With a buffer the header and the first lines wait in it; the first
    // write that reaches the full device fails.
    SKIP_WITHOUT_FULL_DEVICE();
    Trace_Run r = render("", {"+ft", "-o/dev/full", "+b1", "+w100", "+h20"});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err, "Error writing output file /dev/full\n");
    EXPECT_EQ(r.out.find("Statistics"), std::string::npos);

    // A small picture stays in the buffer until the file is closed.
    r = render("", {"+ft", "-o/dev/full", "+b1", "+w4", "+h2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error writing output file /dev/full\n");
    EXPECT_EQ(r.out.find("Statistics"), std::string::npos);

    // Without a buffer the header is committed at once, and that write
    // fails: the file did open.
    r = render("", {"+ft", "-o/dev/full", "+w4", "+h2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error writing output file /dev/full\n");
    EXPECT_EQ(r.out.find("Rendering"), std::string::npos);
}

// ---------------------------------------------------------------- statistics

TEST(Statistics, ATinyRenderCountedByHand) {
    Trace_Run r = render(WALL_AND_LIGHT, {"+w2", "+h2"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Four pixels, one ray each. Every primary ray tests both spheres and
    // the wall and hits the wall. At each of the four wall points the light
    // is examined: the objects are listed light, small sphere, wall; the
    // light itself is counted but not tested; at (0 0 10) the small sphere
    // blocks and the wall is not reached, elsewhere the sphere is missed
    // and the wall (the ray starts on it) is tested without success.
    // Shadow tests: 3 + 2 + 3 + 3 = 11. Sphere tests: 4 x 2 + 4 = 12, one
    // succeeded; wall tests 4 + 3, four succeeded.
    const std::string expected =
        "                  Statistics\n"
        "                  ----------\n\n"
        "# Rays:           4    # Pixels:           4  # Pixels supersampled:          0\n\n"
        "\nIntersection Tests:\n\n"
        "   Type       Tests    Succeeded\n"
        "   ----    ----------  ----------\n\n"
        "  Sphere           12           1\n"
        "  Plane             7           4\n"
        "  Triangle          0           0\n"
        "  Quadric           0           0\n"
        "  Quartic           0           0\n"
        "  Bounds            0           0\n\n"
        "  Calls to Noise:            0\n"
        "  Calls to DNoise:          10\n"
        "  Shadow Ray Tests:         11     Blocking Objects Found:           1\n"
        "  Reflected Rays:            0\n"
        "  Refracted Rays:            0\n"
        "  Transmitted Rays:          0\n";
    ASSERT_GE(r.out.size(), expected.size());
    EXPECT_EQ(r.out.substr(r.out.size() - expected.size()), expected);
    EXPECT_NE(r.out.find("Rendering...\n" + expected), std::string::npos);
}

// ---------------------------------------------------------------- continuing

namespace {

// A picture whose lines all differ: a lit wall, a shadow and a sphere.
const std::string CONTINUED_SCENE =
    "OBJECT PLANE <0 0 1> 10 END_PLANE\n"
    "  TEXTURE COLOUR RED 1 GREEN 0.8 BLUE 0.6 END_TEXTURE END_OBJECT\n"
    "OBJECT SPHERE <1 1 6> 1 END_SPHERE\n"
    "  TEXTURE COLOUR RED 0.2 GREEN 0.4 BLUE 1 PHONG 0.5 END_TEXTURE END_OBJECT\n"
    "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE LIGHT_SOURCE TRANSLATE <-10 20 -5> END_OBJECT\n";

class Continuing : public ::testing::Test {
protected:
    void SetUp() override {
        full = render(CONTINUED_SCENE, {"+ft", "-oout.tga", "+w6", "+h8"});
        ASSERT_EQ(full.status, 0) << full.err;
        whole = full.file("out.tga");
        ASSERT_EQ(whole.size(), 18u + 8u * 18u);
    }
    // Runs the continuation in the directory of the full render, on a file
    // holding the first bytes of the finished one.
    Trace_Run continue_from(size_t bytes, std::vector<std::string> args = {}) {
        put_file(full.dir + "/out.tga", whole.substr(0, bytes));
        args.insert(args.end(), {"+ft", "-oout.tga", "+w6", "+h8", "+c", "+v"});
        return render_in(full.dir, args);
    }
    std::string lines(int from, int to) {
        std::string s;
        for (int y = from; y < to; y++) s += "Line " + std::string(y < 10 ? "  " : " ") +
                                             std::to_string(y) + "\n";
        return s;
    }
    Trace_Run full;
    std::string whole;
};

}  // namespace

TEST_F(Continuing, ARenderStoppedAfterThreeLinesIsFinishedExactly) {
    Trace_Run r = continue_from(18 + 3 * 18);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Continuing from line 3\n");
    EXPECT_NE(r.out.find("Rendering...\n" + lines(3, 8) + "  "), std::string::npos) << r.out;
    EXPECT_EQ(r.file("out.tga"), whole);
}

TEST_F(Continuing, AFileWithoutAnyLineIsRenderedWhole) {
    Trace_Run r = continue_from(18);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.file("out.tga"), whole);
}

TEST_F(Continuing, AFinishedFileRendersNothingMore) {
    Trace_Run r = continue_from(whole.size());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("Line"), std::string::npos);
    EXPECT_NE(r.out.find("# Pixels:           0"), std::string::npos);
    EXPECT_EQ(r.file("out.tga"), whole);
}

TEST_F(Continuing, AFileCutInsideALineIsRepaired) {
    for (size_t extra : {1u, 5u, 17u}) {
        Trace_Run r = continue_from(18 + 3 * 18 + extra);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "Error reading aborted data file\nContinuing from line 3\n");
        EXPECT_NE(r.out.find("Rendering...\n" + lines(3, 8)), std::string::npos);
        EXPECT_EQ(r.file("out.tga"), whole) << extra;
    }
    // Cut inside the header line's first pixel: nothing to keep but the header.
    Trace_Run r = continue_from(18 + 2);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.file("out.tga"), whole);
}

TEST_F(Continuing, TheFileSetsTheSizeAndWithoutOptionETheEnd) {
    put_file(full.dir + "/out.tga", whole.substr(0, 18 + 5 * 18));
    Trace_Run r = render_in(full.dir, {"+ft", "-oout.tga", "+w40", "+h100", "+c"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.file("out.tga"), whole);
    EXPECT_NE(r.out.find("# Pixels:          18"), std::string::npos);  // 3 lines of 6

    // With option e the render ends where it says.
    put_file(full.dir + "/out.tga", whole.substr(0, 18 + 5 * 18));
    r = render_in(full.dir, {"+ft", "-oout.tga", "+c", "+e7"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.file("out.tga"), whole.substr(0, 18 + 7 * 18));
}

TEST_F(Continuing, AFileThatCannotBeContinuedIsLeftAlone) {
    struct Case {
        const char *what;
        std::string content;
    };
    std::string narrow = whole, flat = whole, dump = whole;
    narrow[12] = narrow[13] = 0;  // width 0
    flat[14] = flat[15] = 0;      // height 0
    dump[2] = 1;                  // a colour-mapped picture
    const Case cases[] = {{"width 0", narrow}, {"height 0", flat}, {"colour map", dump},
                          {"short header", whole.substr(0, 10)}};
    for (const Case &c : cases) {
        put_file(full.dir + "/out.tga", c.content);
        Trace_Run r = render_in(full.dir, {"+ft", "-oout.tga", "+c"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_FALSE(r.err.empty()) << c.what;
        EXPECT_EQ(r.out.find("Rendering"), std::string::npos) << c.what;
        EXPECT_EQ(r.file("out.tga"), c.content) << c.what;
    }
    std::remove((full.dir + "/out.tga").c_str());
    Trace_Run r = render_in(full.dir, {"+ft", "-oout.tga", "+c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error opening output file\nout.tga: No such file or directory\n");
    EXPECT_FALSE(r.exists("out.tga"));
}

TEST(ContinuingFormats, DumpAndRawFilesAreFinishedExactly) {
    // A dump line is its number and three planes: 2 + 3 x 6 bytes; a raw
    // file holds 6 bytes a line.
    struct Case {
        const char *format;
        std::vector<std::string> files;
        size_t header, line;
    };
    const Case cases[] = {{"+fd", {"out"}, 4, 20}, {"+fr", {"out.r8", "out.g8", "out.b8"}, 0, 6}};
    for (const Case &c : cases) {
        Trace_Run full = render(CONTINUED_SCENE, {c.format, "-oout", "+w6", "+h8"});
        ASSERT_EQ(full.status, 0) << full.err;
        std::vector<std::string> whole;
        for (const std::string &name : c.files) {
            whole.push_back(full.file(name));
            ASSERT_EQ(whole.back().size(), c.header + 8 * c.line) << name;
        }
        for (size_t cut : {c.header + 3 * c.line, c.header + 3 * c.line + 1}) {
            for (size_t i = 0; i < c.files.size(); i++)
                put_file(full.dir + "/" + c.files[i], whole[i].substr(0, cut));
            Trace_Run r = render_in(full.dir, {c.format, "-oout", "+w6", "+h8", "+c"});
            ASSERT_EQ(r.status, 0) << c.format << " " << r.err;
            EXPECT_EQ(r.err, std::string(cut == c.header + 3 * c.line
                                             ? ""
                                             : "Error reading aborted data file\n") +
                                 "Continuing from line 3\n")
                << c.format;
            for (size_t i = 0; i < c.files.size(); i++)
                EXPECT_EQ(r.file(c.files[i]), whole[i]) << c.format << " " << cut << " " << c.files[i];
        }
    }
}

TEST(ContinuingFormats, DumpAndRawFilesCutInsideTheirFirstLineAreFinishedExactly) {
    // What a render killed in its first line leaves: the broken line is cut
    // off and the whole picture rendered after the dump's 4-byte header. A
    // dump line is 2 bytes of number and 3 x 6 of pixels; the raw files are
    // written red, green, blue, 6 bytes a line each.
    struct Case {
        const char *format;
        std::vector<std::string> files;
        std::vector<size_t> sizes;  // each file cut to
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"+fd", {"out"}, {4 + 1}, {}},   // half the line number
        {"+fd", {"out"}, {4 + 2}, {}},   // the number alone
        {"+fd", {"out"}, {4 + 11}, {}},  // into the green plane
        {"+fd", {"out"}, {4 + 19}, {}},  // one byte short
        {"+fd", {"out"}, {4 + 11}, {"+w40", "+h3"}},  // the size is the header's
        {"+fr", {"out.r8", "out.g8", "out.b8"}, {2, 2, 2}, {"+w6", "+h8"}},
        {"+fr", {"out.r8", "out.g8", "out.b8"}, {1, 0, 0}, {"+w6", "+h8"}},
        {"+fr", {"out.r8", "out.g8", "out.b8"}, {6, 3, 0}, {"+w6", "+h8"}},
        {"+fr", {"out.r8", "out.g8", "out.b8"}, {6, 6, 5}, {"+w6", "+h8"}},
    };
    for (const Case &c : cases) {
        Trace_Run full = render(CONTINUED_SCENE, {c.format, "-oout", "+w6", "+h8"});
        ASSERT_EQ(full.status, 0) << full.err;
        std::string sizes;
        for (size_t i = 0; i < c.files.size(); i++) {
            sizes += ' ';
            sizes += std::to_string(c.sizes[i]);
            const std::string whole = full.file(c.files[i]);
            put_file(full.dir + "/" + c.files[i] + ".whole", whole);
            put_file(full.dir + "/" + c.files[i], whole.substr(0, c.sizes[i]));
        }
        SCOPED_TRACE(std::string(c.format) + " cut to" + sizes);
        std::vector<std::string> args = {c.format, "-oout", "+c"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        Trace_Run r = render_in(full.dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "Error reading aborted data file\nContinuing from line 0\n");
        for (const std::string &name : c.files)
            EXPECT_TRUE(r.file(name) == r.file(name + ".whole")) << name;
    }
}

TEST(ContinuingFormats, ARawFileWithAShortGreenFileIsCutToItsWholeLines) {
    Trace_Run full = render(CONTINUED_SCENE, {"+fr", "-oout", "+w6", "+h8"});
    ASSERT_EQ(full.status, 0) << full.err;
    const char *names[] = {"out.r8", "out.g8", "out.b8"};
    std::string whole[3];
    for (int i = 0; i < 3; i++) whole[i] = full.file(names[i]);
    put_file(full.dir + "/out.r8", whole[0].substr(0, 30));  // five lines
    put_file(full.dir + "/out.g8", whole[1].substr(0, 20));  // three lines and a bit
    put_file(full.dir + "/out.b8", whole[2].substr(0, 30));
    Trace_Run r = render_in(full.dir, {"+fr", "-oout", "+w6", "+h8", "+c"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Error reading aborted data file\nContinuing from line 3\n");
    for (int i = 0; i < 3; i++) EXPECT_EQ(r.file(names[i]), whole[i]) << names[i];
}

TEST(ContinuingFormats, WithoutFileOutputOptionCRendersTheWholePicture) {
    Trace_Run r = render(CONTINUED_SCENE, {"+w6", "+h8", "+c", "+v"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Line   0\n"), std::string::npos);
    EXPECT_NE(r.out.find("# Pixels:          48"), std::string::npos);
}

// ---------------------------------------------------------------- early exit

TEST(EarlyExit, AKeyStopsTheRenderAtTheNextPixelAndTheFileCanBeContinued) {
    // The render writes into a pipe that the test reads, and is held inside
    // the write of line 5 while the key is typed: it can go on only once the
    // key is waiting, and then stops at the next pixel, the first of line 7
    // (line 6 waits to be written after it). A line is longer than the pipe
    // holds, so that the program cannot be past line 5 while it is held.
    const std::string dir = New_Test_Directory("trace-cli");
    put_file(dir + "/scene.dat", CONTINUED_SCENE);
    Held_Output held(dir + "/stop.tga");
    ASSERT_TRUE(held.ok());
    const size_t width = held.capacity() / 3 + 16, height = 12, line = 3 * width;
    ASSERT_LE(width, 32767u) << "a pipe of " << held.capacity() << " bytes";
    const std::vector<std::string> size = {"+w" + std::to_string(width),
                                           "+h" + std::to_string(height)};
    Trace_Run full = render_in(dir, {"+ft", "-ofull.tga", size[0], size[1]});
    ASSERT_EQ(full.status, 0) << full.err;
    std::string whole = full.file("full.tga");
    ASSERT_EQ(whole.size(), 18 + height * line);

    Pty_Trace stopped(dir, {"-iscene.dat", "+ft", "-ostop.tga", size[0], size[1], "+x", "+v"});
    ASSERT_TRUE(stopped.started());
    ASSERT_TRUE(held.Hold_At(18 + 5 * line));
    stopped.Type("q");
    ASSERT_TRUE(stopped.Wait_For_Keys_Waiting());
    Let_The_Key_Clock_Tick();
    held.Read_To_End();
    ASSERT_EQ(stopped.Finish(), 0) << stopped.output();
    EXPECT_EQ(stopped.output().find("Statistics"), std::string::npos);
    // The message goes below the progress line of +v that the stop cut short.
    // The pipe itself cannot be continued (its bytes, put in a file, are).
    EXPECT_NE(stopped.output().find("Line   6\r\nLine   7\r\nStopped at line 6 of 12: stop.tga "
                                    "is not a regular file, so the render cannot be continued\r\n"),
              std::string::npos)
        << stopped.output();
    EXPECT_EQ(stopped.output().find("Line   8"), std::string::npos) << stopped.output();
    // Every line up to two above the one being traced: lines 0 to 5.
    std::string part = held.bytes();
    EXPECT_EQ(part.size(), 18 + 6 * line);
    EXPECT_TRUE(part == whole.substr(0, part.size()));

    std::remove((dir + "/stop.tga").c_str());  // the pipe: a file takes its place
    put_file(dir + "/stop.tga", part);
    Trace_Run continued = render_in(dir, {"+ft", "-ostop.tga", "+c"});
    ASSERT_EQ(continued.status, 0) << continued.err;
    EXPECT_EQ(continued.err, "Continuing from line 6\n");
    EXPECT_TRUE(continued.file("stop.tga") == whole);
}

// ---------------------------------------------------------------- the demo

TEST(Demo, TheDemoSceneRenders) {
    Trace_Setup setup;
    setup.files["demo.dat"] = Read_File(std::string(EXAMPLES_DIR) + "/demo.dat");
    ASSERT_FALSE(setup.files["demo.dat"].empty());
    Trace_Run r = Run_Trace({"-idemo.dat", "+ft", "-odemo.tga", "+w32", "+h24"}, setup);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string tga = r.file("demo.tga");
    ASSERT_EQ(tga.size(), 18u + 32u * 24u * 3u);
    // Haze above, floor below: the top and bottom lines differ.
    EXPECT_NE(tga.substr(18, 96), tga.substr(18 + 23 * 96, 96));
}

// A render of part of a picture (+s) continues at the right line: Targa
// files record their first line in the header, raw renders are given +s
// again.
TEST(ContinuingFormats, APartialRenderContinuesWhereItStopped) {
    struct Case {
        const char *format;
        std::vector<std::string> files;
        size_t header, line;
    };
    const Case cases[] = {{"+ft", {"out"}, 18, 18},
                          {"+fd", {"out"}, 4, 20},
                          {"+fr", {"out.r8", "out.g8", "out.b8"}, 0, 6}};
    for (const Case &c : cases) {
        Trace_Run full = render(CONTINUED_SCENE, {c.format, "-oout", "+w6", "+h8", "+s3"});
        ASSERT_EQ(full.status, 0) << full.err;
        for (size_t i = 0; i < c.files.size(); i++) {
            std::string whole = full.file(c.files[i]);
            ASSERT_EQ(whole.size(), c.header + 5 * c.line) << c.format;
            put_file(full.dir + "/" + c.files[i], whole.substr(0, c.header + 2 * c.line));
        }
        Trace_Run r = render_in(full.dir, {c.format, "-oout", "+w6", "+h8", "+s3", "+c", "+v"});
        ASSERT_EQ(r.status, 0) << c.format << " " << r.err;
        EXPECT_EQ(r.out.find("Line   4"), std::string::npos) << c.format;
        EXPECT_NE(r.out.find("Line   5\nLine   6\nLine   7\n"), std::string::npos) << c.format;
        for (const std::string &name : c.files)
            EXPECT_EQ(r.file(name), full.file(name)) << c.format << " " << name;
    }
}
