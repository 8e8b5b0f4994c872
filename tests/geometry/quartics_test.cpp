// Quartics: hits of a sphere and a torus, repeated roots, the inside test,
// normals, the term tables and the coefficient transformations.
#include "core/matrices.h"
#include "core/statistics.h"
#include "geometry/quartics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "geometry_util.h"

using namespace geometry_test;

namespace {

class Quartics : public Geometry {};

// Term indices of the ones used below.
enum { X4 = 0, X2Y2 = 4, X2Z2 = 7, X2 = 9, X = 19, Y4 = 20, Y2Z2 = 23, Y2 = 25, Z4 = 30, Z2 = 32,
       CONSTANT = 34 };

Quartic *Unit_Sphere() {
    Quartic *q = Get_Quartic_Shape();
    q->Coefficients[X2] = q->Coefficients[Y2] = q->Coefficients[Z2] = 1;
    q->Coefficients[CONSTANT] = -1;
    return q;
}

// (x^2 + y^2 + z^2 + R^2 - r^2)^2 - 4 R^2 (x^2 + y^2) with R = 2, r = 1.
Quartic *Torus() {
    Quartic *q = Get_Quartic_Shape();
    double *c = q->Coefficients;
    c[X4] = c[Y4] = c[Z4] = 1;
    c[X2Y2] = c[X2Z2] = c[Y2Z2] = 2;
    c[X2] = c[Y2] = -10;
    c[Z2] = 6;
    c[CONSTANT] = 9;
    return q;
}

// P at a point, summed independently of the module from the term rows.
double Value(const Quartic *q, const Vector &p) {
    double sum = 0;
    for (int m = 0; m < 35; m++) {
        int i, j, k, l;
        unroll_term_indices(4, m, &i, &j, &k, &l);
        sum += q->Coefficients[m] * std::pow(p.x, i) * std::pow(p.y, j) * std::pow(p.z, k);
    }
    return sum;
}

TEST_F(Quartics, SphereHits) {
    Quartic *q = Unit_Sphere();
    Ray ray = Test_Ray({0, 0, -5}, {0, 0, 1});
    int result = -1;
    std::vector<Intersection> hits = All_Hits(q, &ray, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Depths(hits), (std::vector<double>{4, 6}));
    EXPECT_EQ(hits[0].Shape, q);
    Expect_Vector_Eq(hits[0].Point, {0, 0, -1});
    EXPECT_EQ(Stats.Ray_Quartic_Tests, 1);
    EXPECT_EQ(Stats.Ray_Quartic_Tests_Succeeded, 1);
}

TEST_F(Quartics, TorusHits) {
    Quartic *q = Torus();
    Ray ray = Test_Ray({-5, 0, 0}, {1, 0, 0});
    std::vector<double> d = Depths(All_Hits(q, &ray));
    ASSERT_EQ(d.size(), 4u);
    const double expected[] = {2, 4, 6, 8};
    for (int i = 0; i < 4; i++) EXPECT_NEAR(d[i], expected[i], 1e-9);

    // A slanted ray: every depth reported lies on the surface.
    Ray slanted = Test_Ray({-4, 0.5, 0.3}, Normalise_Vector({1, -0.1, -0.05}));
    std::vector<Intersection> hits = All_Hits(q, &slanted);
    EXPECT_FALSE(hits.empty());
    for (const Intersection &h : hits) EXPECT_NEAR(Value(q, h.Point), 0.0, 1e-7);
}

TEST_F(Quartics, RepeatedAndRejectedRoots) {
    // Tangent to the sphere: a double root, one entry.
    Quartic *q = Unit_Sphere();
    Ray tangent = Test_Ray({1, 0, -5}, {0, 0, 1});
    EXPECT_EQ(Depths(All_Hits(q, &tangent)), (std::vector<double>{5}));

    // Both roots behind the start: the test counts as a success, nothing is added.
    Stats = Statistics{};
    Ray away = Test_Ray({0, 0, 5}, {0, 0, 1});
    int result = -1;
    EXPECT_TRUE(All_Hits(q, &away, &result).empty());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Stats.Ray_Quartic_Tests, 1);
    EXPECT_EQ(Stats.Ray_Quartic_Tests_Succeeded, 1);

