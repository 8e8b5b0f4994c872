// Geometry as a user sees it: the error for uneven scaling of a sphere, and
// the intersection counts in the statistics of tiny renders.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli.h"

namespace {

TEST(Geometry_Cli, SphereCannotBeScaledUnevenly) {
    const char *scenes[] = {
        "OBJECT SPHERE <0 0 0> 1 SCALE <1 2 1> END_SPHERE END_OBJECT\n",
        "OBJECT SPHERE <0 0 0> 1 END_SPHERE SCALE <2 2 1> END_OBJECT\n",
        "OBJECT UNION SPHERE <0 0 0> 1 END_SPHERE END_UNION SCALE <3 1 1> END_OBJECT\n",
    };
    for (const char *scene : scenes) {
        SCOPED_TRACE(scene);
        Trace_Setup setup;
        setup.files["scene.dat"] = scene;
        Trace_Run r = Run_Trace({"-iscene.dat"}, setup);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error - you cannot scale a sphere unevenly\n");
    }
}

TEST(Geometry_Cli, EvenScalingIsAccepted) {
    Trace_Setup setup;
    setup.files["scene.dat"] = "OBJECT SPHERE <0 0 0> 1 SCALE <2 2 2> END_SPHERE END_OBJECT\n";
    Trace_Run r = Run_Trace({"-iscene.dat", "-w1", "-h1"}, setup);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// The table of intersection tests from the statistics.
std::string Test_Table(const std::string &out) {
    std::string::size_type start = out.find("  Sphere ");
    std::string::size_type end = out.find("\n\n", start);
    if (start == std::string::npos || end == std::string::npos) return "";
    return out.substr(start, end - start + 1);
}

// A 2 x 2 picture from the default camera casts four primary rays with the
// directions (-0.5, 0, 1), (0, 0, 1), (-0.5, -0.5, 1) and (0, -0.5, 1). With
// no light sources and no mirrors these are the only rays.
TEST(Geometry_Cli, BoundedSphereAndPlaneCounts) {
    Trace_Setup setup;
    setup.files["scene.dat"] =
        "OBJECT SPHERE <0 0 5> 1 END_SPHERE\n"
        "  BOUNDED_BY SPHERE <0 0 5> 1.5 END_SPHERE END_BOUND END_OBJECT\n"
        "OBJECT PLANE <0 1 0> -2 END_PLANE END_OBJECT\n";
    Trace_Run r = Run_Trace({"-iscene.dat", "-w2", "-h2"}, setup);
    EXPECT_EQ(r.status, 0);
    // Only the ray along the axis meets the bound (the others pass it at
    // 2.24); the two rays going down meet the floor y = -2.
    EXPECT_EQ(Test_Table(r.out),
              "  Sphere            5           2\n"
              "  Plane             4           2\n"
              "  Triangle          0           0\n"
              "  Quadric           0           0\n"
              "  Quartic           0           0\n"
              "  Bounds            4           1\n");
}

TEST(Geometry_Cli, IntersectionTriangleAndQuadricCounts) {
    Trace_Setup setup;
    setup.files["scene.dat"] =
        "OBJECT INTERSECTION SPHERE <0 0 5> 1 END_SPHERE SPHERE <0 0 5.5> 1 END_SPHERE\n"
        "  END_INTERSECTION END_OBJECT\n"
        "OBJECT TRIANGLE <-20 -20 10> <20 -20 10> <0 20 10> END_TRIANGLE END_OBJECT\n"
        "OBJECT QUADRIC <1 1 0> <0 0 0> <0 0 0> -0.25 END_QUADRIC END_OBJECT\n";
    Trace_Run r = Run_Trace({"-iscene.dat", "-w2", "-h2"}, setup);
    EXPECT_EQ(r.status, 0);
    // Both spheres are tested by every ray, hit by the axis ray only; the
    // large triangle is hit by all four; the cylinder around the eye by all
    // but the ray along its axis.
    EXPECT_EQ(Test_Table(r.out),
              "  Sphere            8           2\n"
              "  Plane             0           0\n"
              "  Triangle          4           4\n"
              "  Quadric           4           3\n"
              "  Quartic           0           0\n"
              "  Bounds            0           0\n");
}

}  // namespace

namespace {

// A cluster of spheres in front of the camera, scaled by a factor: at 1
// their radii are 0.026 (and 0.03), too small for the sphere test to hit.
std::string Cluster(double scale) {
    std::string s =
        "VIEW_POINT LOCATION <0 0 -0.3> DIRECTION <0 0 1> UP <0 1 0> RIGHT <1 0 0> END_VIEW_POINT\n"
        "OBJECT SPHERE <0 0 -100> 1 END_SPHERE LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n"
        "COMPOSITE\n";
    for (int i = 0; i < 3; i++)
        s += "OBJECT SPHERE <" + std::to_string(0.06 * (i - 1)) + " 0 0> " +
             (i == 1 ? "0.03" : "0.026") +
             " END_SPHERE TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 AMBIENT 1 END_TEXTURE END_OBJECT\n";
    s += "SCALE <" + std::to_string(scale) + " " + std::to_string(scale) + " " +
         std::to_string(scale) + ">\nEND_COMPOSITE\n";
    return s;
}

bool Any_Lit_Pixel(const std::string &targa) {
    for (size_t i = 18; i < targa.size(); i++)
        if (targa[i] != 0) return true;
    return false;
}

}  // namespace

// The scene renders empty, and says why once, on the standard error; the
// standard output keeps its lines. Scaled up, the same spheres show and
// nothing is said.
TEST(Geometry_Cli, SpheresTooSmallToBeSeenAreWarnedOf) {
    Trace_Setup setup;
    setup.files["tiny.dat"] = Cluster(1);
    setup.files["big.dat"] = Cluster(2);
    Trace_Run tiny = Run_Trace({"-itiny.dat", "-w16", "-h16", "+ft"}, setup);
    ASSERT_EQ(tiny.status, 0) << tiny.err;
    EXPECT_EQ(tiny.err,
              "Warning: 3 spheres are too small to be seen: no ray hits a sphere of radius below "
              "0.0316, and the smallest here is 0.026. Scale the scene up.\n");
    EXPECT_FALSE(Any_Lit_Pixel(tiny.file("data.tga")));
    size_t parsing = tiny.out.find("Parsing...\n");
    ASSERT_NE(parsing, std::string::npos) << tiny.out;
    EXPECT_LT(parsing, tiny.out.find("Rendering...\n"));
    EXPECT_NE(tiny.out.find("Transmitted Rays:"), std::string::npos) << tiny.out;
    EXPECT_EQ(tiny.out.find("Warning"), std::string::npos);

    Trace_Run big = Run_Trace({"-ibig.dat", "-w16", "-h16", "+ft"}, setup);
    ASSERT_EQ(big.status, 0) << big.err;
    EXPECT_EQ(big.err, "");
    EXPECT_TRUE(Any_Lit_Pixel(big.file("data.tga")));
    // Only the warning differs: the standard output is that of any render.
    EXPECT_EQ(tiny.out.substr(0, tiny.out.find("-itiny.dat")),
              big.out.substr(0, big.out.find("-ibig.dat")));

    setup.files["one.dat"] = "OBJECT SPHERE <0 0 0> 0.001 END_SPHERE END_OBJECT\n";
    Trace_Run one = Run_Trace({"-ione.dat", "-w2", "-h2"}, setup);
    EXPECT_EQ(one.err,
              "Warning: 1 sphere is too small to be seen: no ray hits a sphere of radius below "
              "0.0316, and the smallest here is 0.001. Scale the scene up.\n");
}

// A mesh whose every vertex lies on a pixel ray: the 16 x 16 picture's rays
// from the origin go through (X, Y, 1) with X and Y multiples of 1/16, and
// vertex (i, j) is c (X, Y, 1) with a dyadic c that varies from vertex to
// vertex, so that no two triangles share a plane and every coordinate is
// exact. Each ray meets the mesh at a vertex, where six triangles find its
// point a rounding apart. The mesh covers the whole picture, so not one
// pixel may show the black background, with or without +u, whether the
// mesh is one union or an object per triangle.
std::string Vertex_Grid_Mesh(bool one_union) {
    auto vertex = [](int i, int j) {
        double x = -0.5 + (i - 1) / 16.0, y = -0.5 + (j - 1) / 16.0;
        double c = 2.0 + x * 0.5 + y * 0.25 + ((i * 7 + j * 3) % 5) / 64.0;
        char text[128];
        std::snprintf(text, sizeof text, "<%.17g %.17g %.17g>", c * x, c * y, c);
        return std::string(text);
    };
    const std::string texture =
        " TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 AMBIENT 1 END_TEXTURE";
    std::string scene =
        "VIEW_POINT LOCATION <0 0 0> DIRECTION <0 0 1> UP <0 1 0> RIGHT <1 0 0> END_VIEW_POINT\n";
    if (one_union) scene += "OBJECT UNION\n";
    for (int i = 0; i < 18; i++)
        for (int j = 0; j < 18; j++) {
            std::string a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1),
                        d = vertex(i, j + 1);
            // The diagonals alternate, so that edges meet at each vertex from
            // every side.
            std::string halves[2][3] = {{a, b, c}, {a, c, d}};
            if ((i + j) % 2 == 0) {
                halves[0][2] = d;
                halves[1][0] = b;
            }
            for (auto &h : halves) {
                std::string triangle = "TRIANGLE " + h[0] + " " + h[1] + " " + h[2] + " END_TRIANGLE";
                scene += one_union ? triangle + "\n" : "OBJECT " + triangle + texture + " END_OBJECT\n";
            }
        }
    if (one_union) scene += "END_UNION" + texture + " END_OBJECT\n";
    return scene;
}

TEST(Geometry_Cli, MeshShowsNoBackgroundThroughSharedEdges) {
    for (bool one_union : {true, false})
        for (const char *hierarchy : {"-u", "+u"}) {
            SCOPED_TRACE(std::string(one_union ? "one union " : "an object each ") + hierarchy);
            Trace_Setup setup;
            setup.files["mesh.dat"] = Vertex_Grid_Mesh(one_union);
            Trace_Run r =
                Run_Trace({"-imesh.dat", "+w16", "+h16", "+ft", "-omesh.tga", hierarchy}, setup);
            ASSERT_EQ(r.status, 0) << r.err;
            std::string picture = r.file("mesh.tga");
            ASSERT_EQ(picture.size(), 18u + 16 * 16 * 3);
            int background = 0;
            for (size_t p = 18; p < picture.size(); p += 3)
                if (picture.compare(p, 3, std::string(3, '\0')) == 0) background++;
            EXPECT_EQ(background, 0);
        }
}
