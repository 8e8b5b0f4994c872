// A union of more triangles than the bound of the big trees (262,144),
// declared and placed as an imported model is, with a shape among them
// that has no box: with +u its tree (built on a grid, with big leaves, its
// boxes read from the list more than once) gives the same picture and the
// same standard output, but for the counters of the tests made.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli.h"

namespace {

// A rolling sheet of 2 * across * deep triangles over x and z in [-4, 4],
// with a tilted plane (no box) listed halfway through.
std::string big_sheet(int across, int deep) {
    auto at = [&](int i, int j) {
        double x = -4.0 + 8.0 * i / across, z = -4.0 + 8.0 * j / deep;
        double y = 0.2 * ((i * 7 + j * 13) % 11) / 11.0;
        std::string point = "<";
        point += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + ">";
        return point;
    };
    std::string sheet;
    sheet.reserve(static_cast<size_t>(across) * deep * 160);
    for (int j = 0; j < deep; j++) {
        if (j == deep / 2) sheet += "PLANE <0.1 1 0> -3 END_PLANE\n";
        for (int i = 0; i < across; i++)
            sheet += "TRIANGLE " + at(i, j) + " " + at(i + 1, j) + " " + at(i + 1, j + 1) +
                     " END_TRIANGLE TRIANGLE " + at(i, j) + " " + at(i + 1, j + 1) + " " +
                     at(i, j + 1) + " END_TRIANGLE\n";
    }
    return sheet;
}

}  // namespace

TEST(Big_Mesh, AUnionOverTheBoundOfTheBigTreesRendersTheSameWithTheTree) {
    Trace_Setup setup;
    setup.files["scene.dat"] =
        "VIEW_POINT LOCATION <0 6 -7> RIGHT <1.333 0 0> LOOK_AT <0 0 0> END_VIEW_POINT\n"
        "OBJECT SPHERE <0 0 0> 0.5 END_SPHERE TRANSLATE <-6 12 -5> LIGHT_SOURCE "
        "COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n"
        "DECLARE Mesh = OBJECT UNION\n" +
        big_sheet(514, 257) +
        "END_UNION TEXTURE COLOUR RED 0.7 GREEN 0.8 BLUE 0.6 REFLECTION 0.2 END_TEXTURE "
        "END_OBJECT\n"
        "OBJECT Mesh END_OBJECT\n";
    auto render = [&](const char *hierarchy) {
        return Run_Trace({"-iscene.dat", "+ft", "+w8", "+h6", hierarchy, "-oout.tga"}, setup);
    };
    Trace_Run flat = render("-u"), walked = render("+u");
    ASSERT_EQ(flat.status, 0) << flat.err;
    ASSERT_EQ(walked.status, 0) << walked.err;
    EXPECT_EQ(walked.err, flat.err);
    std::string picture = flat.file("out.tga");
    ASSERT_EQ(picture.size(), 18u + 8 * 6 * 3);
    EXPECT_TRUE(picture == walked.file("out.tga")) << "the pictures differ";
    EXPECT_EQ(Without_Test_Counters(walked.out), Without_Test_Counters(flat.out));
}
