// The boxes must hold what the shapes' own tests accept: every hit a shape
// gives lies in its surface box, every point it calls inside in its inside
// box, and a ray that misses an object's box gets no hit from the object.
#include "geometry/bounding_boxes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/matrices.h"
#include "geometry/csg.h"
#include "geometry_util.h"
#include "geometry/triangles.h"

using namespace geometry_test;

namespace {

// A small generator with a fixed start state, so a failure repeats exactly. The state wraps modulo
// 2^32, which is well defined for unsigned numbers.
struct Random {
    uint32_t state = 12345;
    // Gives a value from low up to but not including high, out of the upper 24 bits of the new
    // state. From the default state the first step leaves 87628868, shifted to 342300, a fraction
    // of about 0.0204, so next(-6, 6) gives about -5.755.
    double next(double low, double high) {
        state = state * 1664525u + 1013904223u;
        return low + (high - low) * ((state >> 8) / 16777216.0);
    }
    Vector vector(double low, double high) {
        // A braced list is evaluated left to right, so x, y and z take their draws in that order
        // with any compiler.
        return {next(low, high), next(low, high), next(low, high)};
    }
    Vector unit() {
        Vector v = vector(-1, 1);
        double length = Vector_Length(v);
        // A vector this short is replaced by a fixed direction, because scaling by 1 / length
        // would blow up near zero.
        return length > 1e-3 ? Scale_Vector(v, 1.0 / length) : Vector{0, 1, 0};
    }
};

// The faces count as inside. The negated comparison also rejects a NaN coordinate, which lo > c ||
// c > hi would let through.
bool Holds(const Box &box, const Vector &p) {
    const double c[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; k++)
        if (!(c[k] >= box.Lo[k] && c[k] <= box.Hi[k])) return false;
    return true;
}

Triangle *Make_Triangle(Vector p1, Vector p2, Vector p3) {
    Triangle *t = Get_Triangle_Shape();
    t->P1 = p1;
    t->P2 = p2;
    t->P3 = p3;
    // Runs after the corners are set, since what it derives depends on them.
    Compute_Triangle(t);
    return t;
}

// The list ends up in reverse: {cube, bite} gives bite, then cube. A shape can be in one such list
// at a time, because its Next_Object is overwritten here.
CSG_Shape *Csg(CSG_Shape *csg, std::initializer_list<Any_Shape *> members) {
    // Members are linked in front, as the parser does.
    for (Any_Shape *m : members) {
        // Must come before the head moves, or m would point to itself and the rest of the list
        // would be lost.
        m->Next_Object = csg->Shapes;
        csg->Shapes = m;
    }
    return csg;
}

struct Shape_Case {
    const char *name;
    // A factory rather than a finished shape: SHAPES is filled during static initialization, while
    // the shapes are built inside the running test.
    std::function<Scene_Item *()> make;
    // The expected answer of Is_Finite for the surface box, not for the inside box.
    bool finite_surface;
};

const Shape_Case SHAPES[] = {
    {"sphere", [] { return Test_Sphere({1, 2, 3}, 1.5); }, true},
    {"sphere scaled by a negative factor and moved",
     [] {
         Sphere *s = Test_Sphere({1, 0, 0}, 1.0);
         Vector k{-2, -2, -2}, v{0.5, -1, 2};
         // Order matters: scaling about the origin takes the centre to (-2, 0, 0) and the move
         // then to (-1.5, -1, 2), while moving first would end at (-3, 2, -4).
         Scale_Sphere(s, &k);
         Translate_Sphere(s, &v);
         return s;
     },
     true},
    {"triangle rotated and moved",
     [] {
         Triangle *t = Make_Triangle({0, 0, 0}, {2, 0.1, 0}, {0.3, 1.7, 0.2});
         Vector r{20, 35, -50}, v{1, -2, 0.5};
         Rotate_Triangle(t, &r);
         Translate_Triangle(t, &v);
         return t;
     },
     true},
    {"smooth triangle",
     [] {
         Smooth_Triangle *t = Get_Smooth_Triangle_Shape();
         t->P1 = {-1, 0, 1};
         t->P2 = {1, 0.2, 1.5};
         t->P3 = {0, 2, 0.7};
         t->N1 = {0, 0, -1};
         t->N2 = {0.3, 0, -1};
         t->N3 = {0, 0.3, -1};
         Compute_Triangle(t);
         return t;
     },
     true},
    {"inverted triangle", [] {
         Triangle *t = Make_Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
         Invert_Triangle(t);
         return t;
     }, false},
    {"inverted sphere", [] {
         // Geometrically the surface is still the unit sphere, yet the case expects a surface box
         // that is not finite.
         Sphere *s = Test_Sphere({0, 0, 0}, 1);
         Invert_Sphere(s);
         return s;
     }, false},
    {"plane", [] { return Test_Plane({0, 1, 0}, -0.5); }, false},
    {"union of a sphere and a triangle",
     [] {
         return Csg(Get_CSG_Union(),
                    {Test_Sphere({0, 0, 0}, 1), Make_Triangle({1, 1, 1}, {3, 1, 1}, {1, 3, 2})});
     },
     true},
    {"lens: intersection of two spheres",
     [] {
         return Csg(Get_CSG_Intersection(),
                    {Test_Sphere({0, 0, -0.5}, 1), Test_Sphere({0, 0, 0.5}, 1)});
     },
     true},
    {"cube of six planes minus a sphere",
     [] {
         // Each plane alone is unbounded; together the six half-spaces leave the cube from -1 to 1
         // on each axis. A finite result needs the members' boxes to be cut with one another.
         CSG_Shape *cube = Csg(Get_CSG_Intersection(),
                               {Test_Plane({0, 1, 0}, -1), Test_Plane({0, -1, 0}, -1),
                                Test_Plane({1, 0, 0}, -1), Test_Plane({-1, 0, 0}, -1),
                                Test_Plane({0, 0, 1}, -1), Test_Plane({0, 0, -1}, -1)});
         Sphere *bite = Test_Sphere({-1, 1, -1}, 1.2);
         // Inverting makes the sphere's outside its inside, so the intersection below subtracts it
         // from the cube's corner at (-1, 1, -1).
         Invert_Sphere(bite);
         return Csg(Get_CSG_Intersection(), {cube, bite});
     },
     true},
    {"plane cut by a sphere", [] {
         return Csg(Get_CSG_Intersection(), {Test_Plane({0.6, 0.8, 0}, 0.2),
                                             Test_Sphere({0.5, 0, 0}, 2)});
     }, true},
    {"inverted union of spheres (an intersection of outsides)",
     [] {
         CSG_Shape *u = Csg(Get_CSG_Union(), {Test_Sphere({0, 0, 0}, 1), Test_Sphere({1, 0, 0}, 1)});
         Invert_CSG(u);
         return u;
     },
     false},
};

}  // namespace

