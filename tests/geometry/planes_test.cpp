// Planes: depths, the parallel tolerance, the depth limits, the inside
// test and the transformations.
#include "core/statistics.h"
#include "geometry/objects.h"
#include "geometry/planes.h"
#include "geometry/primary_ray_caches.h"

#include <gtest/gtest.h>

#include "geometry_util.h"

using namespace geometry_test;

namespace {

class Planes : public Geometry {};

// Two verdicts are checked separately. Intersect_Plane's own success count can be 1 while no entry
// is added: in the near-limit row the plane is met at depth 0.001, so tested_ok is 1 but depths is
// empty.
TEST_F(Planes, FloorDepths) {
    struct Case {
        const char *name;
        Vector from, direction;
        int tested_ok;               // Intersect_Plane's verdict
        std::vector<double> depths;  // entries added
    };
    // The nearly parallel row isolates the parallel test: a depth of 5 / 0.0005 = 10000 would be
    // well within the 1.0e7 limit, so only the small slope can reject it. In the two far rows the
    // depth equals the starting height, so 1.0e7 itself is still accepted.
    const Case cases[] = {
        {"straight down", {0, 5, 0}, {0, -1, 0}, 1, {5}},
        {"parallel", {0, 5, 0}, {1, 0, 0}, 0, {}},
        {"nearly parallel", {0, 5, 0}, {0.9999998749999922, -0.0005, 0}, 0, {}},
        {"pointing away", {0, 5, 0}, {0, 1, 0}, 0, {}},
        {"too far", {0, 2.0e7, 0}, {0, -1, 0}, 0, {}},
        {"at the far limit", {0, 1.0e7, 0}, {0, -1, 0}, 1, {1.0e7}},
        // Exactly the tolerance: the test succeeds, but nothing is added.
        {"at the near limit", {0, 0.001, 0}, {0, -1, 0}, 1, {}},
    };
    for (bool primary : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (primary ? " (primary ray)" : ""));
            // A new plane for each case, so no primary-ray term from an earlier start point can be
            // reused.
            Plane *floor = Test_Plane({0, 1, 0}, 0);
            Ray ray = Test_Ray(c.from, c.direction);
            // The primary ray is recognised by its address, so VP_Ray must point at the very ray
            // handed to All_Hits, and is set again for each new ray.
            VP_Ray = primary ? &ray : nullptr;
            Stats = Statistics{};
            // Starts at -1 so that a verdict that was never written matches neither 0 nor 1.
            int result = -1;
            std::vector<Intersection> hits = All_Hits(floor, &ray, &result);
            EXPECT_EQ(Depths(hits), c.depths);
            EXPECT_EQ(result, c.depths.empty() ? 0 : 1);
            EXPECT_EQ(Stats.Ray_Plane_Tests, 1);
            EXPECT_EQ(Stats.Ray_Plane_Tests_Succeeded, c.tested_ok);
        }
    }
}

TEST_F(Planes, HitPoint) {
    Object *parent = Get_Object();
    Plane *floor = Test_Plane({0, 1, 0}, 0, parent);
    Ray ray = Test_Ray({0, 5, 0}, {0, -1, 0});
    std::vector<Intersection> hits = All_Hits(floor, &ray);
    ASSERT_EQ(hits.size(), 1u);
    Expect_Vector_Eq(hits[0].Point, {0, 0, 0});
    EXPECT_EQ(hits[0].Shape, floor);
    EXPECT_EQ(hits[0].Object, parent);
}

TEST_F(Planes, CacheFilledBeforehandEqualsLazyFill) {
    const Vector eye = {0.3, 4.1, -2};
    Plane *lazy = Test_Plane(Normalise_Vector({0.2, 1, 0.1}), -0.7);
    // Takes the normal already stored in lazy, so both planes hold identical bits and the results
    // can be compared exactly.
    Plane *filled = Test_Plane(lazy->Unit_Normal, -0.7);
    Object *object = Test_Object(filled);
    Fill_Primary_Ray_Caches(object, &eye);

    // The ray must start at the eye given to Fill_Primary_Ray_Caches, because the cached term
    // depends on the start point.
    Ray ray = Test_Ray(eye, Normalise_Vector({0.1, -1, 0.3}));
    VP_Ray = &ray;
    double d_lazy, d_filled;
    // This call has to come before the terms are compared: it is what fills lazy's cache, ray
    // being the primary ray.
    ASSERT_EQ(Intersect_Plane(&ray, lazy, &d_lazy), 1);
    EXPECT_EQ(filled->VP_Cache_Filled, 1);
    EXPECT_EQ(filled->VP_Origin_Term, lazy->VP_Origin_Term);
    ASSERT_EQ(Intersect_Plane(&ray, filled, &d_filled), 1);
    EXPECT_EQ(d_lazy, d_filled);
}

