// The bounding test: for bounding shapes of every kind, hit, missed, or
// holding the ray's start, the same answer and counters as asking each
// shape's own Intersect through a queue.
#include "core/statistics.h"
#include "geometry/bounds.h"
#include "geometry/csg.h"
#include "geometry/quadrics.h"
#include "geometry/quartics.h"
#include "geometry/triangles.h"

#include <gtest/gtest.h>

#include "geometry_util.h"

using namespace geometry_test;

namespace {

class Bounds : public Geometry {};

// The test as the queue answers it.
int Queue_Bounds(Any_Shape *bounds, Ray *ray) {
    for (Scene_Item *b = bounds; b != nullptr; b = b->Next_Object) {
        Stats.Bounding_Region_Tests++;
        Intersection hit;
        if (!b->Methods->Intersect(b, ray, &hit) && !b->Methods->Inside(&ray->Initial, b)) return 0;
        Stats.Bounding_Region_Tests_Succeeded++;
    }
    return 1;
}

std::vector<int64_t> Counters() {
    return {Stats.Bounding_Region_Tests, Stats.Bounding_Region_Tests_Succeeded,
            Stats.Ray_Sphere_Tests,      Stats.Ray_Sphere_Tests_Succeeded,
            Stats.Ray_Plane_Tests,       Stats.Ray_Plane_Tests_Succeeded,
            Stats.Ray_Triangle_Tests,    Stats.Ray_Triangle_Tests_Succeeded,
            Stats.Ray_Quadric_Tests,     Stats.Ray_Quadric_Tests_Succeeded,
            Stats.Ray_Quartic_Tests,     Stats.Ray_Quartic_Tests_Succeeded};
}

TEST_F(Bounds, EveryKindOfShapeAnswersAsThroughItsQueue) {
    Triangle *triangle = Get_Triangle_Shape();
    triangle->P1 = {-2, -2, 0};
    triangle->P2 = {2, -2, 0};
    triangle->P3 = {0, 2, 0};
    Compute_Triangle(triangle);
    Quadric *cylinder = Get_Quadric_Shape();  // x^2 + y^2 = 1 along z
    cylinder->Square_Terms = {1, 1, 0};
    cylinder->Constant_Term = -1;
    cylinder->Has_Second_Order_Terms = 1;
    Quartic *ball = Get_Quartic_Shape();  // x^2 + y^2 + z^2 = 4
    ball->Coefficients[9] = ball->Coefficients[25] = ball->Coefficients[32] = 1;
    ball->Coefficients[34] = -4;
    CSG_Shape *lens = Get_CSG_Intersection();
    Sphere *left = Test_Sphere({-0.5, 0, 0}, 1), *right = Test_Sphere({0.5, 0, 0}, 1);
    left->Next_Object = right;
    lens->Shapes = left;
    Sphere *hollow = Test_Sphere({0, 0, 0}, 2);
    Invert_Sphere(hollow);

    // A plane as the scene language may give it, its normal not of unit
    // length: a ray from just outside can meet it at exactly the tolerance.
    Plane *long_normal = Test_Plane({0, 0, 2}, 0);
    Any_Shape *shapes[] = {Test_Sphere({0, 0, 0}, 2),
                           hollow,
                           Test_Plane({0, 0, 1}, 0),
                           long_normal,
                           triangle,
                           cylinder,
                           ball,
                           lens};
    struct Case {
        const char *what;
        Vector from, direction;
    };
    const Case rays[] = {
        {"through the middle", {0, 0, -5}, {0, 0, 1}},
        {"from the middle outwards", {0, 0, 0}, {0, 0, 1}},
        {"far off to the side", {9, 9, -5}, {0, 0, 1}},
        {"away from everything", {9, 9, -5}, {0, 0, -1}},
        {"onto the plane at the tolerance", {5, 5, 0.001}, {0, 0, -1}},
        {"beside the triangle", {3, 0, -5}, {0, 0, 1}},
    };
    for (Any_Shape *shape : shapes)
        for (const Case &c : rays) {
            SCOPED_TRACE(testing::Message() << "shape type " << shape->Type << ", " << c.what);
            Ray ray = Test_Ray(c.from, c.direction);
            Stats = Statistics{};
            int expected = Queue_Bounds(shape, &ray);
            std::vector<int64_t> expected_counts = Counters();
            Stats = Statistics{};
            ray.Quadric_Terms_Valid = 0;
            EXPECT_EQ(Inside_Bounds(shape, &ray), expected);
            EXPECT_EQ(Counters(), expected_counts);
        }
    EXPECT_EQ(Free_Queues(), PRIOQ_POOL_SIZE);
}

TEST_F(Bounds, TheFirstFailingShapeEndsTheTest) {
    // Three bounds in list order: a big sphere (hit), a far one (missed, the
    // ray starts outside it) and a plane never asked.
    Sphere *big = Test_Sphere({0, 0, 0}, 10), *far = Test_Sphere({50, 0, 0}, 1);
    Plane *plane = Test_Plane({0, 1, 0}, 0);
    big->Next_Object = far;
    far->Next_Object = plane;
    Ray ray = Test_Ray({0, 5, -20}, {0, 0, 1});
    EXPECT_EQ(Inside_Bounds(big, &ray), 0);
    EXPECT_EQ(Stats.Bounding_Region_Tests, 2);
    EXPECT_EQ(Stats.Bounding_Region_Tests_Succeeded, 1);
    EXPECT_EQ(Stats.Ray_Sphere_Tests, 2);
    EXPECT_EQ(Stats.Ray_Plane_Tests, 0);

    // No bounds: every ray passes, nothing is counted.
    Stats = Statistics{};
    EXPECT_EQ(Inside_Bounds(nullptr, &ray), 1);
    EXPECT_EQ(Stats.Bounding_Region_Tests, 0);
}

}  // namespace
