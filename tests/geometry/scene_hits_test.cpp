// The nearest hit and the shadow blockers over a list of objects: the same
// answers, in the same order, and the same counters as the queue of every
// object's own operations, for plain objects of every primitive, bounded
// objects, composites and CSG, primary and other rays, ties and limits.
#include "core/matrices.h"
#include "core/statistics.h"
#include "geometry/csg.h"
#include "geometry/hits.h"
#include "geometry/objects.h"
#include "geometry/primary_ray_caches.h"
#include "geometry/quadrics.h"
#include "geometry/quartics.h"
#include "geometry/scene_hits.h"
#include "geometry/triangles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "geometry_util.h"

using namespace geometry_test;

namespace {

class Scene_Hits : public Geometry {
  protected:
    void TearDown() override {
        Forget_Object_List();
        Geometry::TearDown();
    }
};

// How the fast queries are asked: over the linked list (its caches left for
// the first primary ray), through the flat list made of it, or over the
// entries in two ranges, as a hierarchy of objects would ask.
enum Mode { WALK, MADE, RANGES };
const char *const Mode_Names[] = {"walk", "made", "ranges"};

// ---------------------------------------------------------------- the queue's answers

// The nearest hit as the objects' own Intersect gives it, the earlier object
// keeping a tie.
int Queue_Nearest(Scene_Item *first, Ray *ray, Intersection *nearest) {
    bool found = false;
    for (Scene_Item *item = first; item != nullptr; item = item->Next_Object) {
        Intersection hit;
        if (item->Methods->Intersect(item, ray, &hit) && (!found || nearest->Depth > hit.Depth)) {
            *nearest = hit;
            found = true;
        }
    }
    return found ? 1 : 0;
}

// A blocker as an action sees it.
struct Seen {
    double depth;
    Object *object;
    Shape *shape;
    Vector point;
};

// Records the blockers and says "blocked" at the given one (never when 0).
struct Recorder {
    int blocked_at = 0;
    std::vector<Seen> seen;
};

int Record(void *context, Intersection *blocker) {
    Recorder *r = static_cast<Recorder *>(context);
    r->seen.push_back({blocker->Depth, blocker->Object, blocker->Shape, blocker->Point});
    return static_cast<int>(r->seen.size()) == r->blocked_at;
}

// The shadow loop over every object's own All_Intersections and one queue.
int Queue_Blockers(Scene_Item *first, Ray *ray, const Object *light, double distance,
                   Recorder *recorder) {
    Prioq *queue = pq_new(PRIOQ_SLOTS);
    int blocked = 0;
    for (Scene_Item *item = first; item != nullptr && !blocked; item = item->Next_Object) {
        Stats.Shadow_Ray_Tests++;
        if (item == light) continue;
        item->Methods->All_Intersections(item, ray, queue);
        Intersection *h;
        while ((h = pq_get_highest(queue)) != nullptr) {
            if (h->Object != light && h->Depth < distance - 0.001 && h->Depth > 0.001) {
                Stats.Shadow_Rays_Succeeded++;
                Intersection blocker = *h;
                if (Record(recorder, &blocker)) {
                    while (!pq_is_empty(queue)) pq_delete_highest(queue);
                    blocked = 1;
                    break;
                }
            }
            pq_delete_highest(queue);
        }
    }
    pq_free(queue);
    return blocked;
}

std::vector<int64_t> Counters(const Statistics &s) {
    return {s.Ray_Sphere_Tests,      s.Ray_Sphere_Tests_Succeeded,
            s.Ray_Plane_Tests,       s.Ray_Plane_Tests_Succeeded,
            s.Ray_Triangle_Tests,    s.Ray_Triangle_Tests_Succeeded,
            s.Ray_Quadric_Tests,     s.Ray_Quadric_Tests_Succeeded,
            s.Ray_Quartic_Tests,     s.Ray_Quartic_Tests_Succeeded,
            s.Bounding_Region_Tests, s.Bounding_Region_Tests_Succeeded,
            s.Shadow_Ray_Tests,      s.Shadow_Rays_Succeeded,
            s.Number_Of_Rays};
}

void Expect_Same_Hit(const Intersection &a, const Intersection &b) {
    EXPECT_EQ(a.Depth, b.Depth);
    EXPECT_EQ(a.Object, b.Object);
    EXPECT_EQ(a.Shape, b.Shape);
    Expect_Vector_Eq(a.Point, b.Point);
}

// ---------------------------------------------------------------- scenes

// A small generator of its own, so that the scenes do not depend on the
// program's.
struct Numbers {
    uint32_t state;
    double next(double low, double high) {
        state = state * 1664525u + 1013904223u;
        return low + (high - low) * ((state >> 8) / 16777216.0);
    }
    Vector vector(double low, double high) {
        return {next(low, high), next(low, high), next(low, high)};
    }
};

Triangle *Test_Triangle(Vector p1, Vector p2, Vector p3) {
    Triangle *t = Get_Triangle_Shape();
    t->P1 = p1;
    t->P2 = p2;
    t->P3 = p3;
    Compute_Triangle(t);
    return t;
}

// The ellipsoid x^2/4 + y^2 + z^2 = 1 moved to center.
Quadric *Test_Ellipsoid(Vector center) {
    Quadric *q = Get_Quadric_Shape();
    q->Square_Terms = {0.25, 1, 1};
    q->Cross_Terms = {0, 0, 0};
    q->Linear_Terms = {0, 0, 0};
    q->Constant_Term = -1;
    q->Has_Second_Order_Terms = 1;
    Translate_Quadric(q, &center);
    return q;
}

// A torus of radii 2 and 1 about the z axis, moved to center.
Quartic *Test_Torus(Vector center) {
    Quartic *q = Get_Quartic_Shape();
    double *c = q->Coefficients;
    c[0] = c[20] = c[30] = 1;  // x^4, y^4, z^4
    c[4] = c[7] = c[23] = 2;   // x^2 y^2, x^2 z^2, y^2 z^2
    c[9] = c[25] = -10;        // x^2, y^2
    c[32] = 6;                 // z^2
    c[34] = 9;
    Translate_Quartic(q, &center);
    return q;
}

// A list of objects of every kind, some of them duplicated so that two
// objects meet rays at exactly the same depths.
std::vector<Object_Base *> Mixed_Scene(uint32_t seed) {
    Numbers n{seed};
    std::vector<Object_Base *> list;
    for (int i = 0; i < 40; i++) {
        Vector c = n.vector(-6, 6);
        switch (i % 10) {
        case 0:
        case 2: list.push_back(Test_Object(Test_Sphere(c, n.next(0.3, 2.0)))); break;
        case 1: {
            Sphere *inverted = Test_Sphere(c, n.next(0.3, 2.0));
            Invert_Sphere(inverted);
            list.push_back(Test_Object(inverted));
            break;
        }
        case 3: {
            // The same sphere as the object before, owned by another object.
            Object *before = static_cast<Object *>(list.back());
            list.push_back(Test_Object(static_cast<Sphere *>(Copy_Sphere(before->Shape))));
            break;
        }
        case 4:
            list.push_back(
                Test_Object(Test_Plane(Normalise_Vector(n.vector(-1, 1)), n.next(-8, 8))));
            break;
        case 5:
            list.push_back(Test_Object(
                Test_Triangle(c, Add_Vector(c, n.vector(-3, 3)), Add_Vector(c, n.vector(-3, 3)))));
            break;
        case 6: list.push_back(Test_Object(Test_Ellipsoid(c))); break;
        case 7: list.push_back(Test_Object(Test_Torus(c))); break;
        case 8: {
            // A sphere bounded by a larger one around it.
            Object *o = Test_Object(Test_Sphere(c, 1.0));
            o->Bounding_Shapes = Test_Sphere(c, 1.5);
            list.push_back(o);
            break;
        }
        default: {
            // A composite of two overlapping spheres, and a lens of two more.
            Object *a = Test_Object(Test_Sphere(c, 1.0));
            Object *b = Test_Object(Test_Sphere(Add_Vector(c, {0.5, 0, 0}), 1.0));
            Composite_Object *composite = Get_Composite_Object();
            b->Next_Object = nullptr;
            a->Next_Object = b;
            composite->Objects = a;
            list.push_back(composite);
            CSG_Shape *lens = Get_CSG_Intersection();
            Sphere *s1 = Test_Sphere(Add_Vector(c, {0, 2, 0}), 1.0);
            Sphere *s2 = Test_Sphere(Add_Vector(c, {0.8, 2, 0}), 1.0);
            s1->Next_Object = s2;
            lens->Shapes = s1;
            Object *o = Test_Object(lens);
            Set_CSG_Parents(lens, o);
            list.push_back(o);
            break;
        }
        }
    }
    for (size_t i = 0; i + 1 < list.size(); i++) list[i]->Next_Object = list[i + 1];
    list.back()->Next_Object = nullptr;
    return list;
}

// A place in the middle of the entries where the objects on either side
// hold the same sphere.
size_t Between_Twins(const std::vector<Object_Entry> &entries) {
    for (size_t k = entries.size() / 2; k < entries.size(); k++) {
        const Object_Entry &a = entries[k - 1], &b = entries[k];
        if (a.Kind == PLAIN_SPHERE && b.Kind == PLAIN_SPHERE &&
            a.Sphere.Radius_Squared == b.Sphere.Radius_Squared &&
            a.Sphere.Center.x == b.Sphere.Center.x && a.Sphere.Center.y == b.Sphere.Center.y &&
            a.Sphere.Center.z == b.Sphere.Center.z)
            return k;
    }
    ADD_FAILURE() << "no twins";
    return entries.size() / 2;
}

// ---------------------------------------------------------------- nearest hit

TEST_F(Scene_Hits, NearestHitIsTheQueuesOnEveryKindOfObject) {
    for (Mode mode : {WALK, MADE, RANGES})
        for (uint32_t seed : {1u, 2u, 3u, 4u}) {
            SCOPED_TRACE(testing::Message() << Mode_Names[mode] << " seed " << seed);
            std::vector<Object_Base *> scene = Mixed_Scene(seed);
            const Vector eye = {0.5, 0.25, -12};
            std::vector<Object_Entry> entries;
            if (mode == MADE) Make_Object_List(scene.front(), &eye);
            if (mode == RANGES) {
                Fill_Primary_Ray_Caches(scene.front(), &eye);
                entries = Object_Entries(scene.front());
            }
            Numbers n{seed * 7919u};
            int hits = 0;
            for (int r = 0; r < 400; r++) {
                // Every other ray is the primary ray from the eye.
                bool primary = r % 2 == 0;
                Ray ray =
                    primary ? Test_Ray(eye,
                                       Normalise_Vector(Add_Vector(n.vector(-0.6, 0.6), {0, 0, 1})))
                            : Test_Ray(n.vector(-8, 8), Normalise_Vector(n.vector(-1, 1)));
                VP_Ray = primary ? &ray : nullptr;

                Stats = Statistics{};
                Intersection found{};
                int found_any;
                if (mode == RANGES) {
                    // The later range first: ties still go to the earlier object.
                    Nearest_So_Far nearest;
                    const Object_Entry *middle = entries.data() + Between_Twins(entries);
                    Nearest_Hit(middle, entries.data() + entries.size(), &ray, &nearest);
                    Nearest_Hit(entries.data(), middle, &ray, &nearest);
                    found_any = nearest.Position != NO_POSITION;
                    found = nearest.Hit;
                } else {
                    found_any = Nearest_Hit(scene.front(), &ray, &found);
                }
                std::vector<int64_t> found_counts = Counters(Stats);

                Stats = Statistics{};
                ray.Quadric_Terms_Valid = 0;
                Intersection expected{};
                ASSERT_EQ(found_any, Queue_Nearest(scene.front(), &ray, &expected)) << r;
                EXPECT_EQ(found_counts, Counters(Stats)) << r;
                if (found_any) {
                    Expect_Same_Hit(found, expected);
                    hits++;
                }
            }
            EXPECT_GT(hits, 100);  // the rays do meet the scene
            EXPECT_EQ(Free_Queues(), PRIOQ_POOL_SIZE);
            Forget_Object_List();
        }
}

TEST_F(Scene_Hits, NearestHitTiesAndLimits) {
    // Each case: two objects in list order and a ray; which one's hit is
    // kept, at what depth.
    struct Case {
        const char *what;
        Any_Shape *first, *second;
        Vector from, direction;
        int winner;  // 0 none, 1 first, 2 second
        double depth;
    };
    Sphere *twin = Test_Sphere({0, 0, 0}, 1);
    const Case cases[] = {
        {"twins: the earlier keeps the tie",
         Test_Sphere({0, 0, 0}, 1),
         twin,
         {0, 0, -5},
         {0, 0, 1},
         1,
         4},
        {"nearer second",
         Test_Sphere({0, 0, 5}, 1),
         Test_Sphere({0, 0, 0}, 1),
         {0, 0, -5},
         {0, 0, 1},
         2,
         4},
        {"start inside: the far side",
         Test_Sphere({0, 0, 0}, 2),
         Test_Sphere({0, 0, 9}, 1),
         {0, 0, 0},
         {0, 0, 1},
         1,
         2},
        {"plane at exactly the tolerance is no hit",
         Test_Plane({0, 1, 0}, 0),
         Test_Sphere({0, -3, 0}, 1),
         {0, 0.001, 0},
         {0, -1, 0},
         2,
         2.001},
        {"plane behind, sphere missed",
         Test_Plane({0, 1, 0}, 0),
         Test_Sphere({5, 5, 5}, 1),
         {0, 1, 0},
         {0, 1, 0},
         0,
         0},
        {"grazing sphere misses",
         Test_Sphere({0, 1, 0}, 1),
         Test_Plane({0, 0, 1}, -10),
         {0, 0, -5},
         {0, 0, 1},
         2,
         15},
    };
    for (const Case &c : cases) {
        Object *a = Test_Object(c.first), *b = Test_Object(c.second);
        a->Next_Object = b;
        Ray ray = Test_Ray(c.from, c.direction);
        Intersection hit{};
        int found = Nearest_Hit(a, &ray, &hit);
        ASSERT_EQ(found, c.winner != 0 ? 1 : 0) << c.what;
        if (!found) continue;
        EXPECT_EQ(hit.Object, c.winner == 1 ? a : b) << c.what;
        EXPECT_EQ(hit.Shape, c.winner == 1 ? c.first : c.second) << c.what;
        EXPECT_NEAR(hit.Depth, c.depth, 1e-12) << c.what;
        Expect_Vector_Eq(hit.Point, Add_Vector(c.from, Scale_Vector(c.direction, hit.Depth)));
    }
    EXPECT_EQ(Stats.Ray_Sphere_Tests, 9);
    EXPECT_EQ(Stats.Ray_Plane_Tests, 3);
    EXPECT_EQ(Stats.Ray_Plane_Tests_Succeeded, 2);  // the tolerance plane and the far wall
}

TEST_F(Scene_Hits, PrimaryRayCachesAreFilledBeforeTheyAreRead) {
    // A sphere in front of the eye and one around it, for the primary ray.
    const Vector eye = {0, 0, -5};
    for (Mode mode : {WALK, MADE}) {
        SCOPED_TRACE(Mode_Names[mode]);
        Sphere *front = Test_Sphere({0, 0, 0}, 1), *around = Test_Sphere({0, 0, -5}, 20);
        Object *a = Test_Object(front), *b = Test_Object(around);
        a->Next_Object = b;
        if (mode == MADE) {
            Make_Object_List(a, &eye);
            EXPECT_EQ(front->VP_Cache_Filled, 1);
            EXPECT_EQ(around->VP_Start_Inside, 1);
        } else {
            EXPECT_EQ(front->VP_Cache_Filled, 0);
        }
        Ray ray = Test_Ray(eye, {0, 0, 1});
        VP_Ray = &ray;
        Intersection hit{};
        ASSERT_EQ(Nearest_Hit(a, &ray, &hit), 1);
        EXPECT_EQ(hit.Shape, front);
        EXPECT_EQ(hit.Depth, 4);
        EXPECT_EQ(front->VP_Cache_Filled, 1);
        Expect_Vector_Eq(front->VP_Center_Offset, {0, 0, 5});
        EXPECT_EQ(around->VP_Cache_Filled, 1);
        Forget_Object_List();
    }
    EXPECT_EQ(Stats.Ray_Sphere_Tests_Succeeded, 4);
}

TEST_F(Scene_Hits, TriangleEntriesAnswerAsTheirRecords) {
    // A plain triangle's entry holds copies of what its test reads. Triangles
    // facing each axis, wound either way, inverted, smooth, and two sharing
    // an edge (whose points within rounding of it go to the record's own
    // check); rays at their corners, edges and middles, from the eye (primary
    // rays) and from elsewhere, with points nudged by a few units of rounding.
    auto flat = [](Vector a, Vector b, Vector c, bool inverted = false) {
        Triangle *t = Test_Triangle(a, b, c);
        if (inverted) Invert_Triangle(t);
        return t;
    };
    Smooth_Triangle *smooth = Get_Smooth_Triangle_Shape();
    smooth->P1 = {-4, -1, 3};
    smooth->P2 = {-2, -1.5, 3.5};
    smooth->P3 = {-3, 1, 2.5};
    smooth->N1 = {0, 0, -1};
    smooth->N2 = {0.2, 0, -1};
    smooth->N3 = {0, 0.3, -1};
    Compute_Triangle(smooth);
    std::vector<Triangle *> triangles = {
        flat({-1, -1, 0}, {1, -1, 0.2}, {0, 1, -0.1}),        // facing z
        flat({0, 1, -0.1}, {1, -1, 0.2}, {-1, -1, 0}),        // the same, the other way round
        flat({2, -1, -1}, {2.3, 1, 0}, {1.9, -1, 1}),         // facing x
        flat({-1, -2, 4}, {1, -2.2, 4}, {0, -1.9, 6}),        // facing y
        flat({3, 2, 1}, {4, 2.5, 1.5}, {3, 3, 1.2}, true),    // inverted
        smooth,
        flat({-2, 2, 1}, {0, 2, 1.3}, {-1, 3.5, 1.1}),        // these two share an edge
        flat({0, 2, 1.3}, {-2, 2, 1}, {-1, 0.7, 1.2}),
    };
    std::vector<Object_Base *> scene;
    for (Triangle *t : triangles) scene.push_back(Test_Object(t));
    for (size_t i = 0; i + 1 < scene.size(); i++) scene[i]->Next_Object = scene[i + 1];
    Object *light = Test_Object(Test_Sphere({0, 20, -20}, 1));
    scene.back()->Next_Object = light;

    const Vector eye = {0.3, 0.2, -9};
    std::vector<Vector> targets;
    for (Triangle *t : triangles) {
        const Vector p[3] = {t->P1, t->P2, t->P3};
        for (int k = 0; k < 3; k++) {
            targets.push_back(p[k]);
            targets.push_back(Scale_Vector(Add_Vector(p[k], p[(k + 1) % 3]), 0.5));
        }
        targets.push_back(Scale_Vector(Add_Vector(Add_Vector(p[0], p[1]), p[2]), 1.0 / 3.0));
    }
    for (Mode mode : {WALK, MADE}) {
        SCOPED_TRACE(Mode_Names[mode]);
        if (mode == MADE) Make_Object_List(scene.front(), &eye);
        int hits = 0;
        for (size_t k = 0; k < targets.size(); k++)
            for (double nudge : {0.0, 0x1p-50, -0x1p-48, 1e-3})
                for (bool primary : {true, false}) {
                    SCOPED_TRACE(testing::Message() << "target " << k << " nudge " << nudge
                                                    << (primary ? " primary" : ""));
                    Vector from = primary ? eye : Vector{-6, 7, -5};
                    Vector target = Add_Vector(targets[k], {nudge, -nudge, nudge});
                    Ray ray = Test_Ray(from, Normalise_Vector(Subtract_Vector(target, from)));
                    VP_Ray = primary ? &ray : nullptr;

                    Stats = Statistics{};
                    Intersection found{};
                    int found_any = Nearest_Hit(scene.front(), &ray, &found);
                    std::vector<int64_t> found_counts = Counters(Stats);
                    Stats = Statistics{};
                    Intersection expected{};
                    ASSERT_EQ(found_any, Queue_Nearest(scene.front(), &ray, &expected));
                    EXPECT_EQ(found_counts, Counters(Stats));
                    if (found_any) {
                        Expect_Same_Hit(found, expected);
                        hits++;
                    }

                    // The same ray as a shadow ray, blocked at the second blocker.
                    Stats = Statistics{};
                    Recorder seen, queued;
                    seen.blocked_at = queued.blocked_at = 2;
                    int blocked = Find_Blockers(scene.front(), &ray, light, 30, Record, &seen);
                    found_counts = Counters(Stats);
                    Stats = Statistics{};
                    EXPECT_EQ(blocked, Queue_Blockers(scene.front(), &ray, light, 30, &queued));
                    EXPECT_EQ(found_counts, Counters(Stats));
                    ASSERT_EQ(seen.seen.size(), queued.seen.size());
                    for (size_t i = 0; i < seen.seen.size(); i++) {
                        EXPECT_EQ(seen.seen[i].depth, queued.seen[i].depth);
                        EXPECT_EQ(seen.seen[i].shape, queued.seen[i].shape);
                    }
                }
        EXPECT_GT(hits, 200);  // most rays meet a triangle (the inverted one's plane catches many)
        Forget_Object_List();
    }
}

// ---------------------------------------------------------------- shadow blockers

TEST_F(Scene_Hits, BlockersAreTheQueuesInOrderWithTheirCounts) {
    for (Mode mode : {WALK, MADE, RANGES})
        for (uint32_t seed : {5u, 6u, 7u}) {
            SCOPED_TRACE(testing::Message() << Mode_Names[mode] << " seed " << seed);
            std::vector<Object_Base *> scene = Mixed_Scene(seed);
            const Vector eye = {0, 0, -12};
            std::vector<Object_Entry> entries;
            if (mode == MADE) Make_Object_List(scene.front(), &eye);
            if (mode == RANGES) entries = Object_Entries(scene.front());
            // The light is the object of the first plain sphere.
            Object *light = nullptr;
            for (Object_Base *o : scene)
                if (Object_Kind_Of(o) == PLAIN_SPHERE) {
                    light = static_cast<Object *>(o);
                    break;
                }
            ASSERT_NE(light, nullptr);
            Numbers n{seed * 104729u};
            int blockers = 0;
            for (int r = 0; r < 300; r++) {
                Ray ray = Test_Ray(n.vector(-8, 8), Normalise_Vector(n.vector(-1, 1)));
                double distance = n.next(1, 20);
                int blocked_at = r % 4;  // 0: never blocked; else at the n-th blocker
                Stats = Statistics{};
                Recorder found;
                found.blocked_at = blocked_at;
                int found_blocked;
                if (mode == RANGES) {
                    // In list order, in two ranges.
                    const Object_Entry *middle = entries.data() + entries.size() / 3;
                    found_blocked = Find_Blockers(entries.data(), middle, &ray, light, distance,
                                                  Record, &found);
                    if (!found_blocked)
                        found_blocked = Find_Blockers(middle, entries.data() + entries.size(), &ray,
                                                      light, distance, Record, &found);
                } else {
                    found_blocked =
                        Find_Blockers(scene.front(), &ray, light, distance, Record, &found);
                }
                std::vector<int64_t> found_counts = Counters(Stats);

                Stats = Statistics{};
                ray.Quadric_Terms_Valid = 0;
                Recorder expected;
                expected.blocked_at = blocked_at;
                EXPECT_EQ(found_blocked,
                          Queue_Blockers(scene.front(), &ray, light, distance, &expected))
                    << r;
                EXPECT_EQ(found_counts, Counters(Stats)) << r;
                ASSERT_EQ(found.seen.size(), expected.seen.size()) << r;
                for (size_t i = 0; i < found.seen.size(); i++) {
                    EXPECT_EQ(found.seen[i].depth, expected.seen[i].depth);
                    EXPECT_EQ(found.seen[i].object, expected.seen[i].object);
                    EXPECT_EQ(found.seen[i].shape, expected.seen[i].shape);
                    Expect_Vector_Eq(found.seen[i].point, expected.seen[i].point);
                }
                blockers += static_cast<int>(found.seen.size());
            }
            EXPECT_GT(blockers, 100);
            EXPECT_EQ(Free_Queues(), PRIOQ_POOL_SIZE);
            Forget_Object_List();
        }
}

TEST_F(Scene_Hits, BlockersNearestFirstWithinTheLimits) {
    // A torus along the ray (hits at 2, 4, 6, 8), the light's own sphere, a
    // sphere (hits at 11 and 13) and a sphere that belongs to the light
    // (hits at 9.5 and 10.5, never blockers); the light 12 away.
    Object *torus = Test_Object(Test_Torus({0, 0, 0}));
    Object *light = Test_Object(Test_Sphere({6, 0, 0}, 0.5));
    Object *sphere = Test_Object(Test_Sphere({7, 0, 0}, 1));
    Object *lamp_shade = Test_Object(Test_Sphere({5, 0, 0}, 0.5));
    lamp_shade->Shape->Parent_Object = light;
    torus->Next_Object = light;
    light->Next_Object = sphere;
    sphere->Next_Object = lamp_shade;
    Ray ray = Test_Ray({-5, 0, 0}, {1, 0, 0});

    struct Case {
        double distance;
        int blocked_at;
        std::vector<double> depths;
        int64_t objects_visited;
    };
    const Case cases[] = {
        {12.0, 0, {2, 4, 6, 8, 11}, 4},  // the sphere's far side lies beyond the light
        {12.0, 3, {2, 4, 6}, 1},         // blocked at the third: the rest is never asked
        {6.001, 0, {2, 4}, 4},           // 6 is exactly the distance less the tolerance
        {1.5, 0, {}, 4},
    };
    for (const Case &c : cases) {
        Stats = Statistics{};
        Recorder r;
        r.blocked_at = c.blocked_at;
        int blocked = Find_Blockers(torus, &ray, light, c.distance, Record, &r);
        EXPECT_EQ(blocked, c.blocked_at != 0 ? 1 : 0) << c.distance;
        ASSERT_EQ(r.seen.size(), c.depths.size()) << c.distance << " " << c.blocked_at;
        for (size_t i = 0; i < r.seen.size(); i++) EXPECT_NEAR(r.seen[i].depth, c.depths[i], 1e-9);
        EXPECT_EQ(Stats.Shadow_Ray_Tests, c.objects_visited);
        EXPECT_EQ(Stats.Shadow_Rays_Succeeded, static_cast<int64_t>(c.depths.size()));
        // The light's own object is counted as visited but never tested.
        EXPECT_EQ(Stats.Ray_Sphere_Tests, c.objects_visited == 4 ? 2 : 0);
        EXPECT_EQ(Stats.Ray_Sphere_Tests_Succeeded, c.objects_visited == 4 ? 2 : 0);
        EXPECT_EQ(Stats.Ray_Quartic_Tests, 1);
    }
}

}  // namespace
