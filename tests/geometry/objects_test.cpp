// Objects and composites: the nearest hit, bounding tests and their counts,
// member order, copies with their parents, transformations, and the
// primary-ray caches filled ahead of the render.
#include "core/matrices.h"
#include "core/statistics.h"
#include "geometry/csg.h"
#include "geometry/hits.h"
#include "geometry/objects.h"
#include "geometry/primary_ray_caches.h"
#include "geometry/quadrics.h"
#include "geometry/triangles.h"

#include <gtest/gtest.h>

#include <iterator>

#include "geometry_util.h"

using namespace geometry_test;

namespace {

class Objects : public Geometry {};

Composite_Object *Composite(std::initializer_list<Object_Base *> members) {
    Composite_Object *c = Get_Composite_Object();
    // Pushing at the front while walking backwards leaves the members in the order given. Their
    // Next_Object links are overwritten, so an object placed in one composite must not be listed
    // in another.
    for (auto m = std::rbegin(members); m != std::rend(members); ++m) {
        (*m)->Next_Object = c->Objects;
        c->Objects = *m;
    }
    return c;
}

// Pushes at the front, so the bound added last is the first one tested. The bound's parent is left
// as it was.
void Add_Bound(Object_Base *o, Any_Shape *bound) {
    bound->Next_Object = o->Bounding_Shapes;
    o->Bounding_Shapes = bound;
}

TEST_F(Objects, NearestHitOfASphere) {
    Object *o = Test_Object(Test_Sphere({0, 0, 0}, 1));
    Ray ray = Test_Ray({0, 0, -5}, {0, 0, 1});
    Intersection hit;
    ASSERT_EQ(o->Methods->Intersect(o, &ray, &hit), 1);
    // The ray enters the sphere at depth 4 and leaves at 6. The nearer one is reported, at z = -5
    // + 4 = -1.
    EXPECT_EQ(hit.Depth, 4);
    Expect_Vector_Eq(hit.Point, {0, 0, -1});
    EXPECT_EQ(hit.Shape, o->Shape);
    EXPECT_EQ(hit.Object, o);
    EXPECT_EQ(Free_Queues(), PRIOQ_POOL_SIZE);

    // This ray passes at y = 3, two units clear of the sphere. The miss must also give back its
    // queue, which the next count checks.
    Ray miss = Test_Ray({0, 3, -5}, {0, 0, 1});
    EXPECT_EQ(Object_Intersect(o, &miss, &hit), 0);
    EXPECT_EQ(Free_Queues(), PRIOQ_POOL_SIZE);
    EXPECT_EQ(Stats.Bounding_Region_Tests, 0);  // no bounding shapes
    EXPECT_EQ(Stats.Bounding_Region_Tests_Succeeded, 0);
}

TEST_F(Objects, StartingInsideABoundPasses) {
    // The ray starts below the bounding floor and points away from it: no
    // hit of the bound, but its inside test lets the ray through.
    Object *o = Test_Object(Test_Sphere({0, -5, 0}, 1));
    // The floor is the plane y = 0 with its normal up, and its inside is the half space below,
    // where the ray starts at y = -1.
    Add_Bound(o, Test_Plane({0, 1, 0}, 0));
    Ray ray = Test_Ray({0, -1, 0}, {0, -1, 0});
    Intersection hit;
    ASSERT_EQ(Object_Intersect(o, &ray, &hit), 1);
    // The top of the sphere is at y = -4, three units below the start.
    EXPECT_EQ(hit.Depth, 3);
    EXPECT_EQ(Stats.Bounding_Region_Tests, 1);
    EXPECT_EQ(Stats.Bounding_Region_Tests_Succeeded, 1);
    EXPECT_EQ(Free_Queues(), PRIOQ_POOL_SIZE);
}

TEST_F(Objects, MissingTheFirstBoundStopsTheTest) {
    Object *o = Test_Object(Test_Plane({0, 1, 0}, 0));
    // Add_Bound pushes at the front, so this large sphere, which the ray would pass, ends up
    // behind the small one added next.
    Add_Bound(o, Test_Sphere({0, 0, 0}, 100));  // second in the list
    Add_Bound(o, Test_Sphere({50, 0, 0}, 1));   // first in the list, missed
    Ray ray = Test_Ray({0, 5, 0}, {0, -1, 0});
    Intersection hit;
    EXPECT_EQ(Object_Intersect(o, &ray, &hit), 0);
    EXPECT_EQ(Stats.Bounding_Region_Tests, 1);
    EXPECT_EQ(Stats.Bounding_Region_Tests_Succeeded, 0);
    // One sphere test shows that the second bound was not tried after the first miss, and no plane
    // test shows that the object's own shape was not reached.
    EXPECT_EQ(Stats.Ray_Sphere_Tests, 1);
    EXPECT_EQ(Stats.Ray_Plane_Tests, 0);
    EXPECT_EQ(Free_Queues(), PRIOQ_POOL_SIZE);
}

TEST_F(Objects, PassingEveryBound) {
    Object *o = Test_Object(Test_Plane({0, 1, 0}, 0));
    Add_Bound(o, Test_Sphere({0, 0, 0}, 100));
    Add_Bound(o, Test_Sphere({0, 0, 0}, 10));
    Ray ray = Test_Ray({0, 5, 0}, {0, -1, 0});
    Intersection hit;
    ASSERT_EQ(Object_Intersect(o, &ray, &hit), 1);
    EXPECT_EQ(hit.Depth, 5);
    // The counters go up once for each bound, not once for each object: the ray starts inside both
    // spheres, so two tests give two successes.
    EXPECT_EQ(Stats.Bounding_Region_Tests, 2);
    EXPECT_EQ(Stats.Bounding_Region_Tests_Succeeded, 2);
    EXPECT_EQ(Free_Queues(), PRIOQ_POOL_SIZE);
}

TEST_F(Objects, CompositeCollectsItsMembersHits) {
    Object *near = Test_Object(Test_Sphere({0, 0, 0}, 1));
    Object *missed = Test_Object(Test_Sphere({0, 10, 0}, 1));
    Composite_Object *c = Composite({near, missed});
    Ray ray = Test_Ray({0, 0, -5}, {0, 0, 1});
    int result = -1;
    std::vector<Intersection> hits = All_Hits(c, &ray, &result);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(hits.size(), 2u);
    // Both hits, at depths 4 and 6, name the member object and not the composite that holds it.
    EXPECT_EQ(hits[0].Object, near);
    EXPECT_EQ(hits[1].Object, near);

    // The nearest over members, whatever their order.
    Object *far = Test_Object(Test_Sphere({0, 0, 10}, 1));
    Composite_Object *c2 = Composite({far, Test_Object(Test_Sphere({0, 0, 0}, 1))});
    Intersection hit;
    ASSERT_EQ(Object_Intersect(c2, &ray, &hit), 1);
    EXPECT_EQ(hit.Depth, 4);
    EXPECT_NE(hit.Object, far);

    // A bound that is missed hides every member.
    Add_Bound(c2, Test_Sphere({0, 50, 0}, 1));
    EXPECT_EQ(Object_Intersect(c2, &ray, &hit), 0);
    EXPECT_EQ(Free_Queues(), PRIOQ_POOL_SIZE);
}

TEST_F(Objects, ObjectReportsHitsAlreadyInTheQueue) {
    // A member whose own shape is missed still answers 1 when the shared
    // queue holds hits of an earlier member.
    Object *hit_first = Test_Object(Test_Sphere({0, 0, 0}, 1));
    Object *missed = Test_Object(Test_Sphere({0, 10, 0}, 1));
    Ray ray = Test_Ray({0, 0, -5}, {0, 0, 1});
    // One queue serves both calls and is not drained between them. The first leaves depths 4 and 6
    // in it, and the second answers from those, so a 1 here does not mean that this object was
    // hit.
    Prioq *q = pq_new(128);
    EXPECT_EQ(All_Object_Intersections(hit_first, &ray, q), 1);
    EXPECT_EQ(All_Object_Intersections(missed, &ray, q), 1);
    pq_free(q);
}

// An object whose inside test counts its calls.
int inside_calls = 0;
int Counting_Inside(const Vector *, Scene_Item *) {
    inside_calls++;
    return 1;
}

TEST_F(Objects, InsideTests) {
    Object *a = Test_Object(Test_Sphere({0, 0, 0}, 1));
    Object *b = Test_Object(Test_Sphere({5, 0, 0}, 1));
    // A local copy of the table, so that the counting function does not leak into other basic
    // objects. It has to live as long as c is used through it.
    Methods counting = Basic_Object_Methods;
    counting.Inside = Counting_Inside;
    Object *c = Test_Object(Test_Sphere({10, 0, 0}, 1));
    c->Methods = &counting;
    Composite_Object *group = Composite({a, b, c});

    inside_calls = 0;
    const Vector in_b = {5, 0, 0}, nowhere = {0, 50, 0};
    // b is second in the list and contains the point, so the search stops there, before c.
    EXPECT_EQ(Inside_Composite_Object(&in_b, group), 1);
    EXPECT_EQ(inside_calls, 0);  // the third member was never asked
    EXPECT_EQ(Inside_Composite_Object(&nowhere, group), 1);  // the counting one says yes
    EXPECT_EQ(inside_calls, 1);

    const Vector centre = {0, 0, 0};
    EXPECT_EQ(Inside_Basic_Object(&centre, a), 1);
    EXPECT_EQ(Inside_Basic_Object(&in_b, a), 0);
    Add_Bound(a, Test_Sphere({0, 0, 0}, 0.5));
    // 0.8 is within the unit sphere but beyond the bound's radius of 0.5; a point must be inside
    // the bounds as well as the shape.
    const Vector edge = {0.8, 0, 0};
    EXPECT_EQ(Inside_Basic_Object(&edge, a), 0);  // outside the bound
    EXPECT_EQ(Inside_Basic_Object(&centre, a), 1);
    Add_Bound(group, Test_Sphere({0, 0, 0}, 2));
    // The point is still inside b, but five units from the centre of the group's bound of radius
    // 2, so the bound alone decides.
    EXPECT_EQ(Inside_Composite_Object(&in_b, group), 0);
}

TEST_F(Objects, CopyOfABasicObject) {
    Colour *colour = Get_Colour();
    Texture *texture = Get_Texture();
    texture->Colour_Pattern = MARBLE_TEXTURE;
    Sphere *a = Test_Sphere({0, 0, 0}, 1);
    Sphere *b = Test_Sphere({1, 0, 0}, 1);
    CSG_Shape *u = Get_CSG_Union();
    b->Next_Object = nullptr;
    a->Next_Object = b;
    u->Shapes = a;
    Object *o = Test_Object(u);
    // Test_Object sets the parent of the union only; this call passes it on to the two spheres.
    Set_CSG_Parents(u, o);
    o->Object_Colour = colour;
    o->Object_Texture = texture;
    o->Light_Source_Flag = 1;
    o->Object_Center = {1, 2, 3};
    CSG_Shape *bound_csg = Get_CSG_Intersection();
    bound_csg->Shapes = Test_Sphere({0, 0, 0}, 10, o);
    Add_Bound(o, bound_csg);
    // Added last, so the original list runs sphere, then intersection. The copy is expected to run
    // the other way.
    Add_Bound(o, Test_Sphere({0, 0, 0}, 20, o));
    // Gives the original a neighbour, so the null Next_Object checked below shows that the copy
    // does not stay linked into the original's list.
    o->Next_Object = Get_Object();

    Object *copy = static_cast<Object *>(Copy_Basic_Object(o));
    ASSERT_NE(copy, o);
    EXPECT_EQ(copy->Methods, &Basic_Object_Methods);
    EXPECT_EQ(copy->Next_Object, nullptr);
    EXPECT_EQ(copy->Light_Source_Flag, 1);
    Expect_Vector_Eq(copy->Object_Center, {1, 2, 3});
    // The colour is shared by pointer, while the texture is duplicated: a new address with the
    // same pattern.
    EXPECT_EQ(copy->Object_Colour, colour);
    ASSERT_NE(copy->Object_Texture, nullptr);
    EXPECT_NE(copy->Object_Texture, texture);
    EXPECT_EQ(copy->Object_Texture->Colour_Pattern, MARBLE_TEXTURE);

    // The shape: a new union whose members all belong to the copy.
    ASSERT_NE(copy->Shape, u);
    CSG_Shape *cu = static_cast<CSG_Shape *>(copy->Shape);
    EXPECT_EQ(cu->Type, CSG_UNION_TYPE);
    int members = 0;
    // Only the number of members, their parents and their being new are checked, so the loop does
    // not depend on the order in which the union was copied.
    for (Scene_Item *m = cu->Shapes; m != nullptr; m = m->Next_Object, members++) {
        EXPECT_NE(m, a);
        EXPECT_NE(m, b);
        EXPECT_EQ(static_cast<Any_Shape *>(m)->Parent_Object, copy);
    }
    EXPECT_EQ(members, 2);
    // Giving the copied members a new parent must not touch the original ones.
    EXPECT_EQ(a->Parent_Object, o);

    // Bounds: copied in reverse order, the CSG one with the copy as parent.
    Scene_Item *first = copy->Bounding_Shapes;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Type, CSG_INTERSECTION_TYPE);
    EXPECT_NE(first, bound_csg);
    EXPECT_EQ(static_cast<CSG_Shape *>(first)->Shapes->Parent_Object, copy);
    ASSERT_NE(first->Next_Object, nullptr);
    EXPECT_EQ(first->Next_Object->Type, SPHERE_TYPE);
    EXPECT_EQ(first->Next_Object->Next_Object, nullptr);

