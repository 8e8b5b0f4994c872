#include "language/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

uint64_t bits(double value) {
    uint64_t b;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

// The part of text that the tokenizer takes as one number: digits, then
// perhaps a point and digits, then perhaps an e or E and digits and dashes.
size_t token_length(const std::string &text) {
    size_t i = 0;
    auto digits = [&] {
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') i++;
    };
    digits();
    if (i < text.size() && text[i] == '.') {
        i++;
        digits();
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
        for (i++; i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '-');) i++;
    return i;
}

// The same double as strtod, bit for bit (so -0.0, NaN and infinities too);
// and where text is a number token, the same read in place from a buffer
// in which the token is followed by another byte (one that ends it, or
// what strtod would read on with, "+5" after "1e") and 8 more, the token
// found where the tokenizer would end it.
void expect_as_strtod(const std::string &text) {
    double expected = std::strtod(text.c_str(), nullptr);
    EXPECT_EQ(bits(Number_Text_Value(text.c_str())), bits(expected)) << '"' << text << '"';
    if (text.empty() || text[0] < '0' || text[0] > '9' || token_length(text) != text.size()) return;
    for (const char *after : {" ", "+5", ":", "/", ".", "\xff"}) {
        // Digits past the byte after the token, then 8 bytes that end any run.
        std::string buffer = text + after + std::string(8, '7') + std::string(8, ' ');
        const unsigned char *begin = reinterpret_cast<const unsigned char *>(buffer.data());
        Number_Token token = Scan_Number_Token(begin);
        size_t length = token_length(buffer);
        EXPECT_EQ(token.End - begin, static_cast<ptrdiff_t>(length)) << '"' << buffer << '"';
        EXPECT_EQ(token.Integer_End - begin, static_cast<ptrdiff_t>(std::strspn(buffer.c_str(), "0123456789")))
            << '"' << buffer << '"';
        if (length == text.size()) {
            EXPECT_EQ(bits(Number_Token_Value(token, text.c_str())), bits(expected))
                << '"' << text << "\" in place";
            EXPECT_EQ(bits(Number_Token_Value(token)), bits(expected)) << '"' << text << "\" uncopied";
        }
        // The plain reading takes exactly the tokens without an exponent,
        // of at most 19 digits and fewer than 8 before any point.
        size_t integer = std::strspn(buffer.c_str(), "0123456789");
        size_t digit_count = 0;
        for (size_t i = 0; i < length; i++) digit_count += buffer[i] >= '0' && buffer[i] <= '9';
        bool plain = buffer.find_first_of("eE") >= length && digit_count <= 19 && integer < 8;
        double value = 0.0;
        const unsigned char *end = nullptr;
        bool taken = Plain_Number_Value(begin, &value, &end);
        EXPECT_EQ(taken, plain) << '"' << buffer << '"';
        if (taken) {
            EXPECT_EQ(end - begin, static_cast<ptrdiff_t>(length)) << '"' << buffer << '"';
        }
        if (taken && length == text.size()) {
            EXPECT_EQ(bits(value), bits(expected)) << '"' << text << "\" plain";
        }
    }
}

TEST(Number_Text, EdgesOfTheExactRangeAndOfTheGrammar) {
    const char *cases[] = {
        // around 2^53 and 19 digits
        "9007199254740991", "9007199254740992", "9007199254740993", "9007199254740995",
        "900719925474099.3", "0.9007199254740993", "1844674407370955161", "18446744073709551616",
        "9999999999999999999", "99999999999999999999", "1234567890123456789012345678901234567",
        // around 10^22
        "1e22", "1e23", "9e22", "9007199254740991e22", "1e-22", "1e-23", "123.456e-20",
        "4503599627370497e-22", "0.0000000000000000000001", "0.00000000000000000000001",
        // leading and trailing zeros
        "0", "00", "0.0", "000.000", "0e999999", "0.0e-999999", "0007", "0.000123",
        "1.000000000000000000000", "100000000000000000000000", "10000000000000000000000e-10",
        // the shapes the tokenizer takes: "2e" is 2, "1e-" is 1
        "2e", "3e-", "1e--5", "1e5-3", "1e-5-", "7.", "1.e5", "1.5E3", "4E2", "12.e-2",
        "1e0000000000000000000000000000005", "1e-99999999999999999999", "1e99999999999999",
        // what strtod reads past the grammar of the tokenizer
        "1e+5", "1e+", "0x1p3", "0X10", ".5", "+1", "-2.5", " 3", "inf", "nan", "", "e5",
        // subnormal, largest, past the largest
        "4.9e-324", "2.2250738585072011e-308", "1.7976931348623157e308", "1.7976931348623159e308",
        // halfway cases that need more than the fast path
        "9007199254740993.0000000001", "1.00000000000000011102230246251565404236316680908203125",
        "2.47032822920623272e-324", "7.2057594037927933e16",
        // 17 to 19 significant digits, past the exact range of a double
        "0.12345678901234567", "0.09527271428835371", "-7.9800000000000004", "0.00012345678901234567",
        "9999999999999999999e27", "9999999999999999999e-27", "1e28", "1e-28", "1234567890123456789e28",
        "1234567890123456789e-28", "18446744073709551615", "9223372036854775808e-27", "1.0000000000000002",
        "1.0000000000000001", "1.0000000000000003", "4503599627370496.5", "4503599627370497.5",
        "9007199254740993e-3", "9007199254740993e3", "123456789012345678e-27", "1.7976931348623157e-3",
        // the edges of the plain reading (19 digits, 8 before the point) and
        // zeros before the digits that count
        "0.000000000000000000000000001", "0.0000000000000000000000000001", "0.00000000123456789012345678",
        "0.000000001234567890123456789", "0.0000000000000000000000000000", "1234567.123456789012",
        "1234567.1234567890123", "0000000.5", "00000000.5", "12345678", "1234567", "0.0066230654007368370",
        "0.1234567890123456789", "1.000000000000000000", "10.00000000000000000",
    };
    for (const char *text : cases) expect_as_strtod(text);
}

// Random numbers in every form the tokenizer takes (digits, a point and
// digits, an e or E followed by digits and dashes, at most 39 characters),
// and the usual printouts of random doubles.
TEST(Number_Text, RandomTextsGiveTheDoubleOfStrtod) {
    std::mt19937_64 random(20261225);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint64_t>(n)); };
    auto digits = [&](int count) {
        std::string s;
        for (int i = 0; i < count; i++) s += static_cast<char>('0' + pick(10));
        return s;
    };
    for (int i = 0; i < 300000; i++) {
        std::string text;
        if (pick(4) == 0) text += std::string(static_cast<size_t>(pick(4)), '0');
        text += digits(1 + pick(pick(3) == 0 ? 20 : 6));
        if (pick(3) != 0) {
            text += '.';
            if (pick(4) == 0) text += std::string(static_cast<size_t>(pick(6)), '0');
            text += digits(pick(pick(3) == 0 ? 22 : 7));
        }
        if (pick(4) == 0) {
            text += pick(2) == 0 ? 'e' : 'E';
            int length = pick(5);
            for (int k = 0; k < length; k++) text += pick(5) == 0 ? '-' : static_cast<char>('0' + pick(10));
        }
        if (text.size() > 39) text.resize(39);
        expect_as_strtod(text);
        if (HasFailure()) return;
    }
    char text[64];
    for (int i = 0; i < 100000; i++) {
        double value = std::ldexp(static_cast<double>(random() >> 11), pick(120) - 100);
        std::snprintf(text, sizeof text, "%.17g", value);
        expect_as_strtod(text);
        std::snprintf(text, sizeof text, "%.*e", pick(18), value);
        expect_as_strtod(text);
        std::snprintf(text, sizeof text, "%.*f", pick(9), value);
        expect_as_strtod(text);
        if (HasFailure()) return;
    }
}

