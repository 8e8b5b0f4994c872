// Quadrics: spheres, planes and cylinders as quadrics, the primary-ray term,
// the inside test, normals and the coefficient transformations.
#include "core/matrices.h"
#include "core/statistics.h"
#include "geometry/primary_ray_caches.h"
#include "geometry/quadrics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry_util.h"

using namespace geometry_test;

namespace {

class Quadrics : public Geometry {};

// Sets the coefficients of a quadric whose equation is the one Value spells out. Cross terms are
// in the order xy, xz, yz, and a negative value means inside.
Quadric *Make_Quadric(Vector square, Vector cross, Vector linear, double constant) {
    Quadric *q = Get_Quadric_Shape();
    q->Square_Terms = square;
    q->Cross_Terms = cross;
    q->Linear_Terms = linear;
    q->Constant_Term = constant;
    // The flag must agree with the coefficients: it is 0 only when all six square and cross terms
    // are 0, as for a plane. Code that changes the coefficients directly has to keep it in step.
    q->Has_Second_Order_Terms = (square.x != 0 || square.y != 0 || square.z != 0 || cross.x != 0 ||
                                 cross.y != 0 || cross.z != 0)
                                    ? 1
                                    : 0;
    return q;
}

Quadric *Unit_Sphere() { return Make_Quadric({1, 1, 1}, {0, 0, 0}, {0, 0, 0}, -1); }

// The left-hand side of the quadric's equation, written out independently.
double Value(const Quadric *q, const Vector &p) {
    return q->Square_Terms.x * p.x * p.x + q->Square_Terms.y * p.y * p.y +
           q->Square_Terms.z * p.z * p.z + q->Cross_Terms.x * p.x * p.y +
           q->Cross_Terms.y * p.x * p.z + q->Cross_Terms.z * p.y * p.z + q->Linear_Terms.x * p.x +
           q->Linear_Terms.y * p.y + q->Linear_Terms.z * p.z + q->Constant_Term;
}

TEST_F(Quadrics, Depths) {
    struct Case {
        const char *name;
        // A maker instead of a finished quadric, so each case in each pass gets a new one with an
        // empty primary-ray cache. Sharing one would break the check of VP_Cache_Filled below.
        Quadric *(*make)();
        Vector from, direction;
        std::vector<double> depths;
    };
    // The unary plus turns a lambda without captures into a plain function pointer, the type that
    // Case stores.
    auto sphere = +[]() { return Unit_Sphere(); };
    auto floor = +[]() { return Make_Quadric({0, 0, 0}, {0, 0, 0}, {0, 1, 0}, 0); };
    auto cylinder = +[]() { return Make_Quadric({1, 1, 0}, {0, 0, 0}, {0, 0, 0}, -1); };
    // From (0, 0, -5) along z the unit sphere gives t^2 - 10t + 24 = 0, so 4 and 6. From the
    // centre the roots are -1 and 1 and only the one ahead is kept. Along the cylinder's axis both
    // t^2 and t drop out, leaving -1 = 0, which has no solution.
    const Case cases[] = {
        {"sphere through the centre", sphere, {0, 0, -5}, {0, 0, 1}, {4, 6}},
        {"sphere from inside", sphere, {0, 0, 0}, {0, 0, 1}, {1}},
        {"sphere missed", sphere, {3, 0, -5}, {0, 0, 1}, {}},
        {"sphere behind", sphere, {0, 0, 5}, {0, 0, 1}, {}},
        {"plane from above", floor, {0, 5, 0}, {0, -1, 0}, {5}},
        {"plane, parallel ray", floor, {0, 5, 0}, {1, 0, 0}, {}},
        {"cylinder across", cylinder, {-5, 0, 0}, {1, 0, 0}, {4, 6}},
        {"cylinder missed", cylinder, {-5, 3, 0}, {1, 0, 0}, {}},
        {"cylinder along its axis", cylinder, {0, 0, -5}, {0, 0, 1}, {}},
    };
    for (bool primary : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (primary ? " (primary ray)" : ""));
            Quadric *q = c.make();
            Ray ray = Test_Ray(c.from, c.direction);
            VP_Ray = primary ? &ray : nullptr;
            Stats = Statistics{};
            int result = -1;
            std::vector<Intersection> hits = All_Hits(q, &ray, &result);
            EXPECT_EQ(Depths(hits), c.depths);
            EXPECT_EQ(result, c.depths.empty() ? 0 : 1);
            EXPECT_EQ(Stats.Ray_Quadric_Tests, 1);
            // Here a success means a depth was added: the sphere behind has roots -6 and -4 and
            // counts as a failure.
            EXPECT_EQ(Stats.Ray_Quadric_Tests_Succeeded, c.depths.empty() ? 0 : 1);
            // Testing a quadric leaves the ray's squared and cross products ready, primary ray or
            // not, while the quadric's own cache is filled for the primary ray only.
            EXPECT_EQ(ray.Quadric_Terms_Valid, 1);
            EXPECT_EQ(q->VP_Cache_Filled, primary ? 1 : 0);
            for (const Intersection &h : hits) EXPECT_EQ(h.Shape, q);
        }
    }
}

