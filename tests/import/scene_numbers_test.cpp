#include "import/scene_numbers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "language/number_text.h"

namespace {

// What the tokenizer and parser make of the text: a "-" token negating
// the number after it, which starts with a digit, has no "+" and at most
// 39 characters.
double read_back(const std::string &text) {
    bool negative = !text.empty() && text[0] == '-';
    std::string number = negative ? text.substr(1) : text;
    EXPECT_FALSE(number.empty());
    EXPECT_TRUE(number[0] >= '0' && number[0] <= '9') << text;
    EXPECT_EQ(number.find('+'), std::string::npos) << text;
    EXPECT_LE(number.size(), 39u) << text;
    double value = Number_Text_Value(number.c_str());
    return negative ? -value : value;
}

TEST(Scene_Numbers, EveryFiniteDoubleReadsBackAsItself) {
    // Signed zeros, short and long decimals, a float's value, the ends of
    // the range (subnormal included), values whose "%.17g" has an "e+".
    const double values[] = {0.0,     -0.0,     1.0,     -2.5,         0.1,
                             1.0 / 3, 0.1f,     1e17,    1.5e300,      -DBL_MAX,
                             DBL_MIN, DBL_TRUE_MIN,      1e-5,         123456789012345678.0,
                             9.999999999999999e22,       std::nextafter(1e-9, 0.0)};
    for (double value : values) {
        char text[SCENE_NUMBER_ROOM];
        std::string written(text, Write_Scene_Number(text, value));
        double back = read_back(written);
        EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << written;
    }
}

}  // namespace
