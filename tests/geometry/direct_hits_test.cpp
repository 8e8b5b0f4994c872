// Small objects answered without queues: the nearest hit, every hit in the
// order the queue hands them out and every counter are those of the
// object's own operations, on boxes, slabs, differences, nested CSG and
// composites, for rays through edges and corners and for hits at equal
// depths; and the objects that must keep their queues do.
#include "geometry/direct_hits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "core/statistics.h"
#include "geometry/csg.h"
#include "geometry/hits.h"
#include "geometry/objects.h"
#include "geometry/primary_ray_caches.h"
#include "geometry/quadrics.h"
#include "geometry/quartics.h"
#include "geometry_util.h"

using namespace geometry_test;

namespace {

class Direct_Hits_Test : public Geometry {};

// The box [-1, 1]^3 as six planes; twice the first plane when doubled, so
// that two of its planes give hits at the same depths.
CSG_Shape *Box(bool doubled = false) {
    CSG_Shape *box = Node(Get_CSG_Intersection(),
                          {Test_Plane({1, 0, 0}, -1), Test_Plane({-1, 0, 0}, -1),
                           Test_Plane({0, 1, 0}, -1), Test_Plane({0, -1, 0}, -1),
                           Test_Plane({0, 0, 1}, -1), Test_Plane({0, 0, -1}, -1)});
    if (doubled) {
        Plane *twin = Test_Plane({1, 0, 0}, -1);
        twin->Next_Object = box->Shapes;
        box->Shapes = twin;
    }
    return box;
}

Sphere *Inverted_Sphere(Vector center, double radius) {
    Sphere *s = Test_Sphere(center, radius);
    Invert_Sphere(s);
    return s;
}

// The ellipsoid x^2/4 + y^2 + z^2 = 1.
Quadric *Ellipsoid() {
    Quadric *q = Get_Quadric_Shape();
    q->Square_Terms = {0.25, 1, 1};
    q->Cross_Terms = {0, 0, 0};
    q->Linear_Terms = {0, 0, 0};
    q->Constant_Term = -1;
    q->Has_Second_Order_Terms = 1;
    return q;
}

// A torus of radii 0.8 and 0.3 about the z axis.
Quartic *Torus() {
    Quartic *q = Get_Quartic_Shape();
    double *c = q->Coefficients;
    const double R2 = 0.64, r2 = 0.09;
    c[0] = c[20] = c[30] = 1;  // x^4, y^4, z^4
    c[4] = c[7] = c[23] = 2;   // x^2 y^2, x^2 z^2, y^2 z^2
    c[9] = c[25] = -2 * (R2 + r2);
    c[32] = 2 * (R2 - r2);
    c[34] = (R2 - r2) * (R2 - r2);
    return q;
}

struct Case {
    const char *name;
    std::function<Object_Base *()> make;
    Direct_Kind kind;
};

// Every case gives several hits along most rays through [-2, 2]^3.
std::vector<Case> Cases() {
    return {
        {"box", [] { return CSG_Object(Box()); }, DIRECT_PLANES},
        {"box with a doubled plane", [] { return CSG_Object(Box(true)); }, DIRECT_PLANES},
        {"slab", [] {
             return CSG_Object(Node(Get_CSG_Intersection(),
                                    {Test_Plane({0, 1, 0}, -0.5), Test_Plane({0, -1, 0}, -0.5)}));
         }, DIRECT_PLANES},
        {"bounded box", [] {
             Object *o = CSG_Object(Box());
             o->Bounding_Shapes = Test_Sphere({0, 0, 0}, 1.6);
             return o;
         }, DIRECT_PLANES},
        {"box less a sphere", [] {
             return CSG_Object(Node(Get_CSG_Intersection(),
                                    {Node(Get_CSG_Intersection(), {Box()}),
                                     Inverted_Sphere({1, 1, 0}, 1.0)}));
         }, DIRECT_SHAPES},
        {"box and a ball of the same size, and its twin", [] {
             // Three members whose hits meet at equal depths where the
             // ball touches the faces: the heap orders them.
             return CSG_Object(Node(Get_CSG_Intersection(),
                                    {Node(Get_CSG_Union(), {Test_Sphere({0, 0, 0}, 1),
                                                            Test_Sphere({0, 0, 0}, 1),
                                                            Test_Sphere({0.5, 0, 0}, 1)}),
                                     Test_Plane({0, 0, 1}, -0.25), Box()}));
         }, DIRECT_SHAPES},
        {"ellipsoid and torus cut by a plane", [] {
             return CSG_Object(Node(Get_CSG_Intersection(),
                                    {Node(Get_CSG_Union(), {Ellipsoid(), Torus()}),
                                     Test_Plane({0, 1, 0}, -0.2)}));
         }, DIRECT_SHAPES},
        {"composite of a box and a sphere", [] {
             Object *box = CSG_Object(Box());
             Object *ball = Test_Object(Test_Sphere({0.5, 0.5, 0.5}, 0.9));
             box->Next_Object = ball;
             Composite_Object *c = Get_Composite_Object();
             c->Objects = box;
             c->Bounding_Shapes = Test_Sphere({0, 0, 0}, 2.0);
             return c;
         }, DIRECT_SHAPES},
    };
}

void Expect_Same(const Intersection &a, const Intersection &b) {
    EXPECT_EQ(a.Depth, b.Depth);
    EXPECT_EQ(a.Object, b.Object);
    EXPECT_EQ(a.Shape, b.Shape);
    Expect_Vector_Eq(a.Point, b.Point);
}

std::vector<int64_t> Counters() {
    return {Stats.Ray_Sphere_Tests,      Stats.Ray_Sphere_Tests_Succeeded,
            Stats.Ray_Plane_Tests,       Stats.Ray_Plane_Tests_Succeeded,
            Stats.Ray_Quadric_Tests,     Stats.Ray_Quadric_Tests_Succeeded,
            Stats.Ray_Quartic_Tests,     Stats.Ray_Quartic_Tests_Succeeded,
            Stats.Bounding_Region_Tests, Stats.Bounding_Region_Tests_Succeeded};
}

TEST_F(Direct_Hits_Test, TheQueuesHitsOrderAndCounters) {
    for (const Case &c : Cases()) {
        SCOPED_TRACE(c.name);
        Object_Base *object = c.make();
        ASSERT_EQ(Direct_Kind_Of(object), c.kind);
        const Vector eye{0.5, 0.5, -6};
        Fill_Primary_Ray_Caches(object, &eye);
        Box_Rays rays(12345);
        int hits = 0, ties = 0, many = 0;
        for (int r = 0; r < 3000; r++) {
            // Every third ray is the primary ray from the eye.
            bool primary = r % 3 == 0;
            Ray ray = primary ? rays.from_to(eye, r) : rays.ray(r);
            VP_Ray = primary ? &ray : nullptr;

            Stats = Statistics{};
            std::vector<Intersection> expected = All_Hits(object, &ray);
            ray.Quadric_Terms_Valid = 0;
            Intersection nearest_expected{};
            int found_expected = object->Methods->Intersect(object, &ray, &nearest_expected);
            std::vector<int64_t> expected_counts = Counters();

            Stats = Statistics{};
            ray.Quadric_Terms_Valid = 0;
            Direct_Hits direct;
            Gather_Direct_Hits(object, &ray, &direct);
            Queue_Order(direct.Hits, 0, direct.Count);
            ray.Quadric_Terms_Valid = 0;
            Intersection nearest{};
            int found = c.kind == DIRECT_PLANES ? Planes_Intersect(object, &ray, &nearest)
                                                : Direct_Intersect(object, &ray, &nearest);
            EXPECT_EQ(Counters(), expected_counts) << r;

            ASSERT_EQ(direct.Count, static_cast<int>(expected.size())) << r;
            for (int i = 0; i < direct.Count; i++) Expect_Same(direct.Hits[i], expected[i]);
            ASSERT_EQ(found, found_expected) << r;
            if (found) Expect_Same(nearest, nearest_expected);
            hits += found;
            many += direct.Count >= 3;
            for (int i = 1; i < direct.Count; i++)
                if (direct.Hits[i].Depth == direct.Hits[i - 1].Depth) ties++;
        }
        VP_Ray = nullptr;
        EXPECT_GT(hits, 300);
        if (c.kind == DIRECT_SHAPES) {
            EXPECT_GT(many, 30);
        }
        if (std::string(c.name).find("doubled") != std::string::npos) {
            EXPECT_GT(ties, 100);
        }
        EXPECT_EQ(Free_Queues(), PRIOQ_POOL_SIZE);
    }
}

TEST_F(Direct_Hits_Test, ObjectsThatKeepTheirQueues) {
    // CSG five levels deep, a union that may get a tree of its own, more
    // hits than the room for them, and a plain sphere's object with a CSG
    // bounding shape nested too deep.
    auto nested = [](int levels) {
        Any_Shape *shape = Test_Sphere({0, 0, 0}, 1);
        for (int i = 0; i < levels; i++) shape = Node(Get_CSG_Intersection(), {shape});
        return static_cast<CSG_Shape *>(shape);
    };
    auto spheres = [](int n) {
        CSG_Shape *u = Get_CSG_Union();
        for (int i = 0; i < n; i++) {
            Sphere *s = Test_Sphere({0.1 * i, 0, 0}, 1);
            s->Next_Object = u->Shapes;
            u->Shapes = s;
        }
        return u;
    };
    EXPECT_EQ(Direct_Kind_Of(CSG_Object(nested(4))), DIRECT_SHAPES);
    EXPECT_EQ(Direct_Kind_Of(CSG_Object(nested(5))), NOT_DIRECT);
    EXPECT_EQ(Direct_Kind_Of(CSG_Object(spheres(15))), DIRECT_SHAPES);
    EXPECT_EQ(Direct_Kind_Of(CSG_Object(spheres(16))), NOT_DIRECT);
    CSG_Shape *many = Node(Get_CSG_Intersection(), {spheres(9), spheres(8)});
    EXPECT_EQ(Direct_Kind_Of(CSG_Object(many)), NOT_DIRECT);  // 34 hits
    Object *bounded = Test_Object(Test_Sphere({0, 0, 0}, 1));
    bounded->Bounding_Shapes = nested(5);
    EXPECT_EQ(Direct_Kind_Of(bounded), NOT_DIRECT);
    // A shape alone is not an object.
    EXPECT_EQ(Direct_Kind_Of(Box()), NOT_DIRECT);
}

}  // namespace