TEST_F(Quadrics, CacheFilledBeforehandEqualsLazyFill) {
    // The constant coefficient of the ray's quadratic is the quadric's value at the start point.
    // Here it is about 25.19, positive, so the eye is outside.
    const Vector eye = {0.7, -1.3, -6};
    // An ellipsoid with cross and linear terms, so every part of the
    // constant coefficient matters.
    auto make = []() {
        return Make_Quadric({1, 2, 0.5}, {0.1, -0.2, 0.3}, {0.4, 0.5, -0.6}, -3);
    };
    Quadric *lazy = make();
    Quadric *filled = make();
    Object *object = Test_Object(filled);
    Fill_Primary_Ray_Caches(object, &eye);

    Ray ray = Test_Ray(eye, Normalise_Vector({-0.1, 0.2, 1}));
    VP_Ray = &ray;
    double a1, a2, b1, b2;
    // Runs before the terms are compared because it fills lazy's cache. The filled quadric got its
    // cache from Fill_Primary_Ray_Caches, with the same eye.
    ASSERT_EQ(Intersect_Quadric(&ray, lazy, &a1, &a2), 1);
    EXPECT_EQ(filled->VP_Cache_Filled, 1);
    EXPECT_EQ(filled->VP_Constant_Term, lazy->VP_Constant_Term);
    ASSERT_EQ(Intersect_Quadric(&ray, filled, &b1, &b2), 1);
    EXPECT_EQ(a1, b1);
    EXPECT_EQ(a2, b2);

    // The uncached path computes the same coefficients.
    VP_Ray = nullptr;
    double c1, c2;
    // The cache in filled is still set, but with VP_Ray null the ray is not primary. Exact
    // equality holds only while both paths do their arithmetic in the same order, so regrouping
    // one of them can fail here.
    ASSERT_EQ(Intersect_Quadric(&ray, filled, &c1, &c2), 1);
    EXPECT_EQ(a1, c1);
    EXPECT_EQ(a2, c2);
}

TEST_F(Quadrics, InsideAndInversion) {
    Quadric *q = Unit_Sphere();
    const Vector centre = {0, 0, 0}, far = {0, 3, 0}, surface = {0, 0, 1};
    EXPECT_EQ(Inside_Quadric(&centre, q), 1);
    EXPECT_EQ(Inside_Quadric(&far, q), 0);
    // On the surface the value is exactly 0, and that counts as inside.
    EXPECT_EQ(Inside_Quadric(&surface, q), 1);

    // Inversion negates every coefficient, which swaps inside and outside but leaves the surface
    // where it is.
    Invert_Quadric(q);
    EXPECT_EQ(Inside_Quadric(&centre, q), 0);
    EXPECT_EQ(Inside_Quadric(&far, q), 1);
    EXPECT_EQ(q->Constant_Term, 1);
    EXPECT_EQ(q->Square_Terms.y, -1);

    Ray ray = Test_Ray({0, 0, -5}, {0, 0, 1});
    // The ray's quadratic is now -t^2 + 10t - 24, with the same roots. The changed sign of the
    // leading coefficient must not alter the depths or their order.
    EXPECT_EQ(Depths(All_Hits(q, &ray)), (std::vector<double>{4, 6}));
}