    // Hits of the copy name the copy.
    Ray ray = Test_Ray({-5, 0, 0}, {1, 0, 0});
    Intersection hit;
    ASSERT_EQ(Object_Intersect(copy, &ray, &hit), 1);
    // The copy of a is entered at x = -1, so depth 4 comes before the 5 of the other sphere.
    EXPECT_EQ(hit.Depth, 4);
    EXPECT_EQ(hit.Object, copy);
}

TEST_F(Objects, CopyOfAComposite) {
    Object *a = Test_Object(Test_Sphere({0, 0, 0}, 1));
    Object *b = Test_Object(Test_Sphere({5, 0, 0}, 1));
    Composite_Object *c = Composite({a, b});
    Add_Bound(c, Test_Sphere({0, 0, 0}, 30));
    // The list now runs 40, 30, as the later bound goes to the front; copying turns it round to
    // 30, 40.
    Add_Bound(c, Test_Sphere({0, 0, 0}, 40));

    Composite_Object *copy = static_cast<Composite_Object *>(Copy_Composite_Object(c));
    EXPECT_EQ(copy->Methods, &Composite_Methods);
    Object *first = static_cast<Object *>(copy->Objects);
    ASSERT_NE(first, nullptr);
    Object *second = static_cast<Object *>(first->Next_Object);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Next_Object, nullptr);
    // B' then A'.
    Expect_Vector_Eq(static_cast<Sphere *>(first->Shape)->Center, {5, 0, 0});
    Expect_Vector_Eq(static_cast<Sphere *>(second->Shape)->Center, {0, 0, 0});
    EXPECT_NE(first, b);
    EXPECT_NE(second, a);
    // The copied shape must point to its own copied object, or its hits would be credited to the
    // original.
    EXPECT_EQ(first->Shape->Parent_Object, first);

    Sphere *bound1 = static_cast<Sphere *>(copy->Bounding_Shapes);
    ASSERT_NE(bound1, nullptr);
    EXPECT_EQ(bound1->Radius, 30);  // reversed
    EXPECT_EQ(static_cast<Sphere *>(bound1->Next_Object)->Radius, 40);
}

