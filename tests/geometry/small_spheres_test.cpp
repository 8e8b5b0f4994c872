// Spheres too small to be hit: the limit is the one of the sphere test
// itself, and the search finds such spheres wherever a ray would meet them.
#include "geometry/csg.h"
#include "geometry/small_spheres.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry_util.h"

using namespace geometry_test;

namespace {

class Small_Spheres : public Geometry {};

// A ray straight through the centre has the longest chord a sphere offers.
bool Hit_Through_Centre(double radius) {
    Sphere *s = Test_Sphere({0, 0, 0}, radius);
    Ray ray = Test_Ray({0, 0, -5}, {0, 0, 1});
    return !All_Hits(s, &ray).empty();
}

}  // namespace

TEST_F(Small_Spheres, TheLimitIsWhereTheSphereTestStopsHitting) {
    EXPECT_DOUBLE_EQ(SMALLEST_SEEN_RADIUS, std::sqrt(0.001));
    EXPECT_NEAR(SMALLEST_SEEN_RADIUS, 0.0316, 0.0001);
    for (double radius : {0.001, 0.026, 0.0316, SMALLEST_SEEN_RADIUS * (1 - 1e-9)}) {
        SCOPED_TRACE(radius);
        EXPECT_FALSE(Hit_Through_Centre(radius));
        Sphere *s = Test_Sphere({0, 0, 0}, radius);
        EXPECT_EQ(Find_Unseen_Spheres(Test_Object(s)).count, 1);
    }
    for (double radius : {SMALLEST_SEEN_RADIUS * (1 + 1e-9), 0.0317, 0.1, 1.0}) {
        SCOPED_TRACE(radius);
        EXPECT_TRUE(Hit_Through_Centre(radius));
        Sphere *s = Test_Sphere({0, 0, 0}, radius);
        EXPECT_EQ(Find_Unseen_Spheres(Test_Object(s)).count, 0);
    }
}

TEST_F(Small_Spheres, FoundInCompositesCsgAndBoundsButNotInLights) {
    // Object 1: a CSG union of a small and a big sphere, bounded by a small one.
    CSG_Shape *csg = Get_CSG_Union();
    Sphere *inner = Test_Sphere({0, 0, 0}, 0.02);
    inner->Next_Object = Test_Sphere({0, 0, 0}, 1.0);
    csg->Shapes = inner;
    Object *first = Test_Object(csg);
    first->Bounding_Shapes = Test_Sphere({0, 0, 0}, 0.03);
    // Object 2, in a composite: a plane and a sphere of radius 0.01.
    Composite_Object *composite = Get_Composite_Object();
    Object *member = Test_Object(Test_Sphere({0, 0, 0}, 0.01));
    composite->Objects = member;
    first->Next_Object = composite;
    // Object 3: a light source with a tiny sphere, left out.
    Object *light = Test_Object(Test_Sphere({0, 0, 0}, 0.001));
    light->Light_Source_Flag = 1;
    composite->Next_Object = light;

    Unseen_Spheres found = Find_Unseen_Spheres(first);
    EXPECT_EQ(found.count, 3);
    EXPECT_EQ(found.smallest, 0.01);

    EXPECT_EQ(Find_Unseen_Spheres(nullptr).count, 0);
    EXPECT_EQ(Find_Unseen_Spheres(light).count, 0);
}
