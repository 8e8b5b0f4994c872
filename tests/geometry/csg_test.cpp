// Constructive solid geometry: the hits of unions, intersections and
// differences, inversion by De Morgan, copies and parents, and the queues.
#include "geometry/csg.h"
#include "geometry/objects.h"
#include "geometry/spheres.h"
#include "geometry/triangles.h"

#include <gtest/gtest.h>

#include <iterator>

#include "geometry_util.h"

using namespace geometry_test;

namespace {

class CSG : public Geometry {};

struct Hit {
    double depth;
    Shape *shape;
    // Depth is compared exactly, which suits the small whole depths used here, and Shape by
    // address, so an equal sphere elsewhere in the tree is a different hit.
    bool operator==(const Hit &o) const { return depth == o.depth && shape == o.shape; }
};

// Keeps the order in which All_Hits returns the hits, so comparing with a literal list checks
// order as well as content.
std::vector<Hit> Hits(Scene_Item *item, Ray *ray, int *result = nullptr) {
    std::vector<Hit> out;
    for (const Intersection &h : All_Hits(item, ray, result)) out.push_back({h.Depth, h.Shape});
    return out;
}

// Two unit spheres, A at the origin and B at (1, 0, 0), seen along +x from
// (-5, 0, 0): A is hit at 4 and 6, B at 5 and 7.
class Two_Spheres : public CSG {
  protected:
    Sphere *a = Test_Sphere({0, 0, 0}, 1);
    Sphere *b = Test_Sphere({1, 0, 0}, 1);
    Ray ray = Test_Ray({-5, 0, 0}, {1, 0, 0});
};

TEST_F(Two_Spheres, Union) {
    CSG_Shape *u = Node(Get_CSG_Union(), {a, b});
    int result = -1;
    // The union filters nothing: the hit at 5 is x = 0, inside A, and the one at 6 is x = 1,
    // inside B, yet both are reported.
    EXPECT_EQ(Hits(u, &ray, &result), (std::vector<Hit>{{4, a}, {5, b}, {6, a}, {7, b}}));
    // The result is a flag, not a count: four hits still give 1.
    EXPECT_EQ(result, 1);
}

TEST_F(Two_Spheres, Intersection) {
    CSG_Shape *i = Node(Get_CSG_Intersection(), {a, b});
    int result = -1;
    // Depth 4 is x = -1, outside B, and depth 7 is x = 2, outside A, so each is dropped by the
    // other member's inside test.
    EXPECT_EQ(Hits(i, &ray, &result), (std::vector<Hit>{{5, b}, {6, a}}));
    EXPECT_EQ(result, 1);
    // A queue taken for the members' hits and not given back would leave the pool short here.
    EXPECT_EQ(Free_Queues(), PRIOQ_POOL_SIZE);
}

TEST_F(Two_Spheres, Difference) {
    // A minus B as the parser builds it: B inverted, linked in front.
    Invert_Sphere(b);
    CSG_Shape *d = Node(Get_CSG_Intersection(), {b, a});
    // The cut face at x = 0 belongs to b. The hit at 6 is x = 1, within B and so outside its
    // inverse.
    EXPECT_EQ(Hits(d, &ray), (std::vector<Hit>{{4, a}, {5, b}}));
}

TEST_F(Two_Spheres, DisjointIntersectionIsEmpty) {
    // B now spans x from 4 to 6. The ray still hits both spheres, so the empty list comes from the
    // inside tests, not from a miss.
    b->Center = {5, 0, 0};
    CSG_Shape *i = Node(Get_CSG_Intersection(), {a, b});
    int result = -1;
    EXPECT_TRUE(Hits(i, &ray, &result).empty());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Free_Queues(), PRIOQ_POOL_SIZE);
}

TEST_F(Two_Spheres, NestedIntersectionsHoldOneQueueEach) {
    // ((A and B) and (A and B)): the two hits of the lens survive twice.
    CSG_Shape *inner1 = Node(Get_CSG_Intersection(), {a, b});
    // Members are chained through their own Next_Object, so a and b cannot sit in a second list;
    // equal spheres stand in for them.
    CSG_Shape *inner2 =
        Node(Get_CSG_Intersection(), {Test_Sphere({0, 0, 0}, 1), Test_Sphere({1, 0, 0}, 1)});
    CSG_Shape *outer = Node(Get_CSG_Intersection(), {inner1, inner2});
    std::vector<double> d = Depths(All_Hits(outer, &ray));
    // Each hit lies on the surface of its twin in the other node, so all four survive only if
    // surface points count as inside.
    EXPECT_EQ(d, (std::vector<double>{5, 5, 6, 6}));
    EXPECT_EQ(Free_Queues(), PRIOQ_POOL_SIZE);
}

TEST_F(Two_Spheres, InsideTests) {
    CSG_Shape *u = Node(Get_CSG_Union(), {a, b});
    CSG_Shape *i = Node(Get_CSG_Intersection(), {Test_Sphere({0, 0, 0}, 1),
                                                 Test_Sphere({1, 0, 0}, 1)});
    const Vector only_a = {-0.5, 0, 0}, both = {0.5, 0, 0}, neither = {5, 5, 5};
    EXPECT_EQ(Inside_CSG_Union(&only_a, u), 1);
    EXPECT_EQ(Inside_CSG_Union(&neither, u), 0);
    EXPECT_EQ(Inside_CSG_Intersection(&only_a, i), 0);
    EXPECT_EQ(Inside_CSG_Intersection(&both, i), 1);
}

