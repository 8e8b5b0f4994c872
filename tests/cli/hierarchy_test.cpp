// +u, the bounding hierarchy: every scene renders to the same output bytes
// with it as without, and the standard output differs only in the settings
// line and the counters of the tests made, which are fewer.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"

namespace {

namespace fs = std::filesystem;

// The number in the first column of a counter line ("  Sphere   123  45").
long long counter(const std::string &out, const std::string &name) {
    size_t at = out.find("\n  " + name);
    if (at == std::string::npos) return -1;
    std::istringstream in(out.substr(at + 3 + name.size()));
    long long value = -1;
    in >> value;
    return value;
}

struct Both {
    Trace_Run flat, walked;
};

// Renders the scene both ways with the same words; the picture goes to
// out.<extension> (raw files take the base name: out.r8, out.g8, out.b8).
Both render_both(const std::string &scene_file, std::vector<std::string> words,
                 Trace_Setup setup, const std::string &extension = "tga") {
    words.insert(words.begin(), "-i" + scene_file);
    words.push_back(extension == "r8" ? "-oout" : "-oout." + extension);
    Both both;
    std::vector<std::string> flat = words, walked = words;
    flat.push_back("-u");
    walked.push_back("+u");
    both.flat = Run_Trace(flat, setup);
    both.walked = Run_Trace(walked, setup);
    return both;
}

void expect_same(const Both &b, const std::string &extension, const std::string &what) {
    ASSERT_EQ(b.flat.status, 0) << what << "\n" << b.flat.err;
    EXPECT_EQ(b.flat.err, "") << what;
    EXPECT_EQ(b.walked.status, 0) << what;
    EXPECT_EQ(b.walked.err, b.flat.err) << what;
    std::string picture = b.flat.file("out." + extension);
    EXPECT_FALSE(picture.empty()) << what << "\n" << b.flat.out << b.flat.err;
    EXPECT_TRUE(picture == b.walked.file("out." + extension)) << what << ": the pictures differ";
    EXPECT_EQ(Without_Test_Counters(b.walked.out), Without_Test_Counters(b.flat.out)) << what;
    EXPECT_NE(b.walked.out.find("Options in effect: "), std::string::npos);
    EXPECT_NE(b.walked.out.find(" +u -q"), std::string::npos) << what << "\n" << b.walked.out;
    EXPECT_EQ(b.flat.out.find("+u"), std::string::npos) << what;
}

std::vector<std::string> scenes_in(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".dat") names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::string SOURCE = fs::path(EXAMPLES_DIR).parent_path().string();

// ---------------------------------------------------------------- scenes of the tree

// Every scene users are given, and every benchmark scene, at a small size,
// as a Targa picture and as an anti-aliased dump on four threads.
TEST(Hierarchy, ExampleAndBenchmarkScenesRenderTheSame) {
    std::vector<std::string> scenes = scenes_in(EXAMPLES_DIR);
    for (const std::string &s : scenes_in(SOURCE + "/bench/scenes")) scenes.push_back(s);
    ASSERT_GE(scenes.size(), 15u);
    for (const std::string &scene : scenes) {
        Trace_Setup setup;
        setup.env["ORVO_THREADS"] = "4";
        std::string library = "+l" + fs::path(scene).parent_path().string();
        expect_same(render_both(scene, {library, "+ft", "+w40", "+h30"}, setup), "tga", scene);
        expect_same(
            render_both(scene, {library, "+fd", "+w24", "+h18", "+a0.1", "+q7"}, setup, "dis"),
            "dis", scene + " +a +q7");
    }
}

// ---------------------------------------------------------------- small scenes

const char *const CAMERA_AND_LIGHTS =
    "VIEW_POINT LOCATION <0 3 -9> RIGHT <1.333 0 0> LOOK_AT <0 0.5 0> END_VIEW_POINT\n"
    "OBJECT SPHERE <0 0 0> 0.5 END_SPHERE TRANSLATE <-8 10 -6> LIGHT_SOURCE "
    "COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n"
    "OBJECT SPHERE <0 0 0> 0.5 END_SPHERE TRANSLATE <6 4 -8> LIGHT_SOURCE "
    "COLOUR RED 0.5 GREEN 0.4 BLUE 0.6 END_OBJECT\n";

struct Scene_Case {
    const char *name;
    std::string body;
};

// A row of spheres, many enough that the hierarchy has levels, each its own
// object; the texture is given whole.
std::string sphere_row(int count, double y, const std::string &texture) {
    std::string row;
    for (int i = 0; i < count; i++) {
        double x = -4.0 + 8.0 * i / count;
        row += "OBJECT SPHERE <" + std::to_string(x) + " " + std::to_string(y) + " " +
               std::to_string(0.3 * (i % 5)) + "> 0.2 END_SPHERE " + texture + " END_OBJECT\n";
    }
    return row;
}

// A grid of spheres at height y, count by count, each its own object.
std::string sphere_layer(int count, double y, const std::string &texture) {
    std::string layer;
    for (int i = 0; i < count; i++)
        for (int j = 0; j < count; j++)
            layer += "OBJECT SPHERE <" + std::to_string(-3.0 + 6.0 * i / count) + " " +
                     std::to_string(y) + " " + std::to_string(-1.0 + 6.0 * j / count) +
                     "> 0.35 END_SPHERE " + texture + " END_OBJECT\n";
    return layer;
}

// A sheet of count by count pairs of triangles, rising and falling, from
// (x, y, z) along x and z, as shapes of a union.
std::string triangle_sheet(int count, double x, double y, double z) {
    std::string sheet;
    auto at = [&](int i, int j) {
        double h = y + 0.3 * ((i * 7 + j * 3) % 5) / 5.0;
        return "<" + std::to_string(x + 0.5 * i) + " " + std::to_string(h) + " " +
               std::to_string(z + 0.5 * j) + ">";
    };
    for (int i = 0; i < count; i++)
        for (int j = 0; j < count; j++)
            sheet += "TRIANGLE " + at(i, j) + " " + at(i + 1, j) + " " + at(i + 1, j + 1) +
                     " END_TRIANGLE TRIANGLE " + at(i, j) + " " + at(i + 1, j + 1) + " " +
                     at(i, j + 1) + " END_TRIANGLE\n";
    return sheet;
}

// A ring of count small spheres around (x, y, z), as shapes of a union.
std::string sphere_ring(int count, double x, double y, double z, double radius) {
    std::string ring;
    for (int i = 0; i < count; i++) {
        double a = 6.2831853 * i / count;
        ring += "SPHERE <" + std::to_string(x + radius * std::cos(a)) + " " + std::to_string(y) +
                " " + std::to_string(z + radius * std::sin(a)) + "> 0.22 END_SPHERE ";
    }
    return ring + "\n";
}

const Scene_Case CASES[] = {
    // A shadow ray from the floor meets an opaque sphere of the lower layer
    // first along the ray but a patterned, transparent one of the upper
    // layer first in the list: the flat loop colours the light through the
    // upper one (calling the noise) before the lower one blocks it.
    {"shadows through patterned transparent blockers listed before opaque ones",
     "OBJECT SPHERE <0 0 0> 0.5 END_SPHERE TRANSLATE <0.3 12 1.1> LIGHT_SOURCE "
     "COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n" +
         sphere_layer(6, 2.0,
                      "TEXTURE BOZO COLOUR_MAP [0.0 0.5 COLOUR RED 1 GREEN 0.3 BLUE 0.2 ALPHA 0.7 "
                      "COLOUR RED 0.3 GREEN 1 BLUE 0.4 ALPHA 0.8] [0.5 1.0 COLOUR RED 0.3 GREEN 1 "
                      "BLUE 0.4 ALPHA 0.8 COLOUR RED 0.2 GREEN 0.4 BLUE 1 ALPHA 0.9] END_COLOUR_MAP "
                      "SCALE <0.3 0.3 0.3> END_TEXTURE") +
         sphere_layer(6, 0.5, "TEXTURE COLOUR RED 0.9 GREEN 0.9 BLUE 0.9 END_TEXTURE") +
         "OBJECT PLANE <0 1 0> -1 END_PLANE TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 END_TEXTURE "
         "END_OBJECT\n"},
    // Blockers whose first layer is always opaque stop a shadow ray where
    // the walk meets them; the others go through the flat loop in list
    // order. Rows of each kind: an object colour with alpha under an
    // opaque texture (transparent below quality 6 only), a transparent
    // first layer over an opaque one, a texture without colour, an opaque
    // first layer over a transparent one, an object colour alone.
    {"blockers that always stop the light beside ones that may not",
     "OBJECT SPHERE <0 0 0> 0.5 END_SPHERE TRANSLATE <0.3 12 1.1> LIGHT_SOURCE "
     "COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n" +
         sphere_row(9, 2.6, "COLOUR RED 1 ALPHA 0.6 TEXTURE COLOUR RED 0.5 END_TEXTURE") +
         sphere_row(9, 2.2,
                    "TEXTURE COLOUR RED 0.5 ALPHA 0.5 END_TEXTURE TEXTURE COLOUR BLUE 1 "
                    "END_TEXTURE") +
         sphere_row(9, 1.8, "TEXTURE AMBIENT 0.3 END_TEXTURE") +
         sphere_row(9, 1.4,
                    "TEXTURE COLOUR BLUE 1 END_TEXTURE TEXTURE COLOUR RED 1 ALPHA 0.5 "
                    "END_TEXTURE") +
         sphere_row(9, 1.0, "COLOUR GREEN 1") +
         "OBJECT PLANE <0 1 0> -1 END_PLANE TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 END_TEXTURE "
         "END_OBJECT\n"},
    {"every primitive",
     "OBJECT PLANE <0 1 0> -1 END_PLANE TEXTURE CHECKER COLOUR RED 1 GREEN 1 BLUE 1 "
     "COLOUR RED 0.2 GREEN 0.2 BLUE 0.3 REFLECTION 0.3 END_TEXTURE END_OBJECT\n"
     "OBJECT SPHERE <-2 0 0> 0.8 END_SPHERE TEXTURE COLOUR RED 1 PHONG 0.8 END_TEXTURE END_OBJECT\n"
     "OBJECT TRIANGLE <-1 -1 1> <1 -1 1> <0 1.5 1.5> END_TRIANGLE COLOUR RED 0.2 GREEN 0.9 "
     "TEXTURE COLOUR GREEN 0.9 END_TEXTURE END_OBJECT\n"
     "OBJECT SMOOTH_TRIANGLE <1 -1 0> <0 0 -1> <2.5 -1 0> <0.5 0.5 -1> <1.7 1 0> <-0.5 0 -1> "
     "END_SMOOTH_TRIANGLE TEXTURE COLOUR BLUE 0.9 SPECULAR 0.7 END_TEXTURE END_OBJECT\n"
     "OBJECT QUADRIC <1 0 1> <0 0 0> <0 0 0> -0.04 END_QUADRIC BOUNDED_BY SPHERE <0 0 0> 2 "
     "END_SPHERE END_BOUND TRANSLATE <3 0 2> TEXTURE COLOUR RED 0.9 GREEN 0.9 END_TEXTURE "
     "END_OBJECT\n"
     "OBJECT QUARTIC < 1.0 0.0 0.0 0.0 2.0 0.0 0.0 2.0 0.0 -2.32 0.0 0.0 0.0 0.0 0.0 0.0 0.0 "
     "0.0 0.0 0.0 1.0 0.0 0.0 2.0 0.0 1.68 0.0 0.0 0.0 0.0 1.0 0.0 -2.32 0.0 0.7056 > "
     "END_QUARTIC TEXTURE COLOUR RED 0.95 GREEN 0.75 BLUE 0.2 END_TEXTURE SCALE <0.5 0.5 0.5> "
     "TRANSLATE <0 1.5 3> END_OBJECT\n" +
         sphere_row(12, 2.5, "TEXTURE COLOUR RED 0.5 GREEN 0.5 BLUE 1 REFLECTION 0.5 END_TEXTURE")},
    {"CSG union, intersection and difference, nested and moved",
     "OBJECT UNION SPHERE <0 0 0> 1 END_SPHERE SPHERE <0.8 0 0> 0.7 END_SPHERE END_UNION "
     "TEXTURE COLOUR RED 0.9 PHONG 0.5 END_TEXTURE TRANSLATE <-2.5 0 0> END_OBJECT\n"
     "OBJECT INTERSECTION SPHERE <0 0 -0.5> 1 END_SPHERE SPHERE <0 0 0.5> 1 END_SPHERE "
     "END_INTERSECTION TEXTURE COLOUR GREEN 0.9 END_TEXTURE ROTATE <0 40 0> END_OBJECT\n"
     "OBJECT DIFFERENCE INTERSECTION PLANE <0 1 0> 1 END_PLANE PLANE <0 -1 0> 1 END_PLANE "
     "PLANE <1 0 0> 1 END_PLANE PLANE <-1 0 0> 1 END_PLANE PLANE <0 0 1> 1 END_PLANE "
     "PLANE <0 0 -1> 1 END_PLANE END_INTERSECTION SPHERE <-1 1 -1> 1.2 END_SPHERE "
     "END_DIFFERENCE TEXTURE COLOUR BLUE 0.9 END_TEXTURE SCALE <0.8 0.8 0.8> "
     "ROTATE <0 -30 0> TRANSLATE <2.5 0 1> END_OBJECT\n"
     "OBJECT INTERSECTION QUADRIC <1 0 1> <0 0 0> <0 0 0> -0.25 END_QUADRIC "
     "PLANE <0 1 0> 1.5 END_PLANE PLANE <0 -1 0> 0 END_PLANE "
     "UNION TRIANGLE <-2 0 -2> <2 0 -2> <0 3 0> END_TRIANGLE SPHERE <0 1 0> 2 END_SPHERE "
     "END_UNION END_INTERSECTION TRANSLATE <0 0 3> END_OBJECT\n" +
         sphere_row(10, -1.5, "TEXTURE COLOUR RED 1 GREEN 0.5 END_TEXTURE")},
    // Unions of many members go through trees of their members' boxes.
    {"big unions: a mesh, rings, nested, moved, in CSG, in composites and as bounds",
     "OBJECT UNION " + triangle_sheet(4, -3.5, -1.0, -1.0) +
         "SMOOTH_TRIANGLE <-3.5 -0.5 2> <0 1 0> <-2.5 -0.5 2> <0 1 0> <-3 0.5 2> <0 0 -1> "
         "END_SMOOTH_TRIANGLE END_UNION TEXTURE COLOUR RED 0.4 GREEN 0.8 BLUE 0.4 REFLECTION 0.3 "
         "END_TEXTURE END_OBJECT\n"
         "OBJECT UNION " +
         sphere_ring(18, 0, 0, 0, 1.2) + "PLANE <0 1 0> -1.2 END_PLANE END_UNION "
         "BOUNDED_BY SPHERE <0 0 0> 2 END_SPHERE END_BOUND "
         "TEXTURE COLOUR RED 0.9 GREEN 0.5 REFLECTION 0.5 PHONG 0.6 END_TEXTURE "
         "ROTATE <20 0 10> TRANSLATE <0 0.5 0.5> END_OBJECT\n"
         "OBJECT UNION UNION " +
         sphere_ring(16, 2.5, 0.3, 1.0, 0.8) + "END_UNION UNION " +
         triangle_sheet(3, 1.5, -0.9, 0.5) +
         "END_UNION END_UNION TEXTURE COLOUR BLUE 0.9 GREEN 0.4 END_TEXTURE END_OBJECT\n"
         "OBJECT DIFFERENCE SPHERE <0 0 0> 1.4 END_SPHERE UNION " +
         sphere_ring(16, 0, 0.9, 0, 0.9) +
         "END_UNION END_DIFFERENCE TEXTURE COLOUR RED 1 GREEN 1 END_TEXTURE "
         "TRANSLATE <-2.2 1.8 2> END_OBJECT\n"
         "OBJECT INTERSECTION SPHERE <2 1.8 2> 1.1 END_SPHERE UNION " +
         sphere_ring(20, 2, 1.8, 2, 0.8) +
         "END_UNION END_INTERSECTION TEXTURE COLOUR GREEN 1 BLUE 1 ALPHA 0.4 END_TEXTURE "
         "END_OBJECT\n"
         "COMPOSITE OBJECT UNION " +
         sphere_ring(16, 0, 2.4, 2.5, 0.6) +
         "END_UNION TEXTURE COLOUR RED 1 END_TEXTURE END_OBJECT OBJECT UNION " +
         triangle_sheet(3, -0.8, 2.6, 1.5) +
         "END_UNION TEXTURE COLOUR BLUE 1 END_TEXTURE END_OBJECT END_COMPOSITE\n"
         "OBJECT SPHERE <0 -0.4 -1.5> 0.9 END_SPHERE BOUNDED_BY UNION " +
         sphere_ring(16, 0, -0.4, -1.5, 0.5) +
         "END_UNION END_BOUND TEXTURE COLOUR RED 0.7 GREEN 0.7 BLUE 0.7 END_TEXTURE "
         "END_OBJECT\n"},
    {"composites with and without bounding shapes, and shapes cut by their bounds",
     "COMPOSITE\n" + sphere_row(8, 0, "TEXTURE COLOUR RED 1 END_TEXTURE") +
         "COMPOSITE " + sphere_row(6, 1, "TEXTURE COLOUR GREEN 1 END_TEXTURE") +
         "BOUNDED_BY SPHERE <0 1 0> 5 END_SPHERE END_BOUND END_COMPOSITE\n"
         "END_COMPOSITE\n"
         "COMPOSITE " +
         sphere_row(6, 2, "TEXTURE COLOUR BLUE 1 END_TEXTURE") +
         "OBJECT PLANE <0 0 1> 4 END_PLANE BOUNDED_BY SPHERE <0 0 -4> 3 END_SPHERE END_BOUND "
         "TEXTURE COLOUR RED 1 GREEN 1 END_TEXTURE END_OBJECT\n"
         "BOUNDED_BY SPHERE <0 1 0> 3 END_SPHERE END_BOUND END_COMPOSITE\n"
         "OBJECT SPHERE <0 -0.5 1> 1.2 END_SPHERE BOUNDED_BY SPHERE <0.5 -0.5 1> 0.6 END_SPHERE "
         "END_BOUND TEXTURE COLOUR RED 0.6 GREEN 0.6 BLUE 0.6 END_TEXTURE END_OBJECT\n"
         "OBJECT PLANE <0 1 0> -1.5 END_PLANE BOUNDED_BY SPHERE <0 -1.5 0> 4 END_SPHERE END_BOUND "
         "END_OBJECT\n"},
    {"inverted shapes",
     "OBJECT SPHERE <0 0 0> 20 END_SPHERE INVERSE TEXTURE COLOUR RED 0.3 GREEN 0.3 BLUE 0.5 "
     "END_TEXTURE END_OBJECT\n"
     "OBJECT TRIANGLE <-1 -1 1> <1 -1 1> <0 1 1> END_TRIANGLE INVERSE TEXTURE COLOUR GREEN 1 "
     "END_TEXTURE BOUNDED_BY SPHERE <0 0 1> 3 END_SPHERE END_BOUND END_OBJECT\n"
     "OBJECT INTERSECTION SPHERE <0 0 0> 1 END_SPHERE SPHERE <0 0.5 0> 0.6 END_SPHERE INVERSE "
     "END_INTERSECTION TEXTURE COLOUR RED 1 END_TEXTURE TRANSLATE <-2 0 0> END_OBJECT\n"
     "OBJECT UNION SPHERE <0 0 0> 0.7 END_SPHERE PLANE <0 1 0> -0.5 END_PLANE END_UNION INVERSE "
     "TEXTURE COLOUR BLUE 1 END_TEXTURE TRANSLATE <2 0 0> END_OBJECT\n" +
         sphere_row(8, 1.5, "TEXTURE COLOUR RED 1 GREEN 1 END_TEXTURE")},
    {"refraction, reflection and transparent layers",
     "OBJECT PLANE <0 1 0> -1 END_PLANE TEXTURE CHECKER COLOUR RED 1 GREEN 1 BLUE 1 "
     "COLOUR RED 0.1 GREEN 0.1 BLUE 0.1 END_TEXTURE END_OBJECT\n"
     "OBJECT SPHERE <0 0 -1> 1 END_SPHERE TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 ALPHA 0.9 "
     "REFRACTION 1 IOR 1.5 END_TEXTURE END_OBJECT\n"
     "OBJECT SPHERE <0 0 -1> 0.5 END_SPHERE TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 ALPHA 0.7 "
     "REFRACTION 1 IOR 1.33 END_TEXTURE END_OBJECT\n" +
         sphere_row(16, 0, "TEXTURE COLOUR RED 0.3 GREEN 0.3 BLUE 0.3 REFLECTION 0.8 END_TEXTURE") +
         sphere_row(16, 1, "TEXTURE COLOUR RED 0.5 GREEN 1 BLUE 0.5 ALPHA 0.5 END_TEXTURE")},
    {"texture randomness (one thread) and fog",
     "FOG COLOUR RED 0.5 GREEN 0.5 BLUE 0.6 20.0 END_FOG\n"
     "OBJECT PLANE <0 1 0> -1 END_PLANE TEXTURE 0.4 COLOUR RED 0.8 GREEN 0.8 BLUE 0.8 "
     "END_TEXTURE END_OBJECT\n" +
         sphere_row(20, 0, "TEXTURE 0.6 COLOUR RED 1 GREEN 0.6 BLUE 0.3 END_TEXTURE") +
         sphere_row(20, 0.6,
                    "TEXTURE 0.3 COLOUR RED 0.5 GREEN 0.7 BLUE 1 REFLECTION 0.3 END_TEXTURE")},
};

// A few objects are walked as a flat list even with +u; these 36 spheres
// behind the camera and the lights put every scene over that count, so
// that its rays walk a tree without changing what the camera sees.
std::string grid_behind() {
    std::string grid;
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 6; j++)
            grid += "OBJECT SPHERE <" + std::to_string(-5.0 + 2.0 * i) + " " +
                    std::to_string(-1.0 + 2.0 * j) +
                    " -20> 0.3 END_SPHERE TEXTURE COLOUR RED 0.5 END_TEXTURE END_OBJECT\n";
    return grid;
}

