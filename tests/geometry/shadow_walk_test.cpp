// The shadow walk through the hierarchy ends as the flat loop does: the
// blockers it hands to the action, their order and the answer are those of
// the flat loop over every object, save the last blocker of an object that
// always stops the light, which it need not hand over; objects that may let
// light through are listed before, after and between opaque ones along the
// rays.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/statistics.h"
#include "geometry/objects.h"
#include "geometry/scene_hits.h"
#include "geometry_util.h"

using namespace geometry_test;

namespace {

// Opaque spheres have this radius; the others let light through.
constexpr double OPAQUE_RADIUS = 0.4;

bool Is_Opaque(const Object *object) {
    return static_cast<const Sphere *>(object->Shape)->Radius == OPAQUE_RADIUS;
}

bool Stops(const Object *object, const Shape *) { return Is_Opaque(object); }

struct Seen {
    const Object *object;
    double depth;
    bool operator==(const Seen &o) const { return object == o.object && depth == o.depth; }
};

// Records each blocker. An opaque one blocks the light; so does the
// transparent one numbered block_at (never when 0).
struct Recorder {
    int block_at = 0;
    int transparent = 0;
    std::vector<Seen> seen;
};

int Record(void *context, Intersection *blocker) {
    Recorder *r = static_cast<Recorder *>(context);
    r->seen.push_back({blocker->Object, blocker->Depth});
    if (Is_Opaque(blocker->Object)) return 1;
    return ++r->transparent == r->block_at ? 1 : 0;
}

// The flat loop: every object in list order, its hits nearest first.
int Flat_Blockers(Scene_Item *first, Ray *ray, const Object *light, double distance,
                  Recorder *recorder) {
    for (Scene_Item *item = first; item != nullptr; item = item->Next_Object) {
        if (item == light) continue;
        std::vector<Intersection> hits = All_Hits(item, ray);
        for (const Intersection &h : hits) {
            if (h.Object == light || !(h.Depth < distance - SHADOW_TOLERANCE) ||
                !(h.Depth > SHADOW_TOLERANCE))
                continue;
            Intersection blocker = h;
            if (Record(recorder, &blocker)) return 1;
        }
    }
    return 0;
}

struct Numbers {
    uint32_t state;
    double next(double low, double high) {
        state = state * 1664525u + 1013904223u;
        return low + (high - low) * ((state >> 8) / 16777216.0);
    }
};

// Compares the walk with the flat loop for one shadow ray; true when the
// light is blocked.
bool Same_As_Flat(Scene_Item *first, Ray *ray, const Object *light, double distance,
                  int block_at, Recorder *flat) {
    flat->block_at = block_at;
    int flat_blocked = Flat_Blockers(first, ray, light, distance, flat);
    Recorder walked;
    walked.block_at = block_at;
    int walked_blocked = Find_Blockers(first, ray, light, distance, Record, &walked);
    EXPECT_EQ(walked_blocked, flat_blocked);
    std::vector<Seen> expected = flat->seen;
    // The walk need not hand over the opaque blocker that ends it.
    if (walked.seen.size() + 1 == expected.size() && !expected.empty() &&
        Is_Opaque(expected.back().object))
        expected.pop_back();
    EXPECT_EQ(walked.seen, expected);
    return flat_blocked != 0;
}

class Shadow_Walk : public Geometry {
  protected:
    void TearDown() override {
        Forget_Object_List();
        Geometry::TearDown();
    }

