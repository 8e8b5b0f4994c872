// Hostile and extreme input end to end: numbers that make no sense, scenes
// that run into the program's own limits, huge requests. Each must end in a
// defined picture or in the program's own message, never in undefined
// behaviour: under `make sanitize` any such behaviour aborts the run and
// fails the test through its exit status.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cli.h"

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

int byte_at(const std::string &data, size_t at) {
    return at < data.size() ? static_cast<unsigned char>(data[at]) : -1;
}

// Pixel (x, y) of a Targa file (top line first; blue, green, red).
Rgb targa_pixel(const std::string &tga, int width, int x, int y) {
    size_t at = 18 + (static_cast<size_t>(y) * width + x) * 3;
    return Rgb{byte_at(tga, at + 2), byte_at(tga, at + 1), byte_at(tga, at)};
}

// Pixel (x, y) of a dump file whose lines were written in order from line 0.
Rgb dump_pixel(const std::string &dis, int width, int x, int y) {
    size_t line = 4 + static_cast<size_t>(y) * (2 + 3 * width) + 2;
    return Rgb{byte_at(dis, line + x), byte_at(dis, line + width + x),
               byte_at(dis, line + 2 * width + x)};
}

Trace_Run render(const std::string &scene, std::vector<std::string> args) {
    Trace_Setup setup;
    setup.files["scene.dat"] = scene;
    args.insert(args.begin(), "-iscene.dat");
    return Run_Trace(args, setup);
}

std::string repeat(const std::string &text, int times) {
    std::string result;
    for (int i = 0; i < times; i++) result += text;
    return result;
}

// The value printed for a statistics line such as "  Refracted Rays:", or
// -1 when the line is missing.
long long statistic(const std::string &out, const std::string &label) {
    size_t at = out.find(label);
    if (at == std::string::npos) return -1;
    return std::stoll(out.substr(at + label.size()));
}

const std::string LIGHT_ABOVE =
    "OBJECT SPHERE <0 0 0> 1 END_SPHERE TRANSLATE <0 10 -10> LIGHT_SOURCE\n"
    "  COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n";

}  // namespace

// ---------------------------------------------------------------- nonsense numbers

