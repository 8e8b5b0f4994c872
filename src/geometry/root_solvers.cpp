// Closed-form real roots of polynomials of degree 2, 3 and 4. Coefficients
// come highest power first; roots are left in the order the formulas give
// them and are never refined.
#include "geometry/root_solvers.h"

#include <cmath>

#include "core/math_errors.h"

constexpr double TWO_PI_3 = 2.0943951023931957;
constexpr double FOUR_PI_3 = 4.188790204786391;
constexpr double FUDGE_FACTOR = 1.0e-5;

// y needs room for two roots. A double root is written twice and still counts as 2; b already
// holds the negated coefficient. For 1, -3, 2 it is 3, d is 1, and the roots are 2, then 1.
int solve_quadratic(const double *x, double *y) {
    double a = x[0];
    double b = -x[1];
    double c = x[2];

    if (a == 0.0) {
        if (b == 0.0) return 0;
        y[0] = -x[2] / x[1];
        return 1;
    }

    double d = b * b - 4.0 * a * c;
    if (d < 0.0) return 0;

    d = Sqrt(d);
    y[0] = (b + d) / (2.0 * a);
    y[1] = (b - d) / (2.0 * a);
    return 2;
}

// y needs room for three roots. With three real roots the cosine form applies, otherwise a cube
// root gives the single one. For 1, -6, 11, -6, Q is 1/3 and R is 0, so the roots come as 1, 3, 2.
int solve_cubic(const double *x, double *y) {
    if (x[0] == 0.0) return solve_quadratic(&x[1], y);

    double a1, a2, a3;
    if (x[0] != 1.0) {
        a1 = x[1] / x[0];
        a2 = x[2] / x[0];
        a3 = x[3] / x[0];
    } else {
        a1 = x[1];
        a2 = x[2];
        a3 = x[3];
    }

    double Q = (a1 * a1 - 3.0 * a2) / 9.0;
    double R = (2.0 * a1 * a1 * a1 - 9.0 * a1 * a2 + 27.0 * a3) / 54.0;
    double Q3 = Q * Q * Q;
    double R2 = R * R;
    double offset = a1 / 3.0;

    if (Q3 - R2 >= 0.0) {
        double sQ3 = Sqrt(Q3);
        if (sQ3 == 0.0) {
            // A triple root: the arc cosine below would be 0/0.
            y[0] = y[1] = y[2] = -offset;
            return 3;
        }
        // acos is defined on [-1, 1] only; keep the ratio there whatever the
        // rounding of the two terms.
        double ratio = R / sQ3;
        if (ratio > 1.0) ratio = 1.0;
        if (ratio < -1.0) ratio = -1.0;
        double theta = Acos(ratio) / 3.0;
        double m = -2.0 * Sqrt(Q);
        y[0] = m * std::cos(theta) - offset;
        y[1] = m * std::cos(theta + TWO_PI_3) - offset;
        y[2] = m * std::cos(theta + FOUR_PI_3) - offset;
        return 3;
    }

    // R2 exceeds Q3 here, so A is above zero and can divide Q. For 1, 0, 0, -8, Q is 0, R is -4, A
    // is 2 and the root is 2.
    double A = Pow(Sqrt(R2 - Q3) + std::fabs(R), 1.0 / 3.0);
    if (R < 0.0)
        y[0] = (A + Q / A) - offset;
    else
        y[0] = -(A + Q / A) - offset;
    return 1;
}

int solve_quartic(const double *x, double *y) {
    if (x[0] == 0.0) return solve_cubic(&x[1], y);

    // Without a constant term x factors out: 0 is one root, and the first four coefficients form
    // the cubic for the rest.
    if (x[4] == 0.0) {
        y[0] = 0.0;
        return 1 + solve_cubic(x, &y[1]);
    }

    double c1, c2, c3, c4;
    if (x[0] != 1.0) {
        c1 = x[1] / x[0];
        c2 = x[2] / x[0];
        c3 = x[3] / x[0];
        c4 = x[4] / x[0];
    } else {
        c1 = x[1];
        c2 = x[2];
        c3 = x[3];
        c4 = x[4];
    }

    // The resolvent cubic; its largest real root splits the quartic.
    double cubic[4], roots[3];
    cubic[0] = 1.0;
    cubic[1] = -c2;
    cubic[2] = c1 * c3 - 4.0 * c4;
    cubic[3] = 4.0 * c2 * c4 - c1 * c1 * c4 - c3 * c3;

    double u;
    if (solve_cubic(cubic, roots) == 3) {
        u = (roots[1] > roots[2]) ? roots[1] : roots[2];
        if (roots[0] > u) u = roots[0];
    } else {
        u = roots[0];
    }

    double a = c1 / 2.0;
    double b = u / 2.0;
    // The quartic splits into t^2 + (a + A)t + (b + B) and t^2 + (a - A)t + (b - B), where d1 is A
    // squared. For 1, 0, -5, 0, 4, u is 4, A is 3 and B is 0, giving -1, -2, 2, 1.
    double d1 = a * a - c2 + u;

    if (d1 < 0.0) {
        // A slightly negative d1 is taken as rounding of zero.
        if (d1 > -FUDGE_FACTOR)
            d1 = 0.0;
        else
            return 0;
    }

    double A, B;
    if (d1 == 0.0) {
        // With A at zero the division below is impossible, so B comes from b * b - B * B = c4.
        double d2 = b * b - c4;
        if (d2 < 0.0) return 0;
        A = 0.0;
        B = Sqrt(d2);
    } else {
        A = Sqrt(d1);
        B = 0.5 * (a * u - c3) / A;
    }

    int count = 0;

    double p = -a - A;
    double q = b + B;
    double disc = p * p - 4.0 * q;
    if (disc >= 0.0) {
        double s = Sqrt(disc);
        y[0] = (p + s) / 2.0;
        y[1] = (p - s) / 2.0;
        count = 2;
    }

    p = -a + A;
    q = b - B;
    disc = p * p - 4.0 * q;
    if (disc >= 0.0) {
        double s = Sqrt(disc);
        // These roots start at index 0 when the first factor had none, so y has no gaps.
        y[count] = (p + s) / 2.0;
        y[count + 1] = (p - s) / 2.0;
        count += 2;
    }

    return count;
}
