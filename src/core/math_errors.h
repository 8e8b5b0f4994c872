// Mathematical functions that report their errors as the library's error
// handler did: with OPTION_DEBUG, one line naming the failing function. The
// result is always the library's own. The test is on the result, so the
// ordinary case costs one comparison.
#ifndef TRACE_MATHERR_H
#define TRACE_MATHERR_H

#include <cfloat>
#include <cmath>

enum Math_Error_Kind { MATH_DOMAIN, MATH_SING, MATH_OVERFLOW, MATH_UNDERFLOW, MATH_TLOSS, MATH_PLOSS };

// Prints the error line when OPTION_DEBUG is set.
void matherr(Math_Error_Kind kind, const char *name);

inline double Sqrt(double x) {
    double r = std::sqrt(x);
    if (__builtin_expect(std::isnan(r), 0) && !std::isnan(x)) matherr(MATH_DOMAIN, "sqrt");
    return r;
}

inline double Log(double x) {
    double r = std::log(x);
    if (__builtin_expect(!std::isfinite(r), 0) && !std::isnan(x) && x != INFINITY)
        matherr(x == 0.0 ? MATH_SING : MATH_DOMAIN, "log");
    return r;
}

inline double Exp(double x) {
    double r = std::exp(x);
    if (__builtin_expect(r == INFINITY || r < DBL_MIN, 0) && std::isfinite(x))
        matherr(r == INFINITY ? MATH_OVERFLOW : MATH_UNDERFLOW, "exp");
    return r;
}

inline double Pow(double x, double y) {
    // +0 to a power above 0 is +0 and no error: the commonest case of the
    // highlights (a surface facing away) needs no call.
    if (x == 0.0 && !std::signbit(x) && y > 0.0) return 0.0;
    double r = std::pow(x, y);
    if (__builtin_expect(!std::isfinite(r) || (r < DBL_MIN && r > -DBL_MIN), 0) &&
        std::isfinite(x) && std::isfinite(y)) {
        if (std::isnan(r))
            matherr(MATH_DOMAIN, "pow");
        else if (std::isinf(r))
            matherr(x == 0.0 ? MATH_SING : MATH_OVERFLOW, "pow");
        else if (x != 0.0)
            matherr(MATH_UNDERFLOW, "pow");
    }
    return r;
}

inline double Acos(double x) {
    double r = std::acos(x);
    if (__builtin_expect(std::isnan(r), 0) && !std::isnan(x)) matherr(MATH_DOMAIN, "acos");
    return r;
}

inline double Asin(double x) {
    double r = std::asin(x);
    if (__builtin_expect(std::isnan(r), 0) && !std::isnan(x)) matherr(MATH_DOMAIN, "asin");
    return r;
}

#endif