    // A clean miss counts no success.
    Stats = Statistics{};
    Ray miss = Test_Ray({3, 0, -5}, {0, 0, 1});
    EXPECT_TRUE(All_Hits(q, &miss).empty());
    EXPECT_EQ(Stats.Ray_Quartic_Tests_Succeeded, 0);
}

TEST_F(Quartics, InsideAndNormal) {
    Quartic *t = Torus();
    const Vector in_tube = {2, 0, 0}, hole = {0, 0, 0}, outer = {3, 0, 0}, inner = {1, 0, 0},
                 top = {2, 0, 1};
    EXPECT_EQ(Inside_Quartic(&in_tube, t), 1);
    EXPECT_EQ(Inside_Quartic(&hole, t), 0);

    Vector n;
    Quartic_Normal(&n, t, &outer);
    Expect_Vector_Near(n, {1, 0, 0});
    Quartic_Normal(&n, t, &inner);
    Expect_Vector_Near(n, {-1, 0, 0});
    Quartic_Normal(&n, t, &top);
    Expect_Vector_Near(n, {0, 0, 1});

    Quartic *empty = Get_Quartic_Shape();
    Quartic_Normal(&n, empty, &top);
    Expect_Vector_Eq(n, {1, 0, 0});

    Invert_Quartic(t);
    EXPECT_EQ(Inside_Quartic(&in_tube, t), 0);
    EXPECT_EQ(Inside_Quartic(&hole, t), 1);
}

TEST_F(Quartics, TermTables) {
    // Every row of every degree has that degree, rows are in decreasing
    // order, and rolling a row of degree 4 gives its index back.
    const int counts[5] = {1, 4, 10, 20, 35};
    for (int degree = 1; degree <= 4; degree++) {
        int previous[4] = {9, 9, 9, 9};
        for (int index = 0; index < counts[degree]; index++) {
            int r[4];
            unroll_term_indices(degree, index, &r[0], &r[1], &r[2], &r[3]);
            EXPECT_EQ(r[0] + r[1] + r[2] + r[3], degree);
            EXPECT_TRUE(std::lexicographical_compare(r, r + 3, previous, previous + 3))
                << "degree " << degree << " row " << index;
            std::copy(r, r + 4, previous);
            if (degree == 4) {
                EXPECT_EQ(roll_term_indices(r[0], r[1], r[2]), index);
            }
        }
    }
    int i, j, k, l;
    unroll_term_indices(0, 0, &i, &j, &k, &l);
    EXPECT_EQ(i + j + k + l, 0);
    unroll_term_indices(2, 3, &i, &j, &k, &l);
    EXPECT_EQ((std::vector<int>{i, j, k, l}), (std::vector<int>{1, 0, 0, 1}));

    EXPECT_EQ(roll_term_indices(1, 1, 1), 14);
    EXPECT_EQ(roll_term_indices(0, 0, 0), 34);
    EXPECT_EQ(roll_term_indices(4, 0, 0), 0);
    EXPECT_EQ(roll_term_indices(0, 0, 4), 30);
}

TEST(QuarticsDeath, RollTermIndicesRejectsBadExponents) {
    // The message goes to the standard output; the child sends it to the
    // standard error where the death test reads it.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            roll_term_indices(3, 2, 0);
        },
        ::testing::ExitedWithCode(1),
        "Error in 'roll_term_indices': i = 3, j = 2, k = 0, l = -1\n");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            roll_term_indices(5, 0, 0);
        },
        ::testing::ExitedWithCode(1), "i = 5, j = 0, k = 0, l = -1");
}

TEST_F(Quartics, PartialTerms) {
    Matrix m;
    MIdentity(m);
    m[0][0] = 2;
    m[1][0] = 3;
    m[2][0] = 5;
    m[3][0] = 7;
    // 4!/(1!1!1!1!) 2 3 5 7 and 4!/(2!1!1!0!) 2^2 3 5.
    EXPECT_EQ(do_partial_term(m, 0, 4, 1, 1, 1, 1), 24.0 * 210);
    EXPECT_EQ(do_partial_term(m, 0, 4, 2, 1, 1, 0), 12.0 * 60);
    EXPECT_EQ(do_partial_term(m, 0, 0, 0, 0, 0, 0), 1.0);
    EXPECT_EQ(do_partial_term(m, 0, 3, 0, 0, 0, 3), 343.0);
}

