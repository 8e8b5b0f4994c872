// The sets of planes: an object of an intersection of planes, and such an
// intersection inside CSG, give through its set the hits, their order and
// the counters they give through the planes one by one, for primary and
// other rays, rays along edges and through corners (ties), rays parallel
// to faces, and rays of numbers that are not finite.
#include "geometry/plane_sets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/statistics.h"
#include "geometry/csg.h"
#include "geometry/direct_hits.h"
#include "geometry/primary_ray_caches.h"
#include "geometry_util.h"

using namespace geometry_test;

namespace {

class Plane_Sets_Test : public Geometry {
  protected:
    void TearDown() override {
        Forget_Plane_Sets();
        Geometry::TearDown();
    }
};

CSG_Shape *Intersection_Of(const std::vector<Plane *> &planes) {
    CSG_Shape *csg = Get_CSG_Intersection();
    for (auto p = planes.rbegin(); p != planes.rend(); ++p) {
        (*p)->Next_Object = csg->Shapes;
        csg->Shapes = *p;
    }
    return csg;
}

// The box [-1, 1]^3; with a twin of its first face (equal depths).
std::vector<Plane *> Box_Planes(bool doubled) {
    std::vector<Plane *> planes = {Test_Plane({1, 0, 0}, -1), Test_Plane({-1, 0, 0}, -1),
                                   Test_Plane({0, 1, 0}, -1), Test_Plane({0, -1, 0}, -1),
                                   Test_Plane({0, 0, 1}, -1), Test_Plane({0, 0, -1}, -1)};
    if (doubled) planes.insert(planes.begin(), Test_Plane({1, 0, 0}, -1));
    return planes;
}

Vector Unit(Vector v) { return Normalise_Vector(v); }

struct Case {
    const char *name;
    std::function<std::vector<Plane *>()> planes;
};

std::vector<Case> Cases() {
    return {
        {"box", [] { return Box_Planes(false); }},
        {"box with a doubled face (seven planes, a padding lane)", [] { return Box_Planes(true); }},
        {"slab", [] {
             return std::vector<Plane *>{Test_Plane({0, 1, 0}, -0.5), Test_Plane({0, -1, 0}, -0.5)};
         }},
        {"one plane, z >= 0", [] { return std::vector<Plane *>{Test_Plane({0, 0, -1}, 0)}; }},
        {"turned wedge of five planes", [] {
             return std::vector<Plane *>{
                 Test_Plane(Unit({1, 1, 0}), -1), Test_Plane(Unit({-1, 1, 0.2}), -1),
                 Test_Plane(Unit({0, -1, 0.3}), -0.8), Test_Plane(Unit({0.1, 0, 1}), -1),
                 Test_Plane(Unit({0, 0.2, -1}), -1)};
         }},
    };
}

// Rays through [-2, 2]^3: from a lattice of halves at corners and edge
// middles of the box (ties between planes), from anywhere, along the faces,
// and a few with numbers that are not finite.
struct Rays : Box_Rays {
    Rays() : Box_Rays(777) {}
    Ray ray(int r) {
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        switch (r % 50) {
        case 7: return Test_Ray({0.25, 3, -0.5}, {0, -1, 0});       // straight down a face
        case 8: return Test_Ray({1, 1, -3}, {0, 0, 1});             // along an edge
        case 9: return Test_Ray({0.3, 0.2, -3}, {nan, 0, 1});       // not a number
        case 10: return Test_Ray({0.3, inf, -3}, {0, 0, 1});        // an infinite start
        case 11: return Test_Ray({0.3, 0.2, -3}, {0, 1e-300, 1});   // nearly parallel
        case 12: return Test_Ray({1e300, 0.2, -3}, {-1, 0, 0});     // far, far away
        case 13: return Test_Ray({0.3, 0.2, -0.001}, {0, 0, 1});    // z = 0 at the tolerance
        default: break;
        }
        return Box_Rays::ray(r);
    }
};

struct Answer {
    std::vector<Intersection> hits;  // every hit, in the queue's order
    int found = 0;
    Intersection nearest{};
    int64_t tests = 0, succeeded = 0;
};

Answer Ask(Scene_Item *object, Direct_Kind kind, Ray *ray) {
    Stats = Statistics{};
    Answer a;
    Direct_Hits direct;
    Gather_Direct_Hits(object, ray, &direct);
    Queue_Order(direct.Hits, 0, direct.Count);
    a.hits.assign(direct.Hits, direct.Hits + direct.Count);
    a.found = kind == DIRECT_PLANES ? Planes_Intersect(object, ray, &a.nearest)
                                    : Direct_Intersect(object, ray, &a.nearest);
    a.tests = Stats.Ray_Plane_Tests;
    a.succeeded = Stats.Ray_Plane_Tests_Succeeded;
    return a;
}

void Expect_Same_Bits(double a, double b) {
    EXPECT_EQ(std::signbit(a), std::signbit(b));
    if (std::isnan(a) || std::isnan(b)) {
        EXPECT_EQ(std::isnan(a), std::isnan(b));
        return;
    }
    EXPECT_EQ(a, b);
}

void Expect_Same(const Answer &a, const Answer &b) {
    EXPECT_EQ(a.tests, b.tests);
    EXPECT_EQ(a.succeeded, b.succeeded);
    ASSERT_EQ(a.hits.size(), b.hits.size());
    for (size_t i = 0; i < a.hits.size(); i++) {
        EXPECT_EQ(a.hits[i].Shape, b.hits[i].Shape);
        Expect_Same_Bits(a.hits[i].Depth, b.hits[i].Depth);
        Expect_Same_Bits(a.hits[i].Point.x, b.hits[i].Point.x);
        Expect_Same_Bits(a.hits[i].Point.y, b.hits[i].Point.y);
        Expect_Same_Bits(a.hits[i].Point.z, b.hits[i].Point.z);
    }
    ASSERT_EQ(a.found, b.found);
    if (a.found) {
        EXPECT_EQ(a.nearest.Shape, b.nearest.Shape);
        EXPECT_EQ(a.nearest.Object, b.nearest.Object);
        Expect_Same_Bits(a.nearest.Depth, b.nearest.Depth);
        Expect_Vector_Eq(a.nearest.Point, b.nearest.Point);
    }
}

// Each case as an object of its own and inside a difference, through its
// set and through its planes one by one.
TEST_F(Plane_Sets_Test, TheSameHitsAndCountersAsThePlanesOneByOne) {
    for (const Case &c : Cases()) {
        for (bool inside_csg : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (inside_csg ? ", inside CSG" : ""));
            CSG_Shape *planes = Intersection_Of(c.planes());
            Object *object =
                inside_csg ? CSG_Object(Node(Get_CSG_Union(),
                                             {planes, Test_Sphere({3, 3, 3}, 0.5)}))
                           : CSG_Object(planes);
            const Vector eye{0.5, 0.5, -6};
            Fill_Primary_Ray_Caches(object, &eye);
            const Direct_Kind kind = Direct_Kind_Of(object);  // makes the set
            ASSERT_EQ(kind, inside_csg ? DIRECT_SHAPES : DIRECT_PLANES);
            ASSERT_NE(Find_Plane_Set(planes), nullptr);
            Rays rays;
            int found = 0, ties = 0;
            for (int r = 0; r < 4000; r++) {
                const bool primary = r % 3 == 0;
                Ray ray = primary ? Test_Ray(eye, Unit(Subtract_Vector(rays.target(r), eye)))
                                  : rays.ray(r);
                VP_Ray = primary ? &ray : nullptr;
                Answer through_set = Ask(object, kind, &ray);
                Forget_Plane_Sets();
                ASSERT_EQ(Find_Plane_Set(planes), nullptr);
                Answer one_by_one = Ask(object, kind, &ray);
                Direct_Kind_Of(object);
                SCOPED_TRACE(r);
                Expect_Same(through_set, one_by_one);
                found += through_set.found;
                for (size_t i = 1; i < through_set.hits.size(); i++)
                    ties += through_set.hits[i].Depth == through_set.hits[i - 1].Depth;
            }
            EXPECT_GT(found, 500);
            if (c.planes().size() == 7) {
                EXPECT_GT(ties, 100);
            }
        }
    }
}

