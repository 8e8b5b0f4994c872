// The closed-form root solvers: counts, values and the order the formulas
// give the roots in.
#include "geometry/root_solvers.h"
#include "scene/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Case {
    std::vector<double> coefficients;
    std::vector<double> roots;  // in the order expected
};

std::vector<double> Solve(int (*solver)(const double *, double *), const std::vector<double> &x) {
    double y[4] = {NAN, NAN, NAN, NAN};
    int n = solver(x.data(), y);
    return std::vector<double>(y, y + n);
}

void Expect_Roots(const std::vector<double> &got, const std::vector<double> &want,
                  double tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(got[i], want[i], tolerance) << "root " << i;
}

TEST(Solvers, Quadratic) {
    const Case cases[] = {
        {{1, -3, 2}, {2, 1}},  // larger root first
        {{1, 2, 5}, {}},       // negative discriminant
        {{0, 2, -4}, {2}},     // linear
        {{0, 0, 1}, {}},       // constant
        {{1, -2, 1}, {1, 1}},  // double root, returned twice
    };
    for (const Case &c : cases) {
        std::vector<double> got = Solve(solve_quadratic, c.coefficients);
        ASSERT_EQ(got.size(), c.roots.size());
        for (size_t i = 0; i < c.roots.size(); i++) EXPECT_EQ(got[i], c.roots[i]);
    }
}

TEST(Solvers, CubicRootsInFormulaOrder) {
    // Three real roots come out as the trigonometric formula orders them.
    Expect_Roots(Solve(solve_cubic, {1, -6, 11, -6}), {1, 3, 2}, 1e-12);
    Expect_Roots(Solve(solve_cubic, {1, 0, 0, -8}), {2}, 1e-12);
    // A zero leading coefficient falls back to the quadratic.
    Expect_Roots(Solve(solve_cubic, {0, 1, -3, 2}), {2, 1}, 0);
}

TEST(Solvers, CubicDividesOutTheLeadingCoefficient) {
    std::vector<double> a = Solve(solve_cubic, {1, -6, 11, -6});
    std::vector<double> b = Solve(solve_cubic, {2, -12, 22, -12});
    EXPECT_EQ(a, b);
}

TEST(Solvers, CubicTripleRoot) {
    // (t - 1)^3: Q = R = 0.
    Expect_Roots(Solve(solve_cubic, {1, -3, 3, -1}), {1, 1, 1}, 0);
    Expect_Roots(Solve(solve_cubic, {1, 0, 0, 0}), {0, 0, 0}, 0);
}

TEST(Solvers, CubicDoubleRootsStayFiniteAndAreKept) {
    // Double roots sit on the edge between the two formulas: both copies
    // come out, each good to the square root of the rounding.
    const Case cubics[] = {
        {{1, -4, 5, -2}, {1, 1, 2}},       // (t-1)^2 (t-2)
        {{1, 2, -4, -8}, {-2, -2, 2}},     // (t+2)^2 (t-2)
        {{1, -5, 7, -3}, {1, 1, 3}},       // (t-1)^2 (t-3)
        {{3, -21, 45, -27}, {1, 3, 3}},    // 3 (t-1)(t-3)^2
        {{1, -2, 1, 0}, {0, 1, 1}},        // t (t-1)^2
        // (t-0.1)^3 + 1e-18: one real root, a millionth below 0.1
        {{1, -0.3, 0.03, -0.001 + 1e-18}, {0.1 - 1e-6}},
    };
    for (const Case &k : cubics) {
        const std::vector<double> &c = k.coefficients;
        std::vector<double> roots = Solve(solve_cubic, c);
        std::vector<double> sorted = roots;
        std::sort(sorted.begin(), sorted.end());
        Expect_Roots(sorted, k.roots, 1e-6);
        for (double r : roots) {
            EXPECT_TRUE(std::isfinite(r));
            double value = ((c[0] * r + c[1]) * r + c[2]) * r + c[3];
            EXPECT_NEAR(value, 0.0, 1e-6) << "root " << r;
        }
    }
}

TEST(Solvers, Quartic) {
    std::vector<double> roots = Solve(solve_quartic, {1, -10, 35, -50, 24});
    std::sort(roots.begin(), roots.end());
    Expect_Roots(roots, {1, 2, 3, 4}, 1e-9);

    EXPECT_TRUE(Solve(solve_quartic, {1, 0, 0, 0, 1}).empty());

    // t = 0 first, then the cubic's roots in the cubic's order.
    Expect_Roots(Solve(solve_quartic, {1, -6, 11, -6, 0}), {0, 1, 3, 2}, 1e-12);

    // A zero leading coefficient is the cubic.
    Expect_Roots(Solve(solve_quartic, {0, 1, -6, 11, -6}), {1, 3, 2}, 1e-12);
}

TEST(Solvers, QuarticDoubleRootsAreRepeated) {
    // (t^2 - 1)^2: -1 and 1, twice each.
    std::vector<double> roots = Solve(solve_quartic, {1, 0, -2, 0, 1});
    std::sort(roots.begin(), roots.end());
    Expect_Roots(roots, {-1, -1, 1, 1}, 1e-9);
}

TEST(Solvers, QuarticFromTorusAlongItsAxisPlane) {
    // (t-2)(t-4)(t-6)(t-8), the torus of R = 2, r = 1 seen from (-5, 0, 0).
    std::vector<double> roots = Solve(solve_quartic, {1, -20, 140, -400, 384});
    std::sort(roots.begin(), roots.end());
    Expect_Roots(roots, {2, 4, 6, 8}, 1e-9);
}

}  // namespace
