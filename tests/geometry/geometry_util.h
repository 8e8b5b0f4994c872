// Small helpers shared by the geometry tests: rays, shapes with a parent,
// draining a shape's hits, counting the queues back in the pool and the
// exact test of a ray against a box.
#ifndef TRACE_TESTS_GEOMETRY_UTIL_H
#define TRACE_TESTS_GEOMETRY_UTIL_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/statistics.h"
#include "geometry/bounding_boxes.h"
#include "geometry/csg.h"
#include "geometry/objects.h"
#include "geometry/planes.h"
#include "geometry/spheres.h"

namespace geometry_test {

inline Ray Test_Ray(Vector from, Vector direction) {
    Ray ray;
    std::memset(&ray, 0, sizeof ray);
    ray.Initial = from;
    ray.Direction = direction;
    ray.Containing_Index = -1;
    ray.Quadric_Terms_Valid = 0;
    return ray;
}

// Rays through the box [-2, 2]^3, made by a fixed generator so that a test
// sees the same rays every run. Every fourth starts on a lattice of halves
// in front of the box and aims at a corner or the middle of an edge, where
// two or three planes give hits at the same depth; the others start
// anywhere around the box and aim anywhere near it.
struct Box_Rays {
    uint32_t state;
    explicit Box_Rays(uint32_t seed) : state(seed) {}
    double next(double low, double high) {
        state = state * 1664525u + 1013904223u;
        return low + (high - low) * ((state >> 8) / 16777216.0);
    }
    double half(int low, int high) {
        state = state * 1664525u + 1013904223u;
        return 0.5 * (low + static_cast<int>((state >> 8) % static_cast<uint32_t>(high - low + 1)));
    }
    Vector start(int r) {
        return r % 4 == 0 ? Vector{half(-8, 8), half(-8, 8), half(-8, -4)}
                          : Vector{next(-4, 4), next(-4, 4), next(-4, 4)};
    }
    Vector target(int r) {
        return r % 4 == 0 ? Vector{half(-1, 1) * 2, half(-1, 1) * 2, half(-1, 1) * 2}
                          : Vector{next(-1.2, 1.2), next(-1.2, 1.2), next(-1.2, 1.2)};
    }
    Ray from_to(Vector from, int r) {
        return Test_Ray(from, Normalise_Vector(Subtract_Vector(target(r), from)));
    }
    Ray ray(int r) { return from_to(start(r), r); }
};

inline int Free_Queues() {
    int n = 0;
    for (Prioq *q = prioqs; q != nullptr; q = q->Next_Free) n++;
    return n;
}

// Every hit the item puts into a fresh queue, nearest first.
inline std::vector<Intersection> All_Hits(Scene_Item *item, Ray *ray, int *result = nullptr) {
    Prioq *q = pq_new(128);
    int r = item->Methods->All_Intersections(item, ray, q);
    if (result != nullptr) *result = r;
    std::vector<Intersection> hits;
    while (Intersection *h = pq_get_highest(q)) {
        hits.push_back(*h);
        pq_delete_highest(q);
    }
    pq_free(q);
    return hits;
}

inline std::vector<double> Depths(const std::vector<Intersection> &hits) {
    std::vector<double> d;
    for (const Intersection &h : hits) d.push_back(h.Depth);
    return d;
}

inline Sphere *Test_Sphere(Vector center, double radius, Object *parent = nullptr) {
    Sphere *s = Get_Sphere_Shape();
    s->Center = center;
    s->Radius = radius;
    s->Radius_Squared = radius * radius;
    s->Inverse_Radius = 1.0 / radius;
    s->Parent_Object = parent;
    return s;
}

inline Plane *Test_Plane(Vector normal, double offset, Object *parent = nullptr) {
    Plane *p = Get_Plane_Shape();
    p->Unit_Normal = normal;
    p->Offset = offset;
    p->Parent_Object = parent;
    return p;
}

// A basic object holding one shape.
inline Object *Test_Object(Any_Shape *shape) {
    Object *o = Get_Object();
    o->Shape = shape;
    shape->Parent_Object = o;
    return o;
}

// A CSG node with its members, given in list order.
inline CSG_Shape *Node(CSG_Shape *node, std::initializer_list<Any_Shape *> members) {
    for (auto m = std::rbegin(members); m != std::rend(members); ++m) {
        (*m)->Next_Object = node->Shapes;
        node->Shapes = *m;
    }
    return node;
}

// A basic object whose shape is the CSG node, its members' parent.
inline Object *CSG_Object(CSG_Shape *csg) {
    Object *o = Test_Object(csg);
    Set_CSG_Parents(csg, o);
    return o;
}

inline void Expect_Vector_Near(const Vector &a, const Vector &b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

inline void Expect_Vector_Eq(const Vector &a, const Vector &b) {
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
}

// Fresh queues, zero statistics and no primary ray.
class Geometry : public ::testing::Test {
  protected:
    void SetUp() override {
        pq_init();
        Stats = Statistics{};
        VP_Ray = nullptr;
    }
    void TearDown() override { VP_Ray = nullptr; }
};

// Whether the ray from o along d meets the box at a depth in [0, far], by
// the slabs in doubles.
inline bool Meets(const Box &box, const Vector &o, const Vector &d, double far = BOX_INFINITY) {
    double t0 = 0.0, t1 = far;
    const double oc[3] = {o.x, o.y, o.z}, dc[3] = {d.x, d.y, d.z};
    for (int k = 0; k < 3; k++) {
        if (dc[k] == 0.0) {
            if (oc[k] < box.Lo[k] || oc[k] > box.Hi[k]) return false;
            continue;
        }
        double a = (box.Lo[k] - oc[k]) / dc[k], b = (box.Hi[k] - oc[k]) / dc[k];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    return t0 <= t1;
}

}  // namespace geometry_test

#endif