// Numbers exactly halfway between two neighbouring doubles, and a unit of
// the last digit either side, written with at most 19 significant digits:
// (2m + 1) 2^(b-1), as an integer for b >= 1 and as (2m + 1) 5^(1-b) over
// 10^(1-b) below, for m of 53 bits. Ties go to the even neighbour.
TEST(Number_Text, HalfwayCasesRoundToEven) {
    std::mt19937_64 random(20261231);
    for (int i = 0; i < 20000; i++) {
        uint64_t m = (random() >> 11) | (uint64_t{1} << 52);
        int b = static_cast<int>(random() % 14) - 3;
        unsigned __int128 n = 2 * static_cast<unsigned __int128>(m) + 1;
        int exponent = 0;
        if (b >= 1) {
            n <<= b - 1;
        } else {
            for (int k = 0; k < 1 - b; k++) n *= 5;
            exponent = b - 1;
        }
        if (n >= static_cast<unsigned __int128>(10000000000000000000ull)) continue;
        for (int step = -1; step <= 1; step++) {
            char text[48];
            std::snprintf(text, sizeof text, "%llue%d",
                          static_cast<unsigned long long>(n) + static_cast<unsigned long long>(step), exponent);
            expect_as_strtod(text);
        }
        if (HasFailure()) return;
    }
}

// Every count of significant digits up to 19 at every exponent the exact
// products reach, and a little past them.
TEST(Number_Text, SignificantDigitsAtEveryExponent) {
    std::mt19937_64 random(31122026);
    char text[64];
    for (int exponent = -32; exponent <= 32; exponent++) {
        for (int count = 1; count <= 19; count++) {
            for (int i = 0; i < 200; i++) {
                int point = static_cast<int>(random() % static_cast<uint64_t>(count + 1));
                std::string number = point == 0 ? "0" : "";
                for (int k = 0; k < count; k++) {
                    if (k == point) number += '.';
                    number += static_cast<char>('0' + random() % 10);
                }
                std::snprintf(text, sizeof text, "%se%d", number.c_str(), exponent);
                expect_as_strtod(text);
            }
            if (HasFailure()) return;
        }
    }
}

}  // namespace