TEST_F(Two_Spheres, InvertingAUnionGivesTheIntersectionOfTheOutsides) {
    CSG_Shape *u = Node(Get_CSG_Union(), {a, b});
    const Vector outside_both = {5, 5, 5}, in_a = {-0.5, 0, 0};
    // Called through Methods because Invert_CSG swaps that table; naming Inside_CSG_Union would
    // miss the change.
    EXPECT_EQ(u->Methods->Inside(&outside_both, u), 0);
    Invert_CSG(u);
    EXPECT_EQ(u->Type, CSG_INTERSECTION_TYPE);
    EXPECT_EQ(u->Methods, &CSG_Intersection_Methods);
    EXPECT_EQ(a->Inverted, 1);
    EXPECT_EQ(b->Inverted, 1);
    EXPECT_EQ(u->Methods->Inside(&outside_both, u), 1);
    EXPECT_EQ(u->Methods->Inside(&in_a, u), 0);
    Invert_CSG(u);
    EXPECT_EQ(u->Type, CSG_UNION_TYPE);
    EXPECT_EQ(u->Methods, &CSG_Union_Methods);
    EXPECT_EQ(a->Inverted, 0);
}

TEST_F(CSG, TriangleInsideSphere) {
    Triangle *t = Get_Triangle_Shape();
    t->P1 = {-10, -10, 0};
    t->P2 = {10, -10, 0};
    t->P3 = {0, 10, 0};
    ASSERT_EQ(Compute_Triangle(t), 1);
    Sphere *s = Test_Sphere({0, 0, 0}, 1);
    CSG_Shape *i = Node(Get_CSG_Intersection(), {t, s});

    // Through the sphere: only the triangle's hit at its centre survives.
    Ray through = Test_Ray({0, 0, -5}, {0, 0, 1});
    // The sphere's own hits at 4 and 6 are at z = -1 and 1, off the triangle's plane, and are
    // dropped.
    EXPECT_EQ(Hits(i, &through), (std::vector<Hit>{{5, t}}));
    // Through the triangle outside the sphere: nothing.
    Ray beside = Test_Ray({3, 0, -5}, {0, 0, 1});
    // At y = 0 the triangle spans x from -5 to 5, so the ray does hit it, but 3 units from the
    // centre of a sphere of radius 1.
    EXPECT_TRUE(Hits(i, &beside).empty());
}

TEST_F(CSG, CopyReversesMembersAndLeavesParentsToTheCaller) {
    Object *owner = Get_Object();
    Sphere *a = Test_Sphere({0, 0, 0}, 1, owner);
    Sphere *b = Test_Sphere({1, 0, 0}, 1, owner);
    CSG_Shape *inner = Node(Get_CSG_Union(), {b});
    inner->Parent_Object = owner;
    CSG_Shape *node = Node(Get_CSG_Intersection(), {a, inner});
    node->Parent_Object = owner;

    CSG_Shape *copy = static_cast<CSG_Shape *>(Copy_CSG(node));
    ASSERT_NE(copy, node);
    EXPECT_EQ(copy->Type, CSG_INTERSECTION_TYPE);
    EXPECT_EQ(copy->Methods, &CSG_Intersection_Methods);
    EXPECT_EQ(copy->Parent_Object, nullptr);
    ASSERT_NE(copy->Shapes, nullptr);
    EXPECT_EQ(copy->Shapes->Type, CSG_UNION_TYPE);  // reversed: the union first
    ASSERT_NE(copy->Shapes->Next_Object, nullptr);
    EXPECT_EQ(copy->Shapes->Next_Object->Type, SPHERE_TYPE);
    EXPECT_EQ(copy->Shapes->Next_Object->Next_Object, nullptr);

    Object *other = Get_Object();
    // Must descend into nested nodes: the sphere inside the copied union gets the new parent too.
    Set_CSG_Parents(copy, other);
    CSG_Shape *inner_copy = static_cast<CSG_Shape *>(copy->Shapes);
    EXPECT_EQ(inner_copy->Parent_Object, other);
    EXPECT_EQ(inner_copy->Shapes->Parent_Object, other);
    EXPECT_NE(inner_copy->Shapes, b);
    EXPECT_EQ(static_cast<Any_Shape *>(copy->Shapes->Next_Object)->Parent_Object, other);
    // The nested sphere was duplicated, not shared, so giving the copy a parent leaves the
    // original's alone.
    EXPECT_EQ(b->Parent_Object, owner);

    Ray ray = Test_Ray({-5, 0, 0}, {1, 0, 0});
    EXPECT_EQ(Depths(All_Hits(copy, &ray)), Depths(All_Hits(node, &ray)));
}

TEST_F(CSG, TransformationsReachEveryMember) {
    Sphere *a = Test_Sphere({0, 0, 0}, 1);
    Sphere *b = Test_Sphere({1, 0, 0}, 1);
    CSG_Shape *node = Node(Get_CSG_Union(), {a, Node(Get_CSG_Intersection(), {b})});
    const Vector move = {0, 2, 0}, twice = {2, 2, 2}, quarter_z = {0, 0, 90};
    Translate_CSG(node, &move);
    Expect_Vector_Eq(a->Center, {0, 2, 0});
    Expect_Vector_Eq(b->Center, {1, 2, 0});
    Scale_CSG(node, &twice);
    // Scaling is about the origin, so it moves the centre from (1, 2, 0) as well as doubling the
    // radius.
    Expect_Vector_Eq(b->Center, {2, 4, 0});
    EXPECT_EQ(b->Radius, 2);
    Rotate_CSG(node, &quarter_z);
    // Angles are in degrees: 90 about z takes (x, y) to (-y, x), so (2, 4) becomes (-4, 2),
    // compared loosely because of rounding in the sine and cosine.
    Expect_Vector_Near(b->Center, {-4, 2, 0});
}

}  // namespace
