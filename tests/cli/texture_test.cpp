// Textures seen from outside: a checker's tiles in the picture, the message
// of a colour map with a gap, the noise counters, and the example scenes.
#include <gtest/gtest.h>

#include <string>

#include "cli.h"

namespace {

// The default camera looks along +z from the origin; this plane faces it at
// z = 1.5. Ambient 1 and no other light terms show each layer colour as it is.
std::string Facing_Plane(const std::string &texture_body) {
    return "OBJECT PLANE <0 0 -1> -1.5 END_PLANE\n"
           "  TEXTURE " +
           texture_body +
           " AMBIENT 1.0 DIFFUSE 0.0 END_TEXTURE\n"
           "END_OBJECT\n";
}

std::string Pixel(const std::string &tga, int width, int x, int y) {
    return tga.substr(18 + 3 * (y * width + x), 3);
}

const std::string RED_BGR("\x00\x00\xff", 3);
const std::string BLUE_BGR("\xff\x00\x00", 3);
const std::string BLACK_BGR("\x00\x00\x00", 3);

TEST(Texture_Cli, CheckerTilesAcrossThePicture) {
    // Across 8 pixels the rays meet the plane at x = 1.5 * (px - 4) / 8: the
    // left half is in tile x -1 (with z 1, index 0: second colour), the right
    // half in tile x 0 (index 1: first colour).
    Trace_Setup setup;
    setup.files["scene.dat"] =
        Facing_Plane("CHECKER COLOUR RED 1.0 COLOUR BLUE 1.0");
    Trace_Run r = Run_Trace({"-iscene.dat", "+ft", "-oout.tga", "-w8", "-h2"}, setup);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string tga = r.file("out.tga");
    ASSERT_EQ(tga.size(), 18u + 8 * 2 * 3);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(Pixel(tga, 8, x, y), x < 4 ? BLUE_BGR : RED_BGR) << x << " " << y;
}

TEST(Texture_Cli, ColourMapGapIsReportedAndBlack) {
    // The single pixel's ray meets the plane at x = -0.75: gradient value 0.75,
    // which the map (covering 0 to 0.5) does not hold.
    Trace_Setup setup;
    setup.files["scene.dat"] = Facing_Plane(
        "GRADIENT <1 0 0> COLOUR_MAP [0.0 0.5 COLOUR RED 1.0 COLOUR RED 1.0] END_COLOUR_MAP");
    Trace_Run r = Run_Trace({"-iscene.dat", "+ft", "-oout.tga", "-w1", "-h1"}, setup);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Rendering...\nNo colour for value: 0.75\n"), std::string::npos) << r.out;
    std::string tga = r.file("out.tga");
    ASSERT_EQ(tga.size(), 18u + 3);
    EXPECT_EQ(Pixel(tga, 1, 0, 0), BLACK_BGR);
}

TEST(Texture_Cli, NoiseCounters) {
    struct Case {
        const char *scene;
        const char *noise, *dnoise;
    };
    // The tables take ten vector-noise calls; one bozo pixel takes one noise
    // call, and seven more vector-noise calls with turbulence.
    const Case cases[] = {
        {"", "  Calls to Noise:            0\n", "  Calls to DNoise:          10\n"},
        {"BOZO", "  Calls to Noise:            1\n", "  Calls to DNoise:          10\n"},
        {"BOZO TURBULENCE 0.5", "  Calls to Noise:            1\n",
         "  Calls to DNoise:          17\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scene);
        Trace_Setup setup;
        setup.files["scene.dat"] = *c.scene ? Facing_Plane(c.scene) : "";
        Trace_Run r = Run_Trace({"-iscene.dat", "-w1", "-h1"}, setup);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.noise), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.dnoise), std::string::npos) << r.out;
    }
}

TEST(Texture_Cli, ExampleScenesRender) {
    for (const char *name : {"patterns.dat", "bumps.dat"}) {
        SCOPED_TRACE(name);
        std::string path = std::string(EXAMPLES_DIR) + "/" + name;
        Trace_Run r = Run_Trace({"-i" + path, "+ft", "-oout.tga", "-w16", "-h12"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.find("No colour for value"), std::string::npos);
        EXPECT_EQ(r.file("out.tga").size(), 18u + 16 * 12 * 3);
    }
}

}  // namespace