TEST(Hierarchy, SmallScenesRenderTheSameAtEveryQualityAndWithAntialiasing) {
    for (const Scene_Case &c : CASES) {
        Trace_Setup setup;
        setup.files["scene.dat"] = std::string(CAMERA_AND_LIGHTS) + c.body + grid_behind();
        for (const char *quality : {"+q0", "+q1", "+q3", "+q5", "+q7", "+q9"})
            expect_same(render_both("scene.dat", {"+ft", "+w32", "+h24", quality}, setup), "tga",
                        std::string(c.name) + " " + quality);
        expect_same(render_both("scene.dat", {"+ft", "+w32", "+h24", "+a0.05"}, setup), "tga",
                    std::string(c.name) + " +a");
        Both raw = render_both("scene.dat", {"+fr", "+w20", "+h16"}, setup, "r8");
        expect_same(raw, "r8", std::string(c.name) + " raw");
        for (const char *file : {"out.g8", "out.b8"})
            EXPECT_TRUE(raw.flat.file(file) == raw.walked.file(file)) << c.name << " " << file;
    }
}

// With +u a shadow ray first tests the object that last stopped a ray
// towards the same light in the same pixel; that object may lie beyond the
// light or behind the start of the next ray, be the light itself, or come
// after a transparent object in the list, and the answer must still be the
// flat loop's. Light B stands between the floor and light A, and the two
// are among the last four of nineteen lights, which share one hint: a ray
// towards B may be handed B, the blocker of the ray towards A before it.
// Opaque spheres stand around, above and beyond the lights, under a
// ceiling; a mirror and the floor send each pixel's second rays to points
// above the lights, from where the blockers of the first lie beyond them,
// and every pixel is traced nine times (+a0). The second scene puts an opaque layer
// of spheres between the floor and a patterned transparent one listed
// before it (the last read comes first): the flat loop colours the light
// through the upper one (calling the noise) before the lower one blocks
// it, which a hint of the lower one must not skip.
TEST(Hierarchy, ShadowHintsGiveTheFlatAnswer) {
    std::string lights =
        "OBJECT SPHERE <0 0 0> 0.4 END_SPHERE TRANSLATE <0 9 0> LIGHT_SOURCE "
        "COLOUR RED 0.6 GREEN 0.6 BLUE 0.6 END_OBJECT\n"
        "OBJECT SPHERE <0 0 0> 0.4 END_SPHERE TRANSLATE <0 5 0> LIGHT_SOURCE "
        "COLOUR RED 0.5 GREEN 0.3 BLUE 0.2 END_OBJECT\n";
    for (int i = 0; i < 15; i++) {
        double a = 6.2831853 * i / 15;
        lights += "OBJECT SPHERE <0 0 0> 0.5 END_SPHERE TRANSLATE <" +
                  std::to_string(30 * std::cos(a)) + " 12 " + std::to_string(30 * std::sin(a)) +
                  "> LIGHT_SOURCE COLOUR RED 0.04 GREEN 0.04 BLUE 0.04 END_OBJECT\n";
    }
    const std::string opaque = "TEXTURE COLOUR RED 0.8 GREEN 0.7 BLUE 0.6 END_TEXTURE";
    std::string blockers;
    for (const char *sphere :
         {"<1.2 7 0.4> 0.6", "<-1 3 1> 0.5", "<0 11 0> 0.8", "<0.6 4 -0.5> 0.3", "<-1.5 9.5 -1> 0.7",
          "<1 6 -1.2> 0.4", "<-0.4 1 -0.3> 0.5"})
        blockers += std::string("OBJECT SPHERE ") + sphere + " END_SPHERE " + opaque + " END_OBJECT\n";
    const std::string floor =
        "OBJECT PLANE <0 1 0> -1 END_PLANE TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 END_TEXTURE "
        "END_OBJECT\n";
    const std::string mirrors =
        "OBJECT SPHERE <2 0.2 1> 1.1 END_SPHERE TEXTURE COLOUR RED 0.2 GREEN 0.2 BLUE 0.2 "
        "REFLECTION 0.9 END_TEXTURE END_OBJECT\n"
        "OBJECT PLANE <0 1 0> -1 END_PLANE TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 REFLECTION 0.6 "
        "END_TEXTURE END_OBJECT\n"
        "OBJECT PLANE <0 1 0> 13 END_PLANE " + opaque + " END_OBJECT\n";
    const std::string layers =
        "OBJECT SPHERE <0 0 0> 0.5 END_SPHERE TRANSLATE <0.3 12 1.1> LIGHT_SOURCE "
        "COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n" +
        sphere_layer(6, 0.5, opaque) +
        sphere_layer(6, 2.0,
                     "TEXTURE BOZO COLOUR_MAP [0.0 1.0 COLOUR RED 1 GREEN 0.3 BLUE 0.2 ALPHA 0.7 "
                     "COLOUR RED 0.3 GREEN 1 BLUE 0.4 ALPHA 0.8] END_COLOUR_MAP "
                     "SCALE <0.3 0.3 0.3> END_TEXTURE") +
        floor;
    const Scene_Case scenes[] = {
        {"lights sharing a hint, blockers beyond them", lights + blockers + mirrors},
        {"a transparent layer listed before an opaque one", layers},
    };
    for (const Scene_Case &c : scenes) {
        Trace_Setup setup;
        setup.files["scene.dat"] = std::string(CAMERA_AND_LIGHTS) + c.body + grid_behind();
        for (const char *threads : {"1", "4"}) {
            setup.env["ORVO_THREADS"] = threads;
            expect_same(render_both("scene.dat", {"+ft", "+w24", "+h18", "+a0"}, setup), "tga",
                        std::string(c.name) + " +a0 on " + threads);
        }
        expect_same(render_both("scene.dat", {"+ft", "+w32", "+h24", "+q9"}, setup), "tga",
                    std::string(c.name) + " +q9");
    }
}