TEST_F(Quartics, TranslateAndScale) {
    Quartic *moved = Unit_Sphere();
    const Vector right = {1, 0, 0};
    Translate_Quartic(moved, &right);
    EXPECT_EQ(moved->Coefficients[X], -2);
    EXPECT_EQ(moved->Coefficients[CONSTANT], 0);
    EXPECT_EQ(moved->Coefficients[X2], 1);
    EXPECT_EQ(moved->Coefficients[Y2], 1);
    EXPECT_EQ(moved->Coefficients[Z2], 1);

    Quartic *scaled = Unit_Sphere();
    const Vector twice = {2, 2, 2};
    Scale_Quartic(scaled, &twice);
    EXPECT_EQ(scaled->Coefficients[X2], 0.25);
    EXPECT_EQ(scaled->Coefficients[Y2], 0.25);
    EXPECT_EQ(scaled->Coefficients[Z2], 0.25);
    EXPECT_EQ(scaled->Coefficients[CONSTANT], -1);
}

TEST_F(Quartics, SmallValuesSnapToZero) {
    // 2e-5 x^2 stretched by 2 along x is 5e-6 x^2, which is dropped.
    Quartic *q = Unit_Sphere();
    q->Coefficients[X2] = 2e-5;
    const Vector stretch = {2, 1, 1};
    Scale_Quartic(q, &stretch);
    EXPECT_EQ(q->Coefficients[X2], 0);
    EXPECT_EQ(q->Coefficients[Y2], 1);

    // The matrix is cleaned in place as well.
    Matrix m;
    MIdentity(m);
    m[0][1] = 9e-6;
    m[2][0] = -9e-6;
    m[3][1] = 2e-5;
    Quartic *r = Unit_Sphere();
    Transform_Quartic(r, m);
    EXPECT_EQ(m[0][1], 0);
    EXPECT_EQ(m[2][0], 0);
    EXPECT_EQ(m[3][1], 2e-5);

    // A quarter turn leaves no rounding crumbs in the coefficients.
    Quartic *t = Torus();
    const Vector quarter_z = {0, 0, 90};
    Rotate_Quartic(t, &quarter_z);
    for (int n = 0; n < 35; n++) EXPECT_EQ(t->Coefficients[n], Torus()->Coefficients[n]) << n;
}

TEST_F(Quartics, TransformedSurfaceHoldsTheTransformedPoints) {
    Quartic *q = Torus();
    q->Coefficients[1] = 0.3;  // x^3 y
    q->Coefficients[14] = -0.7;  // xyz
    Quartic original = *q;
    const Vector scale = {1.5, 0.5, 2}, angles = {30, -20, 45}, move = {1, 2, -0.5};
    Scale_Quartic(q, &scale);
    Rotate_Quartic(q, &angles);
    Translate_Quartic(q, &move);

    Transformation s, r, t;
    Get_Scaling_Transformation(&s, &scale);
    Get_Rotation_Transformation(&r, &angles);
    Get_Translation_Transformation(&t, &move);
    for (Vector p : {Vector{0.3, -0.2, 1}, Vector{2, 1, -1}, Vector{-1, 0.5, 0.25}}) {
        Vector moved = p;
        MTransformVector(&moved, &moved, &s);
        MTransformVector(&moved, &moved, &r);
        MTransformVector(&moved, &moved, &t);
        // The snapping of tiny coefficients allows a small difference.
        EXPECT_NEAR(Value(q, moved), Value(&original, p), 1e-3);
    }
}

TEST_F(Quartics, CopyIsIndependent) {
    Quartic *q = Torus();
    Quartic *c = static_cast<Quartic *>(Copy_Quartic(q));
    ASSERT_NE(c, q);
    EXPECT_EQ(c->Methods, &Quartic_Methods);
    EXPECT_EQ(c->Coefficients[CONSTANT], 9);
    Invert_Quartic(c);
    EXPECT_EQ(q->Coefficients[CONSTANT], 9);
    EXPECT_EQ(c->Coefficients[CONSTANT], -9);
}

}  // namespace