TEST_F(Planes, Inside) {
    Plane *floor = Test_Plane({0, 1, 0}, 0);
    // The point 0.0005 above the floor still counts as inside, so the inside test has a tolerance;
    // 1 above is outside.
    const Vector below = {0, -1, 0}, above = {0, 1, 0}, just_above = {0, 0.0005, 0},
                 on = {3, 0, 0};
    EXPECT_EQ(Inside_Plane(&below, floor), 1);
    EXPECT_EQ(Inside_Plane(&above, floor), 0);
    EXPECT_EQ(Inside_Plane(&just_above, floor), 1);
    EXPECT_EQ(Inside_Plane(&on, floor), 1);

    Invert_Plane(floor);
    EXPECT_EQ(Inside_Plane(&above, floor), 1);
    EXPECT_EQ(Inside_Plane(&below, floor), 0);
    Vector n;
    Plane_Normal(&n, floor, &above);
    Expect_Vector_Eq(n, {0, -1, 0});
}

TEST_F(Planes, Transformations) {
    // y = 2 scaled by (1, 2, 1) is y = 4.
    Plane *p = Test_Plane({0, 1, 0}, -2);
    // An Offset of -2 with normal (0, 1, 0) means y - 2 = 0, so moving the plane up makes Offset
    // more negative.
    const Vector stretch = {1, 2, 1};
    Scale_Plane(p, &stretch);
    Expect_Vector_Eq(p->Unit_Normal, {0, 1, 0});
    EXPECT_EQ(p->Offset, -4);

    // y = 2 moved up by 3 is y = 5.
    Plane *q = Test_Plane({0, 1, 0}, -2);
    const Vector up = {0, 3, 0};
    Translate_Plane(q, &up);
    EXPECT_EQ(q->Offset, -5);

    // A quarter turn about z takes the normal (0, 1, 0) to (-1, 0, 0).
    Plane *r = Test_Plane({0, 1, 0}, -2);
    const Vector quarter_z = {0, 0, 90};
    Rotate_Plane(r, &quarter_z);
    // Compared with a tolerance because the cosine of 90 degrees does not come out as exactly 0 in
    // floating point. The distance from the origin is unaffected by a turn, hence the exact check
    // of Offset.
    Expect_Vector_Near(r->Unit_Normal, {-1, 0, 0});
    EXPECT_EQ(r->Offset, -2);

    // Uneven scaling of a slanted plane keeps the normal unit and the plane
    // through the scaled points.
    Plane *s = Test_Plane(Normalise_Vector({1, 1, 0}), -std::sqrt(2.0));  // x + y = 2
    // The normal is divided by the factors, not multiplied: x + y = 2 becomes x/2 + y = 2. The
    // vector (0.5, 1, 0) is no longer unit, so normal and Offset both need rescaling. Point (2, 0,
    // 0) goes to (4, 0, 0), and 4/2 + 0 = 2 holds.
    const Vector uneven = {2, 1, 3};
    Scale_Plane(s, &uneven);
    EXPECT_NEAR(Vector_Length(s->Unit_Normal), 1.0, 1e-15);
    for (Vector p0 : {Vector{2, 0, 0}, Vector{0, 2, 5}, Vector{1, 1, -1}}) {
        Vector scaled = Multiply_Vector(p0, uneven);
        EXPECT_NEAR(Dot_Product(s->Unit_Normal, scaled) + s->Offset, 0.0, 1e-12);
    }
}

TEST_F(Planes, CopyIsIndependent) {
    Plane *p = Test_Plane({0, 1, 0}, -2);
    p->Next_Object = Test_Plane({1, 0, 0}, 0);
    Plane *c = static_cast<Plane *>(Copy_Plane(p));
    ASSERT_NE(c, p);
    // The copy must not stay linked to the original's successor, or walking from the copy would
    // run into the original's list.
    EXPECT_EQ(c->Next_Object, nullptr);
    EXPECT_EQ(c->Methods, &Plane_Methods);
    const Vector up = {0, 1, 0};
    Translate_Plane(c, &up);
    EXPECT_EQ(p->Offset, -2);
    EXPECT_EQ(c->Offset, -3);
}

}  // namespace
