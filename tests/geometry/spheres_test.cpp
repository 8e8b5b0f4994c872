// Spheres: depths, grazes, rays from inside and from the surface, the
// primary-ray cache, inversion, normals, copies and transformations.
#include "core/statistics.h"
#include "geometry/objects.h"
#include "geometry/primary_ray_caches.h"
#include "geometry/spheres.h"

#include <gtest/gtest.h>

#include "geometry_util.h"

using namespace geometry_test;

namespace {

// Checks sphere intersection, containment, normals, transformations and copying against values
// worked out by hand. Spheres come from Test_Sphere and rays from Test_Ray; All_Hits returns the
// hits nearest first, while the cache test calls Intersect_Sphere directly to compare raw depths.
// The global VP_Ray decides how a ray is treated: when it points at the ray being tested, the
// sphere's primary-ray cache is filled and used. Stats is the other shared state, so it is cleared
// before its counts are compared.
class Spheres : public Geometry {};

// Directions are unit vectors, so a depth is a distance and a hit point is from + depth *
// direction. Empty depths mean a miss.
struct Ray_Case {
    const char *name;
    Vector from, direction;
    std::vector<double> depths;  // nearest first
};

// From z = -5 the unit sphere is entered at z = -1 and left at z = 1, hence depths 4 and 6. A ray
// starting on the surface does not report its own start at depth 0, and a tangent ray, whose chord
// has no length, counts as a miss.
const Ray_Case UNIT_SPHERE_CASES[] = {
    {"through the centre", {0, 0, -5}, {0, 0, 1}, {4, 6}},
    {"from the centre", {0, 0, 0}, {0, 0, 1}, {1}},
    {"from the surface inwards", {0, 0, -1}, {0, 0, 1}, {2}},
    {"from the surface outwards", {0, 0, 1}, {0, 0, 1}, {}},
    {"tangent", {1, 0, -5}, {0, 0, 1}, {}},
    {"sphere behind", {0, 0, 5}, {0, 0, 1}, {}},
    {"clean miss", {3, 0, -5}, {0, 0, 1}, {}},
};

TEST_F(Spheres, UnitSphereDepths) {
    for (bool primary : {false, true}) {
        for (const Ray_Case &c : UNIT_SPHERE_CASES) {
            SCOPED_TRACE(std::string(c.name) + (primary ? " (primary ray)" : ""));
            Sphere *s = Test_Sphere({0, 0, 0}, 1);
            Ray ray = Test_Ray(c.from, c.direction);
            // Pointing VP_Ray at this ray makes it the primary ray; with null the same case runs
            // without the cache.
            VP_Ray = primary ? &ray : nullptr;
            Stats = Statistics{};
            int result = -1;
            std::vector<Intersection> hits = All_Hits(s, &ray, &result);
            EXPECT_EQ(Depths(hits), c.depths);
            // The result is a yes or no, not a number of hits: two depths still give 1.
            EXPECT_EQ(result, c.depths.empty() ? 0 : 1);
            EXPECT_EQ(Stats.Ray_Sphere_Tests, 1);
            EXPECT_EQ(Stats.Ray_Sphere_Tests_Succeeded, c.depths.empty() ? 0 : 1);
            // A primary ray fills the cache even when it misses.
            EXPECT_EQ(s->VP_Cache_Filled, primary ? 1 : 0);
            for (const Intersection &h : hits) {
                EXPECT_EQ(h.Shape, s);
                Expect_Vector_Eq(h.Point, Add_Vector(c.from, Scale_Vector(c.direction, h.Depth)));
            }
        }
    }
    // Each search must hand its queue back, or the pool would be short after these 14 searches.
    EXPECT_EQ(Free_Queues(), PRIOQ_POOL_SIZE);
}

TEST_F(Spheres, HitsCarryPointsAndParent) {
    Object *parent = Get_Object();
    Sphere *s = Test_Sphere({0, 0, 0}, 1, parent);
    Ray ray = Test_Ray({0, 0, -5}, {0, 0, 1});
    std::vector<Intersection> hits = All_Hits(s, &ray);
    ASSERT_EQ(hits.size(), 2u);
    Expect_Vector_Eq(hits[0].Point, {0, 0, -1});
    Expect_Vector_Eq(hits[1].Point, {0, 0, 1});
    // The hit names the parent object, not the sphere, as its Object.
    EXPECT_EQ(hits[0].Object, parent);
    EXPECT_EQ(hits[1].Object, parent);
}

TEST_F(Spheres, DepthLimits) {
    // Both hits beyond the far limit: no hit. One within: only that one.
    Sphere *far = Test_Sphere({0, 0, 2.0e7}, 1);
    Ray ray = Test_Ray({0, 0, 0}, {0, 0, 1});
    EXPECT_TRUE(All_Hits(far, &ray).empty());

    Sphere *edge = Test_Sphere({0, 0, 1.0e7}, 1);
    // The hits lie at 9999999 and 10000001, on either side of the far limit.
    EXPECT_EQ(Depths(All_Hits(edge, &ray)), (std::vector<double>{1.0e7 - 1}));
}

TEST_F(Spheres, CacheFilledBeforehandEqualsLazyFill) {
    const Vector eye = {0.5, -2, -7};
    Sphere *lazy = Test_Sphere({1, 2, 3}, 2.5);
    Sphere *filled = Test_Sphere({1, 2, 3}, 2.5);
    Object *object = Test_Object(filled);
    // Only the filled sphere belongs to this object; the other one keeps an empty cache until its
    // first primary ray.
    Fill_Primary_Ray_Caches(object, &eye);

    Ray ray = Test_Ray(eye, Normalise_Vector({0.1, 0.4, 1}));
    VP_Ray = &ray;
    double d1, d2;
    // This has to run before the comparisons, since it is what fills the lazy sphere's cache.
    ASSERT_EQ(Intersect_Sphere(&ray, lazy, &d1, &d2), 1);

    EXPECT_EQ(filled->VP_Cache_Filled, 1);
    Expect_Vector_Eq(filled->VP_Center_Offset, lazy->VP_Center_Offset);
    EXPECT_EQ(filled->VP_Center_Distance_Squared, lazy->VP_Center_Distance_Squared);
    EXPECT_EQ(filled->VP_Start_Inside, lazy->VP_Start_Inside);

    // And the cached test agrees with the uncached one to the bit.
    double e1, e2;
    ASSERT_EQ(Intersect_Sphere(&ray, filled, &e1, &e2), 1);
    // With VP_Ray cleared, the filled cache is ignored and the terms are worked out from the ray
    // itself.
    VP_Ray = nullptr;
    double f1, f2;
    ASSERT_EQ(Intersect_Sphere(&ray, filled, &f1, &f2), 1);
    EXPECT_EQ(d1, e1);
    EXPECT_EQ(d2, e2);
    EXPECT_EQ(e1, f1);
    EXPECT_EQ(e2, f2);
}

TEST_F(Spheres, InsideAndInversion) {
    Sphere *s = Test_Sphere({0, 0, 0}, 1);
    const Vector centre = {0, 0, 0}, far = {10, 0, 0}, surface = {1, 0, 0};
    EXPECT_EQ(Inside_Sphere(&centre, s), 1);
    EXPECT_EQ(Inside_Sphere(&far, s), 0);
    EXPECT_EQ(Inside_Sphere(&surface, s), 1);  // within the tolerance

    Ray ray = Test_Ray({0, 0, -5}, {0, 0, 1});
    std::vector<double> before = Depths(All_Hits(s, &ray));
    Invert_Sphere(s);
    EXPECT_EQ(s->Inverted, 1);
    EXPECT_EQ(Inside_Sphere(&centre, s), 0);
    EXPECT_EQ(Inside_Sphere(&far, s), 1);
    // Inversion swaps inside and outside but leaves the surface, and so the depths, where it was.
    EXPECT_EQ(Depths(All_Hits(s, &ray)), before);
    Invert_Sphere(s);
    EXPECT_EQ(s->Inverted, 0);
}

TEST_F(Spheres, InsideNeitherWayAtTheTolerance) {
    // |C - P|^2 - R^2 is exactly 0.001 here.
    Sphere *s = Test_Sphere({0, 0, 0}, 1);
    // No real radius has a negative square; setting it directly gives 0 - (-0.001) at the centre,
    // free of rounding. Both containment tests exclude the limit itself, so the point is inside
    // neither the sphere nor its inverse.
    s->Radius_Squared = -0.001;
    const Vector p = {0, 0, 0};
    EXPECT_EQ(Inside_Sphere(&p, s), 0);
    Invert_Sphere(s);
    EXPECT_EQ(Inside_Sphere(&p, s), 0);
}

TEST_F(Spheres, Normal) {
    Sphere *s = Test_Sphere({1, 1, 1}, 2);
    Vector n;
    const Vector p = {1, 1, 3};
    Sphere_Normal(&n, s, &p);
    Expect_Vector_Eq(n, {0, 0, 1});
    Invert_Sphere(s);
    Sphere_Normal(&n, s, &p);
    // (1, 1, 3) - (1, 1, 1) is (0, 0, 2), divided by radius 2. Inversion does not turn the normal
    // round.
    Expect_Vector_Eq(n, {0, 0, 1});
}

TEST_F(Spheres, Transformations) {
    Sphere *s = Test_Sphere({1, 0, 0}, 1);
    const Vector twice = {2, 2, 2};
    Scale_Sphere(s, &twice);
    Expect_Vector_Eq(s->Center, {2, 0, 0});
    EXPECT_EQ(s->Radius, 2);
    // The square and the inverse are stored beside the radius, so scaling has to update all three.
    EXPECT_EQ(s->Radius_Squared, 4);
    EXPECT_EQ(s->Inverse_Radius, 0.5);

    const Vector move = {0, 3, -1};
    Translate_Sphere(s, &move);
    Expect_Vector_Eq(s->Center, {2, 3, -1});

    Sphere *r = Test_Sphere({1, 0, 0}, 1);
    const Vector quarter_z = {0, 0, 90};
    Rotate_Sphere(r, &quarter_z);
    Expect_Vector_Near(r->Center, {0, 1, 0});
}

TEST_F(Spheres, CopyIsIndependent) {
    Colour *colour = Get_Colour();
    Texture *texture = Get_Texture();
    texture->Colour_Pattern = BOZO_TEXTURE;
    Sphere *s = Test_Sphere({1, 2, 3}, 4);
    s->Shape_Colour = colour;
    s->Shape_Texture = texture;
    s->Next_Object = Test_Sphere({0, 0, 0}, 1);

    Sphere *c = static_cast<Sphere *>(Copy_Sphere(s));
    ASSERT_NE(c, s);
    EXPECT_EQ(c->Methods, &Sphere_Methods);
    EXPECT_EQ(c->Next_Object, nullptr);
    Expect_Vector_Eq(c->Center, s->Center);
    EXPECT_EQ(c->Radius, 4);
    // The colour is shared by pointer, whereas the texture below is duplicated.
    EXPECT_EQ(c->Shape_Colour, colour);
    ASSERT_NE(c->Shape_Texture, nullptr);
    EXPECT_NE(c->Shape_Texture, texture);
    EXPECT_EQ(c->Shape_Texture->Colour_Pattern, BOZO_TEXTURE);
    EXPECT_EQ(c->Shape_Texture->Constant_Flag, 0);

    const Vector move = {1, 0, 0};
    Translate_Sphere(c, &move);
    Expect_Vector_Eq(s->Center, {1, 2, 3});
    EXPECT_EQ(texture->Texture_Transformation, nullptr);
}

}  // namespace