TEST_F(Objects, TransformationsOfABasicObject) {
    Texture *texture = Get_Texture();
    texture->Colour_Pattern = WOOD_TEXTURE;
    Sphere *s = Test_Sphere({1, 0, 0}, 1);
    Object *o = Test_Object(s);
    o->Object_Texture = texture;
    // The bound shares the sphere's centre, so every move can be checked on both: a bound left
    // behind would cut off rays that should reach the shape.
    Sphere *bound = Test_Sphere({1, 0, 0}, 3, o);
    Add_Bound(o, bound);

    const Vector move = {0, 1, 0};
    Translate_Basic_Object(o, &move);
    Expect_Vector_Eq(s->Center, {1, 1, 0});
    Expect_Vector_Eq(bound->Center, {1, 1, 0});
    // Object_Center starts at the origin and follows the transformations on its own; it is not the
    // centre of the sphere, which is at (1, 1, 0) by now.
    Expect_Vector_Eq(o->Object_Center, {0, 1, 0});
    // The shared texture was copied and the copy moved.
    EXPECT_EQ(texture->Texture_Transformation, nullptr);
    ASSERT_NE(o->Object_Texture->Texture_Transformation, nullptr);
    Vector p = {0, 1, 0};
    // The inverse takes a point in the scene back to pattern space: (0, 1, 0), where the origin
    // was moved to, must return to the origin.
    MInverseTransformVector(&p, &p, o->Object_Texture->Texture_Transformation);
    Expect_Vector_Eq(p, {0, 0, 0});

    const Vector twice = {2, 2, 2};
    Scale_Basic_Object(o, &twice);
    Expect_Vector_Eq(o->Object_Center, {0, 2, 0});
    // Scaling by two takes the radius from 3 to 6 and both centres from (1, 1, 0) to (2, 2, 0).
    EXPECT_EQ(bound->Radius, 6);

    const Vector quarter_z = {0, 0, 90};
    Rotate_Basic_Object(o, &quarter_z);
    // The quarter turn maps (x, y) to (-y, x): (0, 2) becomes (-2, 0), and the spheres' (2, 2)
    // becomes (-2, 2). The results are rounded, so they are compared with a tolerance.
    Expect_Vector_Near(o->Object_Center, {-2, 0, 0});
    Expect_Vector_Near(s->Center, {-2, 2, 0});
    Expect_Vector_Near(bound->Center, {-2, 2, 0});

    Invert_Basic_Object(o);
    EXPECT_EQ(s->Inverted, 1);
    // Bounds are inverted together with the shape, while the object's centre stays where it was.
    EXPECT_EQ(bound->Inverted, 1);
    Expect_Vector_Near(o->Object_Center, {-2, 0, 0});
}