// CSG nested twenty deep takes more queues than the pool has: the program
// ends at the first ray that tests it, and with +u at the same ray, so that
// the lines written before are the same.
TEST(Hierarchy, RunningOutOfQueuesEndsAtTheSameRay) {
    std::string deep = "SPHERE <0 0 0> 1 END_SPHERE";
    for (int i = 0; i < 20; i++)
        deep = "INTERSECTION " + deep + " SPHERE <0 0 0> 2 END_SPHERE END_INTERSECTION";
    Trace_Setup setup;
    setup.files["scene.dat"] = std::string(CAMERA_AND_LIGHTS) + sphere_row(12, 2, "") +
                               "OBJECT " + deep + " TRANSLATE <1.5 -0.5 0> END_OBJECT\n";
    Both b = render_both("scene.dat", {"+ft", "+w16", "+h12", "+v"}, setup);
    EXPECT_EQ(b.flat.status, 1);
    EXPECT_EQ(b.flat.err, "\nOut of prioqs");
    EXPECT_EQ(b.walked.status, b.flat.status);
    EXPECT_EQ(b.walked.err, b.flat.err);
    EXPECT_EQ(Without_Test_Counters(b.walked.out), Without_Test_Counters(b.flat.out));
    EXPECT_TRUE(b.walked.file("out.tga") == b.flat.file("out.tga"));
}