class Bounding_Boxes : public Geometry {};

// Rays from all around at the shape: every hit point lies in the surface box;
// points scattered about: every one inside lies in the inside box.
TEST_F(Bounding_Boxes, EveryHitAndEveryInsidePointLiesInTheBoxes) {
    for (const Shape_Case &c : SHAPES) {
        Scene_Item *shape = c.make();
        Shape_Boxes boxes = Boxes_Of_Shape(shape);
        EXPECT_EQ(Is_Finite(boxes.Surface), c.finite_surface) << c.name;
        // Made afresh for each shape. Every round draws nine numbers whatever is hit, so all
        // shapes face the same rays and points.
        Random random;
        int hits = 0, inside = 0;
        for (int i = 0; i < 4000; i++) {
            Vector from = random.vector(-6, 6);
            Ray ray = Test_Ray(from, random.unit());
            for (const Intersection &h : All_Hits(shape, &ray)) {
                hits++;
                EXPECT_TRUE(Holds(boxes.Surface, h.Point)) << c.name << " hit " << h.Point.x << " "
                                                           << h.Point.y << " " << h.Point.z;
            }
            Vector p = random.vector(-4, 4);
            if (shape->Methods->Inside(&p, shape)) {
                // Counted without a lower limit, as a triangle has no inside to find.
                inside++;
                EXPECT_TRUE(Holds(boxes.Inside, p)) << c.name << " inside";
            }
        }
        // Without hits the checks above would pass without testing anything.
        EXPECT_GT(hits, 10) << c.name << ": the rays must find the shape";
        (void)inside;
    }
}

// The containment test would also pass with boxes far too large; these checks limit them from the
// other side.
TEST_F(Bounding_Boxes, BoxesAreTight) {
    Shape_Boxes sphere = Boxes_Of_Shape(Test_Sphere({1, 2, 3}, 1.5));
    EXPECT_NEAR(sphere.Surface.Lo[0], -0.5, 1e-4);
    EXPECT_NEAR(sphere.Surface.Hi[2], 4.5, 1e-4);
    Shape_Boxes triangle = Boxes_Of_Shape(Make_Triangle({0, 0, 0}, {2, 0, 0}, {0, 1, 0}));
    EXPECT_NEAR(triangle.Surface.Hi[0], 2.0, 1e-4);
    EXPECT_NEAR(triangle.Surface.Hi[1], 1.0, 1e-4);
    EXPECT_NEAR(triangle.Surface.Hi[2] - triangle.Surface.Lo[2], 0.0, 1e-4);
    EXPECT_TRUE(Is_Empty(triangle.Inside));  // a triangle has no inside
    // the lens is no wider than either sphere and thinner along z
    Shape_Boxes lens = Boxes_Of_Shape(
        Csg(Get_CSG_Intersection(), {Test_Sphere({0, 0, -0.5}, 1), Test_Sphere({0, 0, 0.5}, 1)}));
    // Along z the spheres span -1.5 to 0.5 and -0.5 to 1.5, so their overlap runs from -0.5 to
    // 0.5.
    EXPECT_LE(lens.Surface.Hi[2], 0.5 + 1e-3);
    EXPECT_GE(lens.Surface.Lo[2], -0.5 - 1e-3);
    // the half-space under an axis-aligned plane: y <= 0.5 + tolerance
    Shape_Boxes plane = Boxes_Of_Shape(Test_Plane({0, 1, 0}, -0.5));
    // The inside box reaches 0.001 past the plane to cover the tolerance of the inside test; the
    // surface box below stays at 0.5.
    EXPECT_NEAR(plane.Inside.Hi[1], 0.501, 1e-5);
    EXPECT_EQ(plane.Inside.Lo[1], -BOX_INFINITY);
    EXPECT_NEAR(plane.Surface.Lo[1], 0.5, 1e-5);
    EXPECT_NEAR(plane.Surface.Hi[1], 0.5, 1e-5);
    EXPECT_EQ(plane.Surface.Hi[0], BOX_INFINITY);
}