// Sets are found by their shape among a few and among many, and a set
// made again is the one found.
TEST_F(Plane_Sets_Test, EachShapeFindsItsOwnSet) {
    for (int count : {1, 4, 5, 40}) {
        SCOPED_TRACE(count);
        std::vector<CSG_Shape *> shapes;
        for (int i = 0; i < count; i++) {
            shapes.push_back(Intersection_Of({Test_Plane({0, 1, 0}, -i), Test_Plane({0, -1, 0}, 0)}));
            Make_Plane_Sets(shapes.back());
        }
        CSG_Shape *other = Intersection_Of({Test_Plane({1, 0, 0}, 0)});
        EXPECT_EQ(Find_Plane_Set(other), nullptr);
        for (int i = 0; i < count; i++) {
            const Plane_Set *set = Find_Plane_Set(shapes[i]);
            ASSERT_NE(set, nullptr);
            EXPECT_EQ(set->Count, 2);
            EXPECT_EQ(set->Planes[0]->Offset, -i);
        }
        // The first shape's planes changed, and its set made again.
        static_cast<Plane *>(shapes[0]->Shapes)->Offset = 7;
        Make_Plane_Sets(shapes[0]);
        EXPECT_EQ(Find_Plane_Set(shapes[0])->Terms[3 * 2], 7.0);  // the offset row
        Forget_Plane_Sets();
        EXPECT_EQ(Find_Plane_Set(shapes[0]), nullptr);
    }
}

// A set made before the primary-ray terms were filled leaves the primary
// rays to the planes themselves, which fill their terms as they go.
TEST_F(Plane_Sets_Test, APrimaryRayWithoutTheTermsInTheSet) {
    std::vector<Plane *> faces = Box_Planes(false);
    CSG_Shape *planes = Intersection_Of(faces);
    Object *object = CSG_Object(planes);
    ASSERT_EQ(Direct_Kind_Of(object), DIRECT_PLANES);
    ASSERT_NE(Find_Plane_Set(planes), nullptr);
    EXPECT_FALSE(Find_Plane_Set(planes)->VP_Terms);
    Ray ray = Test_Ray({0.5, 0.5, -6}, {0, 0, 1});
    VP_Ray = &ray;
    Intersection hit{};
    ASSERT_EQ(Planes_Intersect(object, &ray, &hit), 1);
    EXPECT_EQ(hit.Depth, 5.0);
    EXPECT_EQ(hit.Shape, faces[5]);  // z >= -1
    EXPECT_TRUE(faces[5]->VP_Cache_Filled);
}

}  // namespace
