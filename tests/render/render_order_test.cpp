// Whether the scene must be rendered on one thread because its colours
// depend on the order of the pixels.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "geometry/csg.h"
#include "geometry/objects.h"
#include "geometry/spheres.h"
#include "render/render_order.h"

namespace {

// Builds small scenes by hand in the global Frame and asks Render_Order_Matters about them. The
// fixture clears Options and the object list before a test, and its helpers make the textures,
// spheres and objects that a test hangs together. The answer must be no for an empty scene or one
// whose Randomness values are zero, and yes with OPTION_DEBUG set or with a nonzero Randomness
// somewhere the search has to reach.
class Order : public testing::Test {
protected:
    void SetUp() override {
        Options = 0;
        Frame.Objects = nullptr;
    }
    // Frame is global and outlives the test, so it must not keep the test's objects.
    void TearDown() override { Frame.Objects = nullptr; }

    // Two layers let a case put the nonzero value in the second one, where a search that stops at
    // the first layer would miss it.
    static Texture *Layers(double top, double below) {
        Texture *t = Get_Texture();
        t->Randomness = top;
        t->Next_Texture = Get_Texture();
        t->Next_Texture->Randomness = below;
        return t;
    }
    static Sphere *Ball(Object *parent, Texture *texture) {
        Sphere *s = Get_Sphere_Shape();
        s->Parent_Object = parent;
        s->Shape_Texture = texture;
        return s;
    }
    static Object *Plain_Object() {
        Object *o = Get_Object();
        o->Object_Texture = Get_Texture();
        return o;
    }
};

}  // namespace

TEST_F(Order, AnEmptyOrPlainSceneRendersOnAnyNumberOfThreads) {
    EXPECT_FALSE(Render_Order_Matters());
    Object *o = Plain_Object();
    o->Shape = Ball(o, Layers(0.0, 0.0));
    Frame.Objects = o;
    EXPECT_FALSE(Render_Order_Matters());
    // The scene that has just answered false now answers true, so the option alone decides.
    Options = OPTION_DEBUG;
    EXPECT_TRUE(Render_Order_Matters());
}

TEST_F(Order, RandomnessAnywhereInTheSceneMakesTheOrderMatter) {
    // Each case hides one texture with nonzero Randomness somewhere else.
    enum Place { OBJECT_LAYER, SHAPE_LAYER, CSG_MEMBER, BOUND, COMPOSITE_MEMBER, CHECKER_TILE,
                 LATER_OBJECT };
    for (Place place : {OBJECT_LAYER, SHAPE_LAYER, CSG_MEMBER, BOUND, COMPOSITE_MEMBER,
                        CHECKER_TILE, LATER_OBJECT}) {
        SCOPED_TRACE(place);
        Object *o = Plain_Object();
        Frame.Objects = o;
        switch (place) {
        case OBJECT_LAYER:
            o->Object_Texture = Layers(0.0, 0.25);
            break;
        case SHAPE_LAYER:
            // A negative value shows that the rule is nonzero, not greater than zero.
            o->Shape = Ball(o, Layers(0.0, -0.5));
            break;
        case CSG_MEMBER: {
            // The texture sits two CSG levels down and on the second member, so the search must
            // both descend and follow Next_Object.
            CSG_Shape *u = Get_CSG_Union();
            CSG_Shape *i = Get_CSG_Intersection();
            u->Shapes = i;
            i->Shapes = Ball(o, nullptr);
            i->Shapes->Next_Object = Ball(o, Layers(0.1, 0.0));
            o->Shape = u;
            break;
        }
        case BOUND:
            o->Bounding_Shapes = Ball(o, Layers(0.1, 0.0));
            break;
        case COMPOSITE_MEMBER: {
            // Again two levels down and second in the list; the outer composite replaces o as the
            // scene.
            Composite_Object *c = Get_Composite_Object();
            Composite_Object *inner = Get_Composite_Object();
            c->Objects = inner;
            Object *member = Plain_Object();
            member->Object_Texture = Layers(0.0, 1.0);
            inner->Objects = Plain_Object();
            inner->Objects->Next_Object = member;
            Frame.Objects = c;
            break;
        }
        case CHECKER_TILE: {
            Texture *t = Get_Texture();
            t->Colour_Pattern = CHECKER_TEXTURE_TEXTURE;
            t->Colour1.Tiles = Get_Texture();
            t->Colour2.Tiles = Layers(0.0, 0.3);
            o->Object_Texture = t;
            break;
        }
        case LATER_OBJECT: {
            Object *later = Plain_Object();
            later->Shape = Ball(later, Layers(0.0, 0.2));
            o->Next_Object = later;
            break;
        }
        }
        EXPECT_TRUE(Render_Order_Matters());
    }
}
