// Pictures end to end: an image map read from GIF, IFF and dump files and
// rendered onto a plane, the dump and raw output files, continuing a dump
// render, and broken picture files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cli.h"

namespace {

std::string Fixture(const std::string &name) {
    return Read_File(std::string(TEST_DATA_DIR) + "/pictures/" + name);
}

struct Rgb {
    int r, g, b;
};

// The 4 x 3 picture of map4x3.gif and map4x3.iff, line 0 first.
const Rgb PICTURE[3][4] = {
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}},
    {{0, 0, 0}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}},
    {{255, 255, 255}, {255, 0, 0}, {255, 255, 0}, {0, 0, 255}},
};

// The same picture as a dump file, lines from first to last of them.
std::string Dump_Picture(int first = 0, int last = 2) {
    std::string s;
    if (first == 0) s = std::string("\x04\x00\x03\x00", 4);
    for (int y = first; y <= last; y++) {
        s += static_cast<char>(y);
        s += '\0';
        for (int x = 0; x < 4; x++) s += static_cast<char>(PICTURE[y][x].r);
        for (int x = 0; x < 4; x++) s += static_cast<char>(PICTURE[y][x].g);
        for (int x = 0; x < 4; x++) s += static_cast<char>(PICTURE[y][x].b);
    }
    return s;
}

// A camera one unit in front of the plane z = 0, looking at it. Screen
// pixel (x, y) of a 4 x 3 render looks at (X, Y) = ((x - 2) / 4,
// (0.5 - y) / 3); the translation puts X + 0.625 and Y + 1 under the
// picture, which gives column x and line y at the middle of the cell.
std::string Scene(const std::string &picture) {
    return "VIEW_POINT LOCATION <0 0 -1> DIRECTION <0 0 1> UP <0 1 0> RIGHT <1 0 0> "
           "END_VIEW_POINT\n"
           "OBJECT PLANE <0 0 1> 0 END_PLANE\n"
           "  TEXTURE IMAGEMAP " +
           picture +
           " AMBIENT 1 DIFFUSE 0 TRANSLATE <-0.625 -1 0> END_TEXTURE\n"
           "END_OBJECT\n";
}

void Expect_Targa_Is_Picture(const std::string &tga) {
    ASSERT_EQ(tga.size(), 18u + 4 * 3 * 3);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++) {
            size_t at = 18 + (static_cast<size_t>(y) * 4 + x) * 3;
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            EXPECT_EQ(static_cast<unsigned char>(tga[at]), PICTURE[y][x].b);
            EXPECT_EQ(static_cast<unsigned char>(tga[at + 1]), PICTURE[y][x].g);
            EXPECT_EQ(static_cast<unsigned char>(tga[at + 2]), PICTURE[y][x].r);
        }
}

TEST(Pictures_Cli, ImageMapsOnAPlaneShowTheirPixels) {
    struct Case {
        const char *words;  // format and name in the scene
        const char *file;
        std::string bytes;
    } cases[] = {
        {"GIF \"map.gif\"", "map.gif", Fixture("map4x3.gif")},
        {"IFF \"map.iff\"", "map.iff", Fixture("map4x3.iff")},
        {"DUMP \"map.dis\"", "map.dis", Dump_Picture()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words);
        ASSERT_FALSE(c.bytes.empty());
        Trace_Setup setup;
        setup.files["scene.dat"] = Scene(c.words);
        setup.files[c.file] = c.bytes;
        Trace_Run r = Run_Trace({"-iscene.dat", "+w4", "+h3", "+ft", "-oout.tga"}, setup);
        ASSERT_EQ(r.err, "");
        ASSERT_EQ(r.status, 0);
        Expect_Targa_Is_Picture(r.file("out.tga"));
    }
}

TEST(Pictures_Cli, PicturesAreFoundInTheLibraryDirectories) {
    Trace_Setup setup;
    setup.files["scene.dat"] = Scene("GIF \"map.gif\"");
    setup.files["lib/map.gif"] = Fixture("map4x3.gif");
    Trace_Run r = Run_Trace({"-iscene.dat", "+w4", "+h3", "+ft", "-oout.tga", "+llib"}, setup);
    ASSERT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    Expect_Targa_Is_Picture(r.file("out.tga"));
}