    // A light high above, then columns of three spheres over a floor at
    // y = 0: at heights 0.6, 1.6 and 2.6, each opaque or not and listed in
    // an order of its own, so that along a ray up a column an opaque one may
    // come first in the list or only after ones that let light through.
    // With lowest_first, half of the opaque spheres of the lowest level go
    // to the front of the list.
    void Make_Columns(double light_radius, bool lowest_first) {
        light = Test_Object(Test_Sphere({0.3, 40, 0.2}, light_radius));
        light->Object_Center = {0.3, 40, 0.2};
        objects.push_back(light);
        std::vector<Object *> columns, front;
        for (int i = 0; i < 7; i++)
            for (int j = 0; j < 7; j++)
                for (int level = 0; level < 3; level++) {
                    double radius = n.next(0, 1) < 0.5 ? OPAQUE_RADIUS : 0.45;
                    Object *sphere =
                        Test_Object(Test_Sphere({-3.0 + i, 0.6 + level, -3.0 + j}, radius));
                    bool to_front = lowest_first && level == 0 && radius == OPAQUE_RADIUS &&
                                    (i + j) % 2 == 0;
                    (to_front ? front : columns).push_back(sphere);
                }
        // Shuffled, so that list order and place are unrelated.
        for (size_t k = columns.size(); k > 1; k--)
            std::swap(columns[k - 1], columns[static_cast<size_t>(n.next(0, 1) * k) % k]);
        objects.insert(objects.end(), front.begin(), front.end());
        objects.insert(objects.end(), columns.begin(), columns.end());
        for (size_t k = 0; k + 1 < objects.size(); k++) objects[k]->Next_Object = objects[k + 1];
        const Vector eye{0, 3, -12};
        Make_Object_List(objects.front(), &eye);
        Make_Object_Hierarchy(1, Stops);
        ASSERT_GT(Object_Hierarchy_Size().Nodes, 0u);
    }

    // The shadow ray from a point towards the light.
    Ray Towards_Light(const Vector &from, double *distance) const {
        Vector to = Subtract_Vector(light->Object_Center, from);
        *distance = Vector_Length(to);
        return Test_Ray(from, Scale_Vector(to, 1.0 / *distance));
    }

    Numbers n{2024};
    Object *light = nullptr;
    std::vector<Object *> objects;
};

TEST_F(Shadow_Walk, EndsAsTheFlatLoopDoes) {
    Make_Columns(0.5, false);
    int with_transparent_first = 0, blocked = 0;
    for (int r = 0; r < 3000; r++) {
        // From the floor under the columns towards the light.
        double distance;
        Ray ray = Towards_Light({n.next(-3.5, 3.5), 0.0, n.next(-3.5, 3.5)}, &distance);
        Recorder flat;
        blocked += Same_As_Flat(objects.front(), &ray, light, distance, r % 3, &flat);
        ASSERT_FALSE(HasFailure()) << r;
        if (!flat.seen.empty() && !Is_Opaque(flat.seen.front().object) &&
            Is_Opaque(flat.seen.back().object))
            with_transparent_first++;
    }
    // The rays do meet the case: light coloured by ones listed before the
    // opaque one that blocks it.
    EXPECT_GT(with_transparent_first, 100);
    EXPECT_GT(blocked, 1000);
}

TEST_F(Shadow_Walk, FromTheSurfaceOfTheLastHit) {
    // Shadow rays from where a ray up from the floor first meets a column,
    // so that the sphere they start on blocks them itself, whether listed
    // before every sphere that lets light through or after some of those
    // above it (which must colour the light first). The light stops light,
    // so that it does not come first among those that may not.
    Make_Columns(OPAQUE_RADIUS, true);
    int self_blocked = 0, coloured_first = 0;
    for (int r = 0; r < 3000; r++) {
        Ray view = Test_Ray({n.next(-3.5, 3.5), 0.0, n.next(-3.5, 3.5)}, {0, 1, 0});
        Intersection hit;
        if (!Nearest_Hit(objects.front(), &view, &hit)) continue;
        double distance;
        Ray ray = Towards_Light(hit.Point, &distance);
        Recorder flat;
        Same_As_Flat(objects.front(), &ray, light, distance, r % 3, &flat);
        ASSERT_FALSE(HasFailure()) << r;
        if (flat.seen.empty() || flat.seen.back().object != hit.Object) continue;
        if (flat.seen.size() == 1) self_blocked++;
        if (flat.seen.size() > 1 && Is_Opaque(hit.Object)) coloured_first++;
    }
    EXPECT_GT(self_blocked, 100);
    EXPECT_GT(coloured_first, 10);
}

}  // namespace