TEST_F(Objects, TransformationsOfAComposite) {
    Object *a = Test_Object(Test_Sphere({0, 0, 0}, 1));
    Composite_Object *inner = Composite({a});
    // Two levels deep, so each transformation has to pass through the inner composite before it
    // reaches the sphere.
    Composite_Object *c = Composite({inner});
    Sphere *bound = Test_Sphere({0, 0, 0}, 5);
    Add_Bound(c, bound);
    const Vector move = {3, 0, 0};
    Translate_Composite_Object(c, &move);
    Expect_Vector_Eq(static_cast<Sphere *>(a->Shape)->Center, {3, 0, 0});
    Expect_Vector_Eq(a->Object_Center, {3, 0, 0});
    Expect_Vector_Eq(bound->Center, {3, 0, 0});
    const Vector twice = {2, 2, 2};
    Scale_Composite_Object(c, &twice);
    // The bound belongs to the outer composite and is not a member, so it has to be transformed
    // separately. Its radius goes from 5 to 10 and its centre from x = 3 to x = 6, which the
    // quarter turn then carries to y = 6.
    EXPECT_EQ(bound->Radius, 10);
    const Vector quarter_z = {0, 0, 90};
    Rotate_Composite_Object(c, &quarter_z);
    Expect_Vector_Near(bound->Center, {0, 6, 0});
    Invert_Composite_Object(c);
    EXPECT_EQ(static_cast<Sphere *>(a->Shape)->Inverted, 1);
    EXPECT_EQ(bound->Inverted, 1);
}

