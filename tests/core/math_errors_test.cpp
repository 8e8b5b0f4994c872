/*
 * Feeds math wrappers arguments outside their domain or range and compares the message each prints
 * with an expected line. The wrappers share two globals with the tests: a debug bit in the option
 * word turns the messages on, and a string pointer collects them.
 */
#include "core/math_errors.h"
#include "core/settings.h"
#include "core/text_output.h"

#include <gtest/gtest.h>

namespace {

// What the functions print while OPTION_DEBUG is set.
std::string printed(double (*f)()) {
    std::string text;
    unsigned saved = Options;
    Options |= OPTION_DEBUG;
    Captured_Output = &text;
    f();
    // The pointer refers to a local string, so it must be cleared before the return destroys that
    // string.
    Captured_Output = nullptr;
    Options = saved;
    return text;
}

}  // namespace

TEST(MathErrors, ReportedOnlyWithDebugAndResultUnchanged) {
    struct Case {
        double (*call)();
        const char *line;
    } cases[] = {
        {[] { return Sqrt(-1.0); }, "DOMAIN error in 'sqrt'\n"},
        {[] { return Acos(1.5); }, "DOMAIN error in 'acos'\n"},
        {[] { return Asin(-2.0); }, "DOMAIN error in 'asin'\n"},
        {[] { return Log(0.0); }, "SING   error in 'log'\n"},
        {[] { return Log(-1.0); }, "DOMAIN error in 'log'\n"},
        {[] { return Exp(1000.0); }, "OVERFLOW error in 'exp'\n"},
        {[] { return Exp(-1000.0); }, "UNDERFLOW error in 'exp'\n"},
        {[] { return Pow(-2.0, 0.5); }, "DOMAIN error in 'pow'\n"},
        {[] { return Pow(0.0, -1.0); }, "SING   error in 'pow'\n"},
        {[] { return Pow(10.0, 400.0); }, "OVERFLOW error in 'pow'\n"},
        {[] { return Pow(10.0, -400.0); }, "UNDERFLOW error in 'pow'\n"},
        {[] { return Sqrt(4.0) + Exp(0.0) + Pow(0.0, 2.0) + Log(1.0) + Acos(1.0); }, ""},
    };
    for (const Case &c : cases) EXPECT_EQ(printed(c.call), c.line);

    std::string text;
    Captured_Output = &text;
    // NaN compares unequal even to itself, so equality could not check this result.
    EXPECT_TRUE(std::isnan(Sqrt(-1.0)));
    EXPECT_EQ(Exp(-1000.0), 0.0);
    Captured_Output = nullptr;
    EXPECT_EQ(text, "");  // OPTION_DEBUG is off
}