// The debug output (+z) reports every test's arithmetic errors: with +z the
// flat list is kept, and everything is the same but the settings line.
TEST(Hierarchy, DebugOutputIsTheSame) {
    Trace_Setup setup;
    setup.files["scene.dat"] =
        std::string(CAMERA_AND_LIGHTS) + sphere_row(12, 0, "TEXTURE COLOUR RED 1 END_TEXTURE") +
        "OBJECT INTERSECTION QUARTIC < 1.0 0.0 0.0 0.0 2.0 0.0 0.0 2.0 0.0 -2.32 0.0 0.0 0.0 0.0 "
        "0.0 0.0 0.0 0.0 0.0 0.0 1.0 0.0 0.0 2.0 0.0 1.68 0.0 0.0 0.0 0.0 1.0 0.0 -2.32 0.0 0.7056 "
        "> END_QUARTIC SPHERE <0 0 0> 2 END_SPHERE END_INTERSECTION TRANSLATE <0 1.5 2> END_OBJECT\n";
    Both b = render_both("scene.dat", {"+ft", "+w8", "+h6", "+z"}, setup);
    ASSERT_EQ(b.flat.status, 0) << b.flat.err;
    std::string flat = b.flat.out, walked = b.walked.out;
    size_t at = walked.find(" +z +u ");
    ASSERT_NE(at, std::string::npos);
    walked.erase(at + 3, 3);
    EXPECT_TRUE(walked == flat);
    EXPECT_TRUE(b.walked.file("out.tga") == b.flat.file("out.tga"));
}

