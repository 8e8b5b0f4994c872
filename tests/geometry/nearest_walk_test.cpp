// The nearest hit through the hierarchy is the flat loop's for rays whose
// direction is shorter than unit, as reflections of reflections off curved
// surfaces come out, and those rays are walked, not tested against every
// object; a direction longer than the walks take still gets the flat
// loop's answer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/statistics.h"
#include "geometry/objects.h"
#include "geometry/scene_hits.h"
#include "geometry_util.h"

using namespace geometry_test;

namespace {

bool Stops(const Object *, const Shape *) { return true; }

struct Numbers {
    uint32_t state;
    double next(double low, double high) {
        state = state * 1664525u + 1013904223u;
        return low + (high - low) * ((state >> 8) / 16777216.0);
    }
};

class Nearest_Walk : public Geometry {
  protected:
    void TearDown() override {
        Forget_Object_List();
        Geometry::TearDown();
    }

    // A grid of 6 x 6 x 6 spheres of mixed sizes, some overlapping; with
    // one, an intersection of two spheres among them.
    void Make_Grid(bool with_csg = false) {
        for (int i = 0; i < 6; i++)
            for (int j = 0; j < 6; j++)
                for (int k = 0; k < 6; k++)
                    objects.push_back(Test_Object(
                        Test_Sphere({-2.5 + i, -2.5 + j, -2.5 + k}, n.next(0.15, 0.6))));
        if (with_csg)
            objects[100] = CSG_Object(Node(Get_CSG_Intersection(),
                                           {Test_Sphere({-0.3, 0.5, -0.5}, 0.5),
                                            Test_Sphere({-0.7, 0.5, -0.5}, 0.5)}));
        for (size_t k = 0; k + 1 < objects.size(); k++) objects[k]->Next_Object = objects[k + 1];
        Make_Object_List(objects.front(), &eye);
        Make_Object_Hierarchy(1, Stops);
        ASSERT_GT(Object_Hierarchy_Size().Nodes, 0u);
    }

    // Every object's own test in list order; ties go to the earlier one.
    bool Flat_Nearest(Ray *ray, Intersection *nearest) const {
        bool found = false;
        for (Object *object : objects) {
            Intersection hit;
            if (object->Methods->Intersect(object, ray, &hit) &&
                (!found || hit.Depth < nearest->Depth)) {
                *nearest = hit;
                found = true;
            }
        }
        return found;
    }

    Numbers n{77};
    std::vector<Object *> objects;
    const Vector eye{0, 0, -12};
};

TEST_F(Nearest_Walk, ShortDirectionsAreWalkedToTheFlatLoopsHit) {
    Make_Grid();
    int hits = 0;
    struct Case {
        double low, high;  // the squared length of the direction
        bool walked;
    };
    const Case cases[] = {{0.25, 0.999, true}, {0.999, 1.001, true}, {1.01, 1.6, false}};
    for (const Case &c : cases) {
        int64_t case_tests = 0, rays = 0;
        for (int r = 0; r < 2000; r++) {
            // From anywhere in and around the grid, in any direction.
            Vector from{n.next(-4, 4), n.next(-4, 4), n.next(-4, 4)};
            Vector d{n.next(-1, 1), n.next(-1, 1), n.next(-1, 1)};
            const double length = Vector_Length(d);
            if (length < 0.1) continue;
            d = Scale_Vector(d, std::sqrt(n.next(c.low, c.high)) / length);
            Ray ray = Test_Ray(from, d);
            Intersection flat{}, walked{};
            bool flat_found = Flat_Nearest(&ray, &flat);
            const int64_t tests_before = Stats.Ray_Sphere_Tests;
            bool walked_found = Nearest_Hit(objects.front(), &ray, &walked) != 0;
            const int64_t tests = Stats.Ray_Sphere_Tests - tests_before;
            ASSERT_EQ(walked_found, flat_found) << c.low << " " << r;
            case_tests += tests;
            rays++;
            if (!flat_found) continue;
            hits++;
            EXPECT_EQ(walked.Object, flat.Object) << c.low << " " << r;
            EXPECT_EQ(walked.Depth, flat.Depth) << c.low << " " << r;
        }
        // A walked ray tests the few objects along it, not all of them.
        if (c.walked) {
            EXPECT_LT(case_tests, rays * static_cast<int64_t>(objects.size()) / 4) << c.low;
        }
    }
    EXPECT_GT(hits, 1500);
}

// The primary rays, whose walk takes the nodes less the eye and whose
// spheres' tests read their start-point terms, get the hit of every
// object's own test, over spheres alone and with an object of another
// kind among them.
TEST_F(Nearest_Walk, PrimaryRaysGetTheFlatLoopsHit) {
    for (bool with_csg : {false, true}) {
        SCOPED_TRACE(with_csg ? "with an intersection" : "spheres alone");
        Make_Grid(with_csg);
        int hits = 0;
        int64_t tests = 0;
        for (int r = 0; r < 3000; r++) {
            const Vector at{n.next(-3.2, 3.2), n.next(-3.2, 3.2), -3.0};
            Ray ray = Test_Ray(eye, Normalise_Vector(Subtract_Vector(at, eye)));
            VP_Ray = &ray;
            Intersection flat{}, walked{};
            const bool flat_found = Flat_Nearest(&ray, &flat);
            const int64_t tests_before = Stats.Ray_Sphere_Tests;
            const bool walked_found = Nearest_Hit(objects.front(), &ray, &walked) != 0;
            tests += Stats.Ray_Sphere_Tests - tests_before;
            VP_Ray = nullptr;
            ASSERT_EQ(walked_found, flat_found) << r;
            if (!flat_found) continue;
            hits++;
            EXPECT_EQ(walked.Object, flat.Object) << r;
            EXPECT_EQ(walked.Depth, flat.Depth) << r;
            Expect_Vector_Eq(walked.Point, flat.Point);
        }
        EXPECT_GT(hits, 1500);
        EXPECT_LT(tests, 3000 * static_cast<int64_t>(objects.size()) / 8);
        Forget_Object_List();
        objects.clear();
    }
}

}  // namespace