// Objects: a box that holds the hits, one that only gates (from bounding
// shapes that cut the shape), and none.
TEST_F(Bounding_Boxes, ObjectBoxesHoldOrGateTheHits) {
    struct Case {
        const char *name;
        std::function<Object *()> make;
        // usable: the box can turn rays away. holds: the hit points also lie in it, which is
        // checked only for a usable box.
        bool usable, holds;
    } cases[] = {
        {"plain sphere", [] { return Test_Object(Test_Sphere({0, 0, 0}, 1)); }, true, true},
        {"plane", [] { return Test_Object(Test_Plane({0, 1, 0}, 0)); }, false, false},
        {"plane bounded by a sphere",
         [] {
             Object *o = Test_Object(Test_Plane({0, 1, 0}, 0));
             // Bounding shapes pass or stop a whole ray and do not clip hits. A ray from (0, 0.9,
             // 0) along (1, -0.1, 0) starts in this sphere but meets the plane at x = 9, so the
             // box can only gate.
             o->Bounding_Shapes = Test_Sphere({0, 0, 0}, 1);
             return o;
         },
         true, false},
        {"sphere bounded by a smaller sphere",
         [] {
             Object *o = Test_Object(Test_Sphere({0, 0, 0}, 2));
             // A ray through this small sphere meets the big one near its surface, outside x from
             // 0.5 to 1.5. To hold the hits, the box has to cover the shape and not just its
             // bounds.
             o->Bounding_Shapes = Test_Sphere({1, 0, 0}, 0.5);
             return o;
         },
         true, true},
    };
    for (const Case &c : cases) {
        Object *object = c.make();
        Object_Box box = Box_Of_Object(object);
        EXPECT_EQ(box.Usable, c.usable) << c.name;
        if (!box.Usable) continue;
        EXPECT_EQ(box.Holds_Hits, c.holds) << c.name;
        Random random;
        for (int i = 0; i < 3000; i++) {
            Vector from = random.vector(-5, 5), direction = random.unit();
            Ray ray = Test_Ray(from, direction);
            std::vector<Intersection> hits = All_Hits(object, &ray);
            // Checked one way: a hit requires the ray to meet the box, but a ray may meet the box
            // and still miss the object.
            if (!hits.empty()) {
                EXPECT_TRUE(Meets(box.Bounds, from, direction)) << c.name;
            }
            if (box.Holds_Hits) {
                for (const Intersection &h : hits) EXPECT_TRUE(Holds(box.Bounds, h.Point)) << c.name;
            }
        }
    }
}

// A composite's box is that of its members when each has one.
TEST_F(Bounding_Boxes, CompositeBoxIsTheUnionOfItsMembers) {
    Composite_Object *composite = Get_Composite_Object();
    Object *a = Test_Object(Test_Sphere({-3, 0, 0}, 1));
    Object *b = Test_Object(Test_Sphere({4, 1, 0}, 0.5));
    a->Next_Object = b;
    composite->Objects = a;
    Object_Box box = Box_Of_Object(composite);
    // Stops the test here, since the lines below read Bounds.
    ASSERT_TRUE(box.Usable);
    EXPECT_TRUE(box.Holds_Hits);
    EXPECT_NEAR(box.Bounds.Lo[0], -4, 1e-4);
    EXPECT_NEAR(box.Bounds.Hi[0], 4.5, 1e-4);
    // a member without a box leaves only the composite's bounding shapes
    Object *floor = Test_Object(Test_Plane({0, 1, 0}, 2));
    // Extends the list to a, b, floor. The next call must see the change, so the box has to be
    // worked out anew from the current members.
    b->Next_Object = floor;
    EXPECT_FALSE(Box_Of_Object(composite).Usable);
    composite->Bounding_Shapes = Test_Sphere({0, 0, 0}, 10);
    box = Box_Of_Object(composite);
    EXPECT_TRUE(box.Usable);
    // The plane's hits can lie far outside the bounding sphere, so its box, up to y = 10, is a
    // gate.
    EXPECT_FALSE(box.Holds_Hits);
    EXPECT_NEAR(box.Bounds.Hi[1], 10, 1e-3);
}
