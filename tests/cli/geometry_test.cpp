// Geometry errors found while a scene is read: uneven scaling of a sphere,
// written on the sphere itself or reaching it through its object.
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

}  // namespace