TEST_F(Objects, CachesFilledAheadMatchTheLazyFill) {
    // Two identical scenes: one filled ahead of time, one left for the first
    // primary ray. Every cache of every shape must come out the same.
    struct Scene {
        Sphere *bound;
        Plane *plane;
        Triangle *triangle;
        Quadric *quadric;
        Sphere *csg_sphere;
        Composite_Object *top;
    };
    auto build = []() {
        Scene s;
        s.bound = Test_Sphere({0, 0, 3}, 50);
        s.plane = Test_Plane(Normalise_Vector({0.1, 1, 0}), 2);
        s.triangle = Get_Triangle_Shape();
        s.triangle->P1 = {-5, -5, 8};
        s.triangle->P2 = {5, -5, 8};
        s.triangle->P3 = {0, 5, 9};
        // Has to follow the three corners, from which the triangle's derived values are worked
        // out.
        Compute_Triangle(s.triangle);
        s.quadric = Get_Quadric_Shape();
        s.quadric->Constant_Term = -1;
        s.quadric->Has_Second_Order_Terms = 1;
        const Vector move = {0.5, 0.5, 6};
        Translate_Quadric(s.quadric, &move);
        s.csg_sphere = Test_Sphere({0.2, 0.1, 5}, 1.5);
        CSG_Shape *csg = Get_CSG_Union();
        // The plane becomes the second member of the union, behind the sphere, so it is reached
        // only by walking the node's members.
        s.csg_sphere->Next_Object = s.plane;
        csg->Shapes = s.csg_sphere;
        Object *o1 = Test_Object(csg);
        Set_CSG_Parents(csg, o1);
        Object *o2 = Test_Object(s.triangle);
        Object *o3 = Test_Object(s.quadric);
        // Puts one sphere in the role of a bound, so filling has to visit bounding lists as well
        // as shapes.
        Add_Bound(o3, s.bound);
        Composite_Object *inner = Composite({o2, o3});
        s.top = Composite({inner});
        // o1 is a neighbour of the composite and not a member. The fill is handed only top, so it
        // must follow Next_Object to find the union.
        s.top->Next_Object = o1;
        return s;
    };
    // The eye is about 7 units from the centre of the bound, inside its radius of 50, and about 9
    // from the small sphere of radius 1.5, so the two expect different start-inside flags.
    const Vector eye = {0.25, 0.5, -4};
    Scene ahead = build(), lazy = build();
    Fill_Primary_Ray_Caches(ahead.top, &eye);

    // One primary ray that reaches every shape of the lazy scene.
    Ray ray = Test_Ray(eye, Normalise_Vector({0, 0, 1}));
    // Marks this ray as the primary one, which makes the shapes fill their caches as they are
    // tested. The ray is local, and TearDown clears the pointer before the next test.
    VP_Ray = &ray;
    for (Scene_Item *o = lazy.top; o != nullptr; o = o->Next_Object) {
        Intersection hit;
        // The answer is ignored: the call is made for the caches it fills on the way. The eye is
        // inside the only bound, so the quadric behind it is tested too.
        o->Methods->Intersect(o, &ray, &hit);
    }

    // Both flags are checked before the values, since two caches that were left empty could also
    // compare equal.
    EXPECT_EQ(ahead.bound->VP_Cache_Filled, 1);
    EXPECT_EQ(lazy.bound->VP_Cache_Filled, 1);
    Expect_Vector_Eq(ahead.bound->VP_Center_Offset, lazy.bound->VP_Center_Offset);
    // Compared exactly, with no tolerance: the ahead fill must give the same bits as the lazy one,
    // or pixels could depend on which of them ran.
    EXPECT_EQ(ahead.bound->VP_Center_Distance_Squared, lazy.bound->VP_Center_Distance_Squared);
    EXPECT_EQ(ahead.bound->VP_Start_Inside, 1);
    EXPECT_EQ(lazy.bound->VP_Start_Inside, 1);
    EXPECT_EQ(ahead.csg_sphere->VP_Cache_Filled, 1);
    EXPECT_EQ(lazy.csg_sphere->VP_Cache_Filled, 1);
    EXPECT_EQ(ahead.csg_sphere->VP_Center_Distance_Squared,
              lazy.csg_sphere->VP_Center_Distance_Squared);
    EXPECT_EQ(ahead.csg_sphere->VP_Start_Inside, 0);
    EXPECT_EQ(ahead.plane->VP_Cache_Filled, 1);
    EXPECT_EQ(lazy.plane->VP_Cache_Filled, 1);
    EXPECT_EQ(ahead.plane->VP_Origin_Term, lazy.plane->VP_Origin_Term);
    // The triangle keeps its filled mark as a bit among its flags, so it is masked out, not
    // compared with 1.
    EXPECT_TRUE(ahead.triangle->Triangle_Flags & TRIANGLE_VP_CACHE_FILLED);
    EXPECT_TRUE(lazy.triangle->Triangle_Flags & TRIANGLE_VP_CACHE_FILLED);
    EXPECT_EQ(ahead.triangle->VP_Origin_Term, lazy.triangle->VP_Origin_Term);
    EXPECT_EQ(ahead.quadric->VP_Cache_Filled, 1);
    EXPECT_EQ(lazy.quadric->VP_Cache_Filled, 1);
    EXPECT_EQ(ahead.quadric->VP_Constant_Term, lazy.quadric->VP_Constant_Term);
}

}  // namespace