TEST(Hostile, HugeAndInfiniteColoursAreClippedIntoBytes) {
    // At quality 0 a surface shows its plain colour unlit, so the pixel in
    // the middle is the colour clipped to 0..1: 1e308 and 1e999 (which reads
    // as infinity) give 255, their negatives 0, and 0.5 gives 127.
    struct Case {
        const char *colour;
        Rgb expected;
    } cases[] = {
        {"RED 1e308 GREEN -1e308 BLUE 0.5", {255, 0, 127}},
        {"RED 1e999 GREEN -1e999 BLUE 1e-999", {255, 0, 0}},
        {"RED 0.5 GREEN 1e999 BLUE -1e999", {127, 255, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.colour);
        Trace_Run r = render(std::string("OBJECT SPHERE <0 0 3> 2 END_SPHERE COLOUR ") + c.colour +
                                 " END_OBJECT\n",
                             {"+ft", "-oout.tga", "+w3", "+h3", "+q0"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(targa_pixel(r.file("out.tga"), 3, 1, 1), c.expected);
    }
}

TEST(Hostile, ANotANumberChannelIsWrittenAsZeroInEveryFormat) {
    // Two lights of red 1e308 and -1e308 on a surface of red 1e308: the
    // diffuse terms add +infinity and -infinity, and red is not a number.
    // Green and blue stay what they are without the infinities.
    auto scene = [](const char *red_one, const char *red_two, const char *red_surface) {
        return std::string("OBJECT SPHERE <0 0 0> 1 END_SPHERE TRANSLATE <0 10 -10> LIGHT_SOURCE\n"
                           "  COLOUR RED ") +
               red_one + " GREEN 1 BLUE 1 END_OBJECT\n" +
               "OBJECT SPHERE <0 0 0> 1 END_SPHERE TRANSLATE <0 -10 -10> LIGHT_SOURCE\n"
               "  COLOUR RED " +
               red_two + " GREEN 1 BLUE 1 END_OBJECT\n" +
               "OBJECT SPHERE <0 0 3> 2 END_SPHERE TEXTURE COLOUR RED " + red_surface +
               " GREEN 0.5 BLUE 0.25 AMBIENT 0 DIFFUSE 1 END_TEXTURE END_OBJECT\n";
    };
    const std::string broken = scene("1e308", "-1e308", "1e308");
    const std::string plain = scene("0", "0", "0");

    Trace_Run a = render(broken, {"+ft", "-oout.tga", "+w3", "+h3"});
    Trace_Run b = render(plain, {"+ft", "-oout.tga", "+w3", "+h3"});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    Rgb lit = targa_pixel(b.file("out.tga"), 3, 1, 1);
    ASSERT_GT(lit.green, 0);  // the middle is lit by both lights
    EXPECT_EQ(targa_pixel(a.file("out.tga"), 3, 1, 1), (Rgb{0, lit.green, lit.blue}));

    // With one light only, red is +infinity: clipped to 255.
    Trace_Run one = render(scene("1e308", "0", "1e308"), {"+ft", "-oout.tga", "+w3", "+h3"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(targa_pixel(one.file("out.tga"), 3, 1, 1).red, 255);

    Trace_Run dump = render(broken, {"+fd", "-oout.dis", "+w3", "+h3"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump_pixel(dump.file("out.dis"), 3, 1, 1), (Rgb{0, lit.green, lit.blue}));

    Trace_Run raw = render(broken, {"+fr", "-oout", "+w3", "+h3"});
    ASSERT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(byte_at(raw.file("out.r8"), 4), 0);
    EXPECT_EQ(byte_at(raw.file("out.g8"), 4), lit.green);
    EXPECT_EQ(byte_at(raw.file("out.b8"), 4), lit.blue);
}

TEST(Hostile, NumbersThatMakeNoSenseStillGiveAWholePicture) {
    // Every case reaches NaN or infinity somewhere: in a coordinate, a
    // transformation without an inverse, a texture index, a lattice cell, a
    // picture index, a fog or refraction weight. The render must finish with
    // every line written, at every quality and with anti-aliasing.
    struct Case {
        const char *name;
        std::string scene;
    } cases[] = {
        {"huge sphere far away",
         "OBJECT SPHERE <1e308 1e308 1e308> 1e308 END_SPHERE TEXTURE BOZO TURBULENCE 1e308\n"
         "  END_TEXTURE END_OBJECT\n"
         "OBJECT PLANE <0 1 0> -1e308 END_PLANE TEXTURE CHECKER COLOUR RED 1 COLOUR BLUE 1\n"
         "  END_TEXTURE END_OBJECT\n"},
        {"shapes scaled to nothing",
         "OBJECT SPHERE <0 0 3> 1 END_SPHERE SCALE <0 0 0> TEXTURE MARBLE END_TEXTURE END_OBJECT\n"
         "OBJECT QUADRIC <1 1 0> <0 0 0> <0 0 0> -1 END_QUADRIC SCALE <0 1 1>\n"
         "  TEXTURE WOOD SCALE <0 0 0> END_TEXTURE END_OBJECT\n"},
        {"textures scaled to nothing",
         "OBJECT PLANE <0 1 0> -1 END_PLANE TEXTURE CHECKER COLOUR RED 1 COLOUR BLUE 1\n"
         "  SCALE <0 0 0> END_TEXTURE END_OBJECT\n"
         "OBJECT SPHERE <0 0 4> 1 END_SPHERE TEXTURE GRANITE SCALE <0 0 0> END_TEXTURE END_OBJECT\n"
         "OBJECT SPHERE <2 0 4> 1 END_SPHERE TEXTURE AGATE SCALE <1e-320 0 0> END_TEXTURE END_OBJECT\n"
         "OBJECT SPHERE <-2 0 4> 1 END_SPHERE TEXTURE SPOTTED WAVES 1e308 SCALE <0 0 0>\n"
         "  END_TEXTURE END_OBJECT\n"
         "OBJECT SPHERE <-2 2 4> 1 END_SPHERE TEXTURE GRADIENT <1 1 1>\n"
         "  COLOUR_MAP [0 1 COLOUR RED 1 COLOUR BLUE 1] END_COLOUR_MAP SCALE <0 0 0>\n"
         "  END_TEXTURE END_OBJECT\n"
         "OBJECT SPHERE <2 2 4> 1 END_SPHERE TEXTURE BUMPS 1e308 SCALE <0 0 0> END_TEXTURE\n"
         "  END_OBJECT\n"},
        {"huge perturbations",
         "OBJECT SPHERE <0 0 3> 1 END_SPHERE TEXTURE RIPPLES 1e308 FREQUENCY 1e308 PHASE 1e308\n"
         "  END_TEXTURE END_OBJECT\n"
         "OBJECT SPHERE <1 1 3> 1 END_SPHERE TEXTURE WRINKLES 1e999 END_TEXTURE END_OBJECT\n"
         "OBJECT SPHERE <-1 1 3> 1 END_SPHERE TEXTURE DENTS -1e999 END_TEXTURE END_OBJECT\n"},
        {"camera of zero vectors",
         "VIEW_POINT LOCATION <0 0 -5> DIRECTION <0 0 0> UP <0 0 0> RIGHT <0 0 0> END_VIEW_POINT\n"
         "OBJECT SPHERE <0 0 0> 1 END_SPHERE END_OBJECT\n"},
        {"camera of infinite vectors",
         "VIEW_POINT LOCATION <1e308 -1e308 1e308> DIRECTION <1e308 1e308 1e308>\n"
         "  UP <1e308 0 0> RIGHT <0 1e308 0> ROTATE <1e308 1e308 1e308> END_VIEW_POINT\n"
         "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE BOZO END_TEXTURE END_OBJECT\n"},
        {"fog and glass at the edge of the doubles",
         "FOG COLOUR RED 1e308 GREEN 1 ALPHA 1e308 1e-320 END_FOG\n"
         "OBJECT SPHERE <0 0 3> 1 END_SPHERE TEXTURE COLOUR RED 1 ALPHA 1 REFRACTION 1\n"
         "  IOR 1e-320 END_TEXTURE END_OBJECT\n"
         "OBJECT SPHERE <0 0 6> 2 END_SPHERE TEXTURE COLOUR ALPHA 1e308 REFRACTION 1e308\n"
         "  IOR 1e308 REFLECTION 1e308 PHONG 1e308 SPECULAR 1e308 END_TEXTURE END_OBJECT\n"},
        {"polynomials of huge coefficients",
         "OBJECT QUARTIC <1e308 0 0 0 0 1e308 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1e308 0 0 0 0 0 0 0 0 0\n"
         "  1e308 0 0 0 -1e308> END_QUARTIC END_OBJECT\n"
         "OBJECT QUADRIC <1e308 1e308 -1e308> <1e308 1e308 1e308> <1e308 1e308 1e308> 1e308\n"
         "  END_QUADRIC END_OBJECT\n"
         "OBJECT TRIANGLE <1e300 0 0> <0 1e300 0> <0 0 1e300> END_TRIANGLE END_OBJECT\n"
         "OBJECT SMOOTH_TRIANGLE <-1 0 0> <1e308 1 0> <0 1 0> <1 1e308 0> <1 0 0> <0 0 1e308>\n"
         "  END_SMOOTH_TRIANGLE END_OBJECT\n"},
    };
    for (const Case &c : cases) {
        for (const char *quality : {"+q0", "+q3", "+q5", "+q7", "+q9"}) {
            SCOPED_TRACE(std::string(c.name) + " " + quality);
            Trace_Run r = render(LIGHT_ABOVE + c.scene,
                                 {"+ft", "-oout.tga", "+w4", "+h3", "+a0", quality});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.file("out.tga").size(), 18u + 4 * 3 * 3);
        }
    }
}

TEST(Hostile, ImageMapsAtNonsenseCoordinatesGiveAPixelOfThePicture) {
    // The picture index comes from fmod of the coordinate; an infinite or
    // NaN coordinate (turbulence of 1e308, a scale of 0) gives index 0
    // instead of an undefined conversion or "Picture index out of range".
    Trace_Setup setup;
    setup.files["scene.dat"] =
        "OBJECT PLANE <0 0 1> 1 END_PLANE TEXTURE IMAGEMAP <1 -1 0> GIF \"map.gif\"\n"
        "  TURBULENCE 1e308 END_TEXTURE END_OBJECT\n"
        "OBJECT SPHERE <0 0 0.5> 0.5 END_SPHERE TEXTURE IMAGEMAP <1 1 1> GIF \"map.gif\"\n"
        "  ALPHA ALL 1e308 SCALE <0 0 0> END_TEXTURE END_OBJECT\n";
    setup.files["map.gif"] = Read_File(std::string(TEST_DATA_DIR) + "/pictures/c4x3_87a.gif");
    ASSERT_FALSE(setup.files["map.gif"].empty());
    Trace_Run r = Run_Trace({"-iscene.dat", "+ft", "-oout.tga", "+w4", "+h4", "+q9", "+a0"}, setup);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.file("out.tga").size(), 18u + 4 * 4 * 3);
}

// ---------------------------------------------------------------- the program's own limits

TEST(Hostile, TwentyNestedIntersectionsRunOutOfQueues) {
    // The pool has 20 queues. The nearest-hit query holds one and every
    // intersection node being evaluated holds one more, so 19 nested
    // intersections fit and the 20th asks for a 21st queue.
    auto nested = [](int levels) {
        return "OBJECT " + repeat("INTERSECTION ", levels) + "SPHERE <0 0 3> 1 END_SPHERE " +
               repeat("END_INTERSECTION ", levels) + "END_OBJECT\n";
    };
    Trace_Run fits = render(nested(19), {"+w1", "+h1"});
    EXPECT_EQ(fits.status, 0) << fits.err;
    EXPECT_EQ(fits.err, "");

    Trace_Run r = render(nested(20), {"+ft", "-oout.tga", "+w1", "+h1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\nOut of prioqs");
    EXPECT_EQ(r.out.find("Statistics"), std::string::npos);

    // Unions hold no queue of their own: a thousand of them render.
    Trace_Run unions = render("OBJECT " + repeat("UNION ", 999) + "SPHERE <0 0 3> 1 END_SPHERE " +
                                  repeat("END_UNION ", 999) + "END_OBJECT\n",
                              {"+w2", "+h2"});
    EXPECT_EQ(unions.status, 0) << unions.err;
    EXPECT_EQ(unions.err, "");
}

TEST(Hostile, TenNestedGlassesEndAtTheTraceDepth) {
    // Ten glass spheres one inside the other. Each refraction is one trace
    // level deeper, so a ray enters six of them (levels 0 to 5) and the ray
    // of level 6 sees black: the refraction stack (ten deep) is never full.
    // A narrow view, so that every ray of the 2 x 2 picture goes through
    // the middle of the spheres.
    std::string scene = "VIEW_POINT LOCATION <0 0 -30> DIRECTION <0 0 20> END_VIEW_POINT\n";
    for (int radius = 10; radius >= 1; radius--)
        scene += "OBJECT SPHERE <0 0 0> " + std::to_string(radius) +
                 " END_SPHERE TEXTURE COLOUR RED 1 ALPHA 1 REFRACTION 1 IOR 1.1 END_TEXTURE"
                 " END_OBJECT\n";
    Trace_Run r = render(scene, {"+w2", "+h2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(statistic(r.out, "  Refracted Rays:"), 4 * 6) << r.out;
    EXPECT_EQ(statistic(r.out, "# Rays:"), 4 * 7) << r.out;
}

TEST(Hostile, AMillionTokensAreAllRead) {
    // 100 000 objects of 11 tokens each and a declaration of 11: a dot is
    // printed after every 1001 tokens, so 1 100 011 tokens give 1098 dots.
    std::string scene = "DECLARE S = SPHERE <0 0 0> 1 END_SPHERE\n";
    for (int i = 0; i < 100000; i++)
        scene += "OBJECT SPHERE S TRANSLATE <" + std::to_string(i) + " 0 50> END_SPHERE END_OBJECT\n";
    Trace_Run r = render(scene, {"+w1", "+h1"});
    ASSERT_EQ(r.status, 0) << r.err;
    size_t begin = r.out.find("Parsing...\n"), end = r.out.find("Rendering...");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    size_t dots = 0;
    for (size_t i = begin + 11; i < end; i++) dots += r.out[i] == '.';
    EXPECT_EQ(dots, 1098u);
}

// ---------------------------------------------------------------- huge requests

TEST(Hostile, LineNumbersBeyondSixteenBitsAreHeldAtTheEnds) {
    // First_Line and Last_Line are 16-bit: -99999999999 is held at -32768,
    // and a first line below 0 at 0. An empty range at the top, anti-aliased
    // (which traces one line above it), writes only the header.
    Trace_Run r = render("", {"+ft", "-oout.tga", "+w2", "+h2", "+a", "+s-2147483648",
                              "-e-99999999999"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("-s0 -e-32768\n"), std::string::npos) << r.out;
    std::string tga = r.file("out.tga");
    ASSERT_EQ(tga.size(), 18u);
    EXPECT_EQ(byte_at(tga, 10), 0x00);  // y origin 0
    EXPECT_EQ(byte_at(tga, 11), 0x00);

    // 2147483648 is held at 32767, and then at the picture's height.
    Trace_Run high = render("", {"+ft", "-oout.tga", "+w2", "+h2", "+s1", "+e2147483648"});
    ASSERT_EQ(high.status, 0) << high.err;
    EXPECT_NE(high.out.find("-s1 -e2\n"), std::string::npos) << high.out;
    EXPECT_EQ(high.file("out.tga").size(), 18u + 2 * 3);

    // 99999999999 is held at 32767, beyond the picture: refused.
    Trace_Run beyond = render("", {"+w2", "+h2", "+s99999999999"});
    EXPECT_EQ(beyond.status, 1);
    EXPECT_EQ(beyond.err, "\nThe first line must be below the picture's height of 2, not 32767\n");
    EXPECT_EQ(beyond.out, TITLE);
}

TEST(Hostile, TheWidestAndHighestPictureRendersALine) {
    // 32767 x 32767 is the largest picture: the renderer holds two lines of
    // it, so one line of it is cheap. The header gives the full size.
    Trace_Run r = render("", {"+ft", "-oout.tga", "+w32767", "+h32767", "+s5", "+e6"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string tga = r.file("out.tga");
    ASSERT_EQ(tga.size(), 18u + 32767u * 3);
    EXPECT_EQ(byte_at(tga, 12), 0xFF);
    EXPECT_EQ(byte_at(tga, 13), 0x7F);
    EXPECT_EQ(byte_at(tga, 14), 0xFF);
    EXPECT_EQ(byte_at(tga, 15), 0x7F);
}
