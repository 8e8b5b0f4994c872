// The tree over a union's members (with +u) puts the same hits into the
// queue in the same order as the loop over the members, ties included,
// whether the members lie in the scene's memory along the list, against
// it, or in no order (when the leaves name them by position instead).
#include "geometry/bvh.h"
#include "geometry/csg.h"
#include "geometry_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using geometry_test::All_Hits;
using geometry_test::Test_Object;
using geometry_test::Test_Ray;
using geometry_test::Test_Sphere;

namespace {

struct Hit_Seen {
    double depth;
    const void *shape;
    bool operator==(const Hit_Seen &o) const { return depth == o.depth && shape == o.shape; }
};

std::vector<Hit_Seen> Seen(Scene_Item *item, Ray ray) {
    std::vector<Hit_Seen> seen;
    for (const Intersection &h : All_Hits(item, &ray)) seen.push_back({h.Depth, h.Shape});
    return seen;
}

}  // namespace

using Union_Trees = geometry_test::Geometry;

TEST_F(Union_Trees, MembersInAnyOrderGiveTheLoopsHitsInItsOrder) {
    // 48 spheres made in turn: a row of pairs that coincide, so that the
    // hits of a pair tie and the list decides which comes first.
    std::vector<Scene_Item *> made;
    for (int i = 0; i < 24; i++)
        for (int twin = 0; twin < 2; twin++)
            made.push_back(Test_Sphere({-6.0 + 0.5 * i, 0.1 * (i % 3), 0.0}, 0.3));
    std::vector<Scene_Item *> down(made.rbegin(), made.rend()), mixed;
    for (size_t i = 0; i < made.size(); i++) mixed.push_back(made[(i * 29 + 7) % made.size()]);
    // One member outside the scene's memory: it has no place there.
    Sphere outside = *static_cast<Sphere *>(made[5]);
    std::vector<Scene_Item *> one_outside = made;
    one_outside[5] = &outside;
    struct Order {
        const char *name;
        const std::vector<Scene_Item *> &members;
    } orders[] = {{"as made", made}, {"against", down}, {"mixed", mixed}, {"one outside", one_outside}};
    for (const Order &order : orders) {
        SCOPED_TRACE(order.name);
        CSG_Shape *csg = Get_CSG_Union();
        for (auto m = order.members.rbegin(); m != order.members.rend(); ++m) {
            (*m)->Next_Object = csg->Shapes;
            csg->Shapes = static_cast<Any_Shape *>(*m);
        }
        Object *object = Test_Object(csg);
        for (Scene_Item *m : order.members) static_cast<Shape *>(m)->Parent_Object = object;
        Make_Union_Trees(object, 1, 10.0);
        ASSERT_NE(Union_Through_Tree, nullptr);
        size_t rays = 0, hits = 0;
        for (double x = -7.0; x <= 7.0; x += 0.23)
            for (Vector d : {Vector{0.0, 0.0, 1.0}, Vector{0.6, 0.0, 0.8}, Vector{-0.28, 0.96, 0.0}}) {
                Ray ray = Test_Ray({x, 0.05, -5.0}, d);
                std::vector<Hit_Seen> walked = Seen(csg, ray);
                Union_Walk hook = Union_Through_Tree;
                Union_Through_Tree = nullptr;
                std::vector<Hit_Seen> flat = Seen(csg, ray);
                Union_Through_Tree = hook;
                EXPECT_TRUE(walked == flat) << "x " << x;
                rays++;
                hits += flat.size();
            }
        EXPECT_GT(hits, rays / 4);  // the rays meet the row
        Forget_Member_Trees();
        for (Scene_Item *m : order.members) m->Next_Object = nullptr;
    }
}