TEST_F(Quadrics, Normals) {
    Quadric *q = Unit_Sphere();
    Vector n;
    const Vector top = {0, 1, 0};
    // The normal is the gradient scaled to unit length: (0, 2, 0) at the top becomes (0, 1, 0).
    Quadric_Normal(&n, q, &top);
    Expect_Vector_Eq(n, {0, 1, 0});

    const Vector p = {0.6, 0, 0.8};
    Quadric_Normal(&n, q, &p);
    Expect_Vector_Near(n, {0.6, 0, 0.8});

    // With all coefficients 0 the gradient is 0 everywhere and cannot be normalised, so (1, 0, 0)
    // is the fixed answer.
    Quadric *zero = Make_Quadric({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0);
    const Vector anywhere = {1, 2, 3};
    Quadric_Normal(&n, zero, &anywhere);
    Expect_Vector_Eq(n, {1, 0, 0});
}

TEST_F(Quadrics, MatrixForm) {
    Quadric *q = Make_Quadric({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, 10);
    Matrix m;
    Quadric_To_Matrix(q, m);
    // The matrix is upper triangular and holds whole cross and linear coefficients, not halves
    // shared with the lower part.
    const double expected[4][4] = {{1, 4, 5, 7}, {0, 2, 6, 8}, {0, 0, 3, 9}, {0, 0, 0, 10}};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_EQ(m[i][j], expected[i][j]) << i << "," << j;

    // Splitting a coefficient between the two halves of the matrix adds up.
    m[1][0] = 1;
    // Matrix_To_Quadric adds mirrored entries: 3 + 1 gives 4 for xy, and 9 + 0.5 gives 9.5 for z.
    m[0][1] = 3;
    m[3][2] = 0.5;
    Quadric back = *q;
    Matrix_To_Quadric(m, &back);
    EXPECT_EQ(back.Cross_Terms.x, 4);
    EXPECT_EQ(back.Linear_Terms.z, 9.5);
    EXPECT_EQ(back.Constant_Term, 10);
}

TEST_F(Quadrics, Transformations) {
    Quadric *scaled = Unit_Sphere();
    const Vector stretch = {2, 1, 1};
    Scale_Quadric(scaled, &stretch);
    // Stretching by 2 along x replaces x with x/2, so the coefficient of x^2 becomes 1/4.
    Expect_Vector_Eq(scaled->Square_Terms, {0.25, 1, 1});
    EXPECT_EQ(scaled->Constant_Term, -1);

    Quadric *moved = Unit_Sphere();
    const Vector right = {1, 0, 0};
    Translate_Quadric(moved, &right);
    // Moving right by 1 replaces x with x - 1: x^2 - 2x + 1 adds -2 to the linear term and brings
    // the constant from -1 to 0.
    Expect_Vector_Eq(moved->Linear_Terms, {-2, 0, 0});
    EXPECT_EQ(moved->Constant_Term, 0);
    Expect_Vector_Eq(moved->Square_Terms, {1, 1, 1});

    // A cylinder about z turned a quarter about x lies along y.
    Quadric *cylinder = Make_Quadric({1, 1, 0}, {0, 0, 0}, {0, 0, 0}, -1);
    const Vector quarter_x = {90, 0, 0};
    Rotate_Quadric(cylinder, &quarter_x);
    // This ray runs along the cylinder's original axis, where it would hit nothing. The two hits
    // therefore show that the turn took place.
    Ray across = Test_Ray({0, 0, -5}, {0, 0, 1});
    std::vector<double> d = Depths(All_Hits(cylinder, &across));
    ASSERT_EQ(d.size(), 2u);
    EXPECT_NEAR(d[0], 4, 1e-12);
    EXPECT_NEAR(d[1], 6, 1e-12);
}

TEST_F(Quadrics, TransformedSurfaceHoldsTheTransformedPoints) {
    Quadric *q = Make_Quadric({1, 2, 0.5}, {0.1, -0.2, 0.3}, {0.4, 0.5, -0.6}, -3);
    Quadric original = *q;
    const Vector scale = {2, 0.5, 3}, angles = {10, 20, 30}, move = {1, -2, 0.5};
    Scale_Quadric(q, &scale);
    Rotate_Quadric(q, &angles);
    Translate_Quadric(q, &move);

    Transformation s, r, t;
    Get_Scaling_Transformation(&s, &scale);
    Get_Rotation_Transformation(&r, &angles);
    Get_Translation_Transformation(&t, &move);
    // The points need not lie on the surface: the first has the value -3.036. The whole function
    // is carried over unscaled, so its values must agree everywhere. The matrices are applied in
    // the same order as the shape's transformations, since the order changes the result.
    for (Vector p : {Vector{0.3, -0.2, 1}, Vector{2, 1, -1}, Vector{-1, 0.5, 0.25}}) {
        Vector moved = p;
        MTransformVector(&moved, &moved, &s);
        MTransformVector(&moved, &moved, &r);
        MTransformVector(&moved, &moved, &t);
        EXPECT_NEAR(Value(q, moved), Value(&original, p), 1e-9);
    }
}

TEST_F(Quadrics, CopyIsIndependent) {
    Quadric *q = Unit_Sphere();
    Quadric *c = static_cast<Quadric *>(Copy_Quadric(q));
    ASSERT_NE(c, q);
    EXPECT_EQ(c->Methods, &Quadric_Methods);
    EXPECT_EQ(c->Has_Second_Order_Terms, 1);
    // Changing the copy and then reading the original shows that the coefficients are not shared.
    Invert_Quadric(c);
    EXPECT_EQ(q->Constant_Term, -1);
}

}  // namespace
