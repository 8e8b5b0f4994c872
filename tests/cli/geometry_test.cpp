// Geometry as a user sees it: the error for uneven scaling of a sphere, and
// the intersection counts in the statistics of tiny renders.
#include <gtest/gtest.h>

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