TEST(Pictures_Cli, DumpAndRawOutputOfTheMappedPicture) {
    // A dump picture rendered as a dump file gives back the same bytes.
    Trace_Setup setup;
    setup.files["scene.dat"] = Scene("DUMP \"map.dis\"");
    setup.files["map.dis"] = Dump_Picture();
    Trace_Run r = Run_Trace({"-iscene.dat", "+w4", "+h3", "+fd", "-oout.dis"}, setup);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.file("out.dis"), Dump_Picture());

    r = Run_Trace({"-iscene.dat", "+w4", "+h3", "+fr", "-opic"}, setup);
    ASSERT_EQ(r.status, 0);
    std::string red, green, blue;
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++) {
            red += static_cast<char>(PICTURE[y][x].r);
            green += static_cast<char>(PICTURE[y][x].g);
            blue += static_cast<char>(PICTURE[y][x].b);
        }
    EXPECT_EQ(r.file("pic.r8"), red);
    EXPECT_EQ(r.file("pic.g8"), green);
    EXPECT_EQ(r.file("pic.b8"), blue);
    EXPECT_FALSE(r.exists("pic"));
}

TEST(Pictures_Cli, ADumpRenderContinuesAfterItsLastLine) {
    Trace_Setup setup;
    setup.files["scene.dat"] = Scene("DUMP \"map.dis\"");
    setup.files["map.dis"] = Dump_Picture();
    setup.files["out.dis"] = Dump_Picture(0, 0);  // stopped after line 0
    Trace_Run r = Run_Trace({"-iscene.dat", "+w4", "+h3", "+fd", "-oout.dis", "+c"}, setup);
    ASSERT_EQ(r.err, "Continuing from line 1\n");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.file("out.dis"), Dump_Picture());
}

TEST(Pictures_Cli, BrokenPicturesEndWithTheirMessage) {
    struct Case {
        const char *words;
        const char *fixture;  // under pictures/broken, "" for none
        const char *message;
    } cases[] = {
        {"GIF \"x.gif\"", "code_beyond_table.gif", "Invalid GIF file format: x.gif\n"},
        {"GIF \"x.gif\"", "min_code_size_12.gif", "Invalid GIF file format: x.gif\n"},
        {"GIF \"x.gif\"", "cut.gif", "Premature End Of File reading GIF image\n"},
        {"IFF \"x.iff\"", "run_past_row.iff", "Invalid IFF file\n"},
        {"IFF \"x.iff\"", "body_first.iff", "Invalid IFF file\n"},
        {"DUMP \"x.dis\"", "zero_height.dis", "Invalid dump file x.dis\n"},
        {"DUMP \"x.dis\"", "cut_line.dis", "Invalid dump file x.dis\n"},
        {"GIF \"none.gif\"", "", "Cannot open GIF file none.gif\n"},
        {"IFF \"none.iff\"", "", "Cannot open IFF file none.iff\n"},
        {"DUMP \"none.dis\"", "", "Cannot open dump file none.dis\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        Trace_Setup setup;
        setup.files["scene.dat"] = Scene(c.words);
        if (*c.fixture) {
            std::string bytes = Fixture(std::string("broken/") + c.fixture);
            ASSERT_FALSE(bytes.empty());
            std::string name = c.words;
            name = name.substr(name.find('"') + 1);
            name = name.substr(0, name.find('"'));
            setup.files[name] = bytes;
        }
        Trace_Run r = Run_Trace({"-iscene.dat", "+w4", "+h3", "+ft", "-oout.tga"}, setup);
        EXPECT_EQ(r.status, 1);
        // A missing picture is explained after its message (see the test of mistakes).
        if (*c.fixture)
            EXPECT_EQ(r.err, c.message);
        else
            EXPECT_EQ(r.err.substr(0, std::strlen(c.message)), c.message);
        EXPECT_FALSE(r.exists("out.tga"));  // the scene never got as far as the output file
    }
}

}  // namespace