// A scene that fails to parse fails the same way with +u, and so does one
// whose tree is built and walked for a few lines before the file is full
// (a limit on the size of the files the program writes).
TEST(Hierarchy, ErrorsAreTheSame) {
    Trace_Setup setup;
    setup.files["scene.dat"] = std::string(CAMERA_AND_LIGHTS) + "OBJECT SPHERE <0 0 0> END_OBJECT\n";
    Both b = render_both("scene.dat", {"+ft", "+w8", "+h6"}, setup);
    EXPECT_NE(b.flat.status, 0);
    EXPECT_EQ(b.walked.status, b.flat.status);
    EXPECT_EQ(b.walked.err, b.flat.err);

    setup.in_child = [] {
        signal(SIGXFSZ, SIG_IGN);
        // The header and six lines of 100 pixels and a part of the seventh;
        // standard output, a file too, stays below it.
        struct rlimit limit = {2048, 2048};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    setup.files["scene.dat"] = std::string(CAMERA_AND_LIGHTS) +
                               sphere_row(30, 0, "TEXTURE COLOUR RED 1 END_TEXTURE") +
                               grid_behind();
    for (const char *verbose : {"-v", "+v"}) {
        SCOPED_TRACE(verbose);
        std::vector<std::string> words = {"-iscene.dat", "+ft", "+w100", "+h12", "-oout.tga",
                                          verbose};
        std::vector<std::string> flat = words, walked = words;
        flat.push_back("-u");
        walked.push_back("+u");
        Trace_Run f = Run_Trace(flat, setup), w = Run_Trace(walked, setup);
        EXPECT_EQ(f.status, 1);
        EXPECT_EQ(f.err, "Error writing output file out.tga\n");
        EXPECT_NE(f.out.find("Rendering...\n"), std::string::npos) << f.out;
        EXPECT_EQ(f.file("out.tga").size(), 2048u);
        EXPECT_EQ(w.file("out.tga"), f.file("out.tga"));
        EXPECT_EQ(w.status, f.status);
        EXPECT_EQ(w.err, f.err);
        EXPECT_EQ(Without_Test_Counters(w.out), Without_Test_Counters(f.out));
    }
}

// Two surfaces at the same depth on the ray straight ahead, in groups of
// boxes apart: a big green sphere whose box starts before that depth, and
// a small red triangle among small spheres just behind it, whose group
// starts exactly at it. The walk meets the sphere's hit first; the
// triangle, first in the list, must still take the tie, as without +u.
TEST(Hierarchy, AnEarlierObjectAtTheSameDepthInAFartherGroupTakesTheTie) {
    // Along +z from the origin: the sphere (centre <3 0 9>, radius 5) at
    // 9 - sqrt(25 - 9) = 5, the plane of the triangle at 5; both exactly.
    // Each object goes to the front of the list: the triangle, written
    // last, is first.
    std::string scene =
        "OBJECT SPHERE <3 0 9> 5 END_SPHERE "
        "TEXTURE COLOUR GREEN 1 AMBIENT 1 DIFFUSE 0 END_TEXTURE END_OBJECT\n";
    for (int i = 0; i < 16; i++) {  // 33 objects: enough for a tree
        const std::string x = std::to_string(-0.6 + 0.4 * (i % 4)),
                          y = std::to_string(-0.6 + 0.4 * (i / 4));
        scene += "OBJECT SPHERE <" + x + " " + y + " 5.3> 0.1 END_SPHERE END_OBJECT\n";
        scene += "OBJECT SPHERE <" + std::to_string(20 + i) + " 0 14> 0.3 END_SPHERE END_OBJECT\n";
    }
    scene += "OBJECT TRIANGLE <-1 -1 5> <-1 1 5> <1 0 5> END_TRIANGLE "
             "TEXTURE COLOUR RED 1 AMBIENT 1 DIFFUSE 0 END_TEXTURE END_OBJECT\n";
    Trace_Setup setup;
    setup.files["scene.dat"] = scene;
    Both b = render_both("scene.dat", {"+ft", "+w2", "+h2"}, setup);
    expect_same(b, "tga", "surfaces at one depth");
    // A tree was walked: the spheres of the boxes passed by are never tested.
    EXPECT_LT(counter(b.walked.out, "Sphere "), counter(b.flat.out, "Sphere ")) << b.walked.out;
    // Pixel (1, 0) looks straight ahead: the file's second, in blue, green,
    // red.
    std::string picture = b.walked.file("out.tga");
    ASSERT_EQ(picture.size(), 18u + 2 * 2 * 3);
    EXPECT_EQ(picture.substr(18 + 3, 3), std::string("\x00\x00\xff", 3));
}

}  // namespace
