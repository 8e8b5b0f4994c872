#include "language/number_text.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Every power of ten up to 10^22 is a double exactly (5^22 < 2^53).
constexpr double Powers_Of_Ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr uint64_t Exact_Limit = uint64_t{1} << 53;

// 5^k for k up to 27, the last below 2^64.
constexpr int Largest_Power_Of_Five = 27;
constexpr uint64_t Powers_Of_Five[] = {
    1ull,
    5ull,
    25ull,
    125ull,
    625ull,
    3125ull,
    15625ull,
    78125ull,
    390625ull,
    1953125ull,
    9765625ull,
    48828125ull,
    244140625ull,
    1220703125ull,
    6103515625ull,
    30517578125ull,
    152587890625ull,
    762939453125ull,
    3814697265625ull,
    19073486328125ull,
    95367431640625ull,
    476837158203125ull,
    2384185791015625ull,
    11920928955078125ull,
    59604644775390625ull,
    298023223876953125ull,
    1490116119384765625ull,
    7450580596923828125ull,
};

using uint128 = unsigned __int128;

bool digit(unsigned char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// Appends the digits at p to w (past 19 of them w may wrap, and is then not
// used); where they end.
const unsigned char *add_digits(const unsigned char *p, uint64_t &w) {
    uint64_t value = w;
    for (unsigned d; (d = static_cast<unsigned>(*p) - '0') <= 9; p++) value = value * 10 + d;
    w = value;
    return p;
}

int leading_zeros(uint128 n) {
    uint64_t high = static_cast<uint64_t>(n >> 64);
    return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<uint64_t>(n));
}

// 2^k as a double, for k in the normal range.
double power_of_two(int k) { return std::bit_cast<double>(static_cast<uint64_t>(1023 + k) << 52); }

// (n + something below 1 when inexact) x 2^k, rounded to the nearest
// double, ties to even: the rounding of strtod. n is not 0, and the result
// stays in the normal range (far from it at the exponents taken here).
double round_to_double(uint128 n, bool inexact, int k) {
    int length = 128 - leading_zeros(n);
    if (length <= 53) return static_cast<double>(static_cast<uint64_t>(n)) * power_of_two(k);
    int shift = length - 54;  // keeps 53 bits and the one below them
    uint64_t kept = static_cast<uint64_t>(n >> shift);
    bool below = inexact || (n & ((uint128{1} << shift) - 1)) != 0;
    bool half = kept & 1;
    kept >>= 1;
    if (half && (below || (kept & 1))) kept++;
    // A carry out to 2^53 is still a double exactly.
    return static_cast<double>(kept) * power_of_two(k + shift + 1);
}

// n / divisor and whether it is exact, for a quotient below 2^64: one
// hardware division where there is one.
uint64_t divide(uint128 n, uint64_t divisor, bool *inexact) {
    uint64_t quotient, remainder;
#if defined(__x86_64__)
    uint64_t high = static_cast<uint64_t>(n >> 64), low = static_cast<uint64_t>(n);
    asm("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), "rm"(divisor));
#else
    quotient = static_cast<uint64_t>(n / divisor);
    remainder = static_cast<uint64_t>(n % divisor);
#endif
    *inexact = remainder != 0;
    return quotient;
}

// For k from 1 to 27, 2^(127 + L) / 5^k rounded down, L the length of 5^k
// in bits: 128 bits with the top one set.
struct Reciprocals {
    uint128 Of[Largest_Power_Of_Five + 1] = {};
    constexpr Reciprocals() {
        for (int k = 1; k <= Largest_Power_Of_Five; k++) {
            uint64_t divisor = Powers_Of_Five[k];
            int length = 64 - std::countl_zero(divisor);
            // Long division of 2^(127 + length), a bit at a time.
            uint128 quotient = 0, remainder = 1;
            for (int bit = 127 + length; bit > 0; bit--) {
                remainder <<= 1;
                quotient <<= 1;
                if (remainder >= divisor) {
                    remainder -= divisor;
                    quotient |= 1;
                }
            }
            Of[k] = quotient;
        }
    }
};
constexpr Reciprocals Reciprocals_Of_Five;

// w shifted up by *c to 64 bits, times the reciprocal of 5^k: the top 128
// bits of its 192, without the carry of the low product's lower half.
inline uint128 Reciprocal_Product(uint64_t w, int k, int *c) {
    *c = std::countl_zero(w);
    uint64_t w1 = w << *c;
    uint128 reciprocal = Reciprocals_Of_Five.Of[k];
    uint64_t r_high = static_cast<uint64_t>(reciprocal >> 64), r_low = static_cast<uint64_t>(reciprocal);
    return uint128{w1} * r_high + ((uint128{w1} * r_low) >> 64);
}

// The rounding of high x 2^exponent, 53 bits kept above the Dropped
// lowest, where high may fall short of the exact value by less than 1:
// false when that can change it (what lies below is within 2 of the half).
template <int Dropped>
bool round_short_product(uint128 high, int exponent, double *value) {
    constexpr uint128 half = uint128{1} << (Dropped - 1);
    uint128 rest = high & ((uint128{1} << Dropped) - 1);
    if (rest + 2 - half < 4) return false;
    uint64_t kept = static_cast<uint64_t>(high >> Dropped) + (rest >= half ? 1 : 0);
    *value = static_cast<double>(kept) * power_of_two(Dropped + exponent);
    return true;
}

// w / 5^k x 2^-k rounded from w times the reciprocal, without a division:
// the product falls short of the exact quotient by less than 2^64 in its
// low bits, so the rounding is settled unless its part below the kept 53
// bits lies just under the half; then false.
bool divide_by_product(uint64_t w, int k, double *value) {
    int c;
    uint128 high = Reciprocal_Product(w, k, &c);
    int length = 64 - std::countl_zero(Powers_Of_Five[k]);
    int exponent = 64 - (127 + length) - c - k;
    // w1 >= 2^63 and the reciprocal >= 2^127: high has 127 or 128 bits.
    return (high >> 127) != 0 ? round_short_product<75>(high, exponent, value)
                              : round_short_product<74>(high, exponent, value);
}

// w x 10^e exactly rounded, for w below 2^64 and |e| up to 27: w x 5^e fits
// 128 bits, and w / 5^-e, with w shifted to 63 bits more than 5^-e has, is
// a quotient of 63 or 64 bits and a remainder that says whether it is exact.
double exact_product(uint64_t w, int e) {
    if (w == 0) return 0.0;
    if (e >= 0) return round_to_double(uint128{w} * Powers_Of_Five[e], false, e);
    double value;
    if (divide_by_product(w, -e, &value)) return value;
    uint64_t divisor = Powers_Of_Five[-e];
    int shift = 63 + (64 - std::countl_zero(divisor)) - (64 - std::countl_zero(w));
    bool inexact;
    uint64_t quotient = divide(uint128{w} << shift, divisor, &inexact);
    return round_to_double(quotient, inexact, e - shift);
}

// Whether w x 10^exponent is past the conversions below.
bool Needs_Strtod(uint64_t w, ptrdiff_t exponent) {
    if (w < Exact_Limit && exponent >= -22 && exponent <= 22) return false;
    return w != 0 && (exponent < -Largest_Power_Of_Five || exponent > Largest_Power_Of_Five);
}

// w x 10^exponent, w the integer of at most 19 significant digits, the
// exponent one that Needs_Strtod takes.
double Value_Of(uint64_t w, ptrdiff_t exponent) {
    if (w < Exact_Limit && exponent >= -22 && exponent <= 22) {
        double value = static_cast<double>(w);
        return exponent >= 0 ? value * Powers_Of_Ten[exponent] : value / Powers_Of_Ten[-exponent];
    }
    if (w == 0) return 0.0;
    return exact_product(w, static_cast<int>(exponent));
}

// For k up to 27, 64 - (127 + L) - k, L the length of 5^k in bits: the
// exponent of the product of w (at 64 bits) and the reciprocal of 5^k.
struct Fraction_Exponent_Table {
    int Of[Largest_Power_Of_Five + 1] = {};
    constexpr Fraction_Exponent_Table() {
        for (int k = 0; k <= Largest_Power_Of_Five; k++)
            Of[k] = 64 - (127 + (64 - std::countl_zero(Powers_Of_Five[k]))) - k;
    }
};
constexpr Fraction_Exponent_Table Fraction_Exponents;

// w followed by the count digits at p (8 bytes past them readable).
uint64_t Run_Value(uint64_t w, const unsigned char *p, ptrdiff_t count) {
    if (count == 1) return w * 10 + (p[0] - '0');  // the usual whole part
    for (; count >= 8; p += 8, count -= 8) w = w * 100000000 + Eight_Digits(Load_Eight(p));
    if (count == 0) return w;
    // The last digits moved to the top bytes, zeros before them.
    int shift = 8 * static_cast<int>(8 - count);
    uint64_t digits = (Load_Eight(p) << shift) | (0x3030303030303030 >> (64 - shift));
    static constexpr uint64_t scales[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    return w * scales[count] + Eight_Digits(digits);
}

// Where the digits from p end, read eight bytes at a time.
const unsigned char *Digits_End(const unsigned char *p) {
    for (;; p += 8) {
        uint64_t others = Not_Digits(Load_Eight(p));
        if (others != 0) return p + std::countr_zero(others) / 8;
    }
}

}  // namespace

// As Value_Of gives it: w / 5^k from the product of divide_by_product,
// brought to 128 bits whatever its length, so that no branch waits on it.
// The division's answer where the product's cannot settle the rounding.
[[gnu::cold, gnu::noinline]] static double Fraction_By_Division(uint64_t w, int k) {
    return exact_product(w, -k);
}

double Fraction_Value(uint64_t w, int k) {
    if (k == 0 || w == 0) return Value_Of(w, -k);
    int c;
    uint128 product = Reciprocal_Product(w, k, &c);
    // The top bit set by a shift of 0 or 1, in halves of 64 bits.
    uint64_t high = static_cast<uint64_t>(product >> 64), low = static_cast<uint64_t>(product);
    int shift = 1 - static_cast<int>(high >> 63);
    high = (high << shift) | ((low >> 63) & static_cast<uint64_t>(shift));
    low <<= shift;
    int exponent = Fraction_Exponents.Of[k] - c - shift;
    // 75 bits dropped, the low 11 of high and all of low; the half is bit
    // 10 of high. Short of the exact value by less than 4 now: within that
    // below the half, or at it, the division settles it.
    constexpr int Dropped = 75;
    uint128 rest = (uint128{high & 0x7FF} << 64) | low;
    constexpr uint128 half = uint128{1} << (Dropped - 1);
    if (rest + 4 - half < 8) return Fraction_By_Division(w, k);
    uint64_t kept = (high >> 11) + ((high >> 10) & 1);
    return static_cast<double>(kept) * power_of_two(Dropped + exponent);
}

// Digits [ "." digits ] [ e|E [sign] digits ]. With at most 19 significant
// digits, w is the integer they make. When w is below 2^53 and the decimal
// exponent e is within 22 of zero, w and 10^|e| are doubles exactly, and the
// one multiplication or division, correctly rounded, is the correctly
// rounded value that strtod gives. Otherwise, within 27 of zero, w x 10^e
// is rounded from an exact 128-bit product or quotient. Anything else goes
// to strtod.
double Number_Text_Value(const char *text) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    if (!digit(p[0]) || (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))) return std::strtod(text, nullptr);

    // Leading zeros add nothing to w, so only the digits from the first
    // other one count toward the 19 that fit.
    while (*p == '0') p++;
    const unsigned char *significant = p;
    uint64_t w = 0;
    p = add_digits(p, w);
    ptrdiff_t digits = p - significant;
    ptrdiff_t exponent = 0;
    if (*p == '.') {
        const unsigned char *fraction = ++p;
        if (digits == 0) {
            while (*p == '0') p++;
            significant = p;
            p = add_digits(p, w);
            digits = p - significant;
        } else {
            p = add_digits(p, w);
            digits += p - fraction;
        }
        exponent = fraction - p;
    }
    if (digits > 19) return std::strtod(text, nullptr);
    if (*p == 'e' || *p == 'E') {
        const unsigned char *q = p + 1;
        bool negative = *q == '-';
        if (*q == '-' || *q == '+') q++;
        if (digit(*q)) {
            // Held below a bound far past the exact range, so it cannot wrap.
            ptrdiff_t written = 0;
            for (; digit(*q); q++)
                if (written < 100000) written = written * 10 + (*q - '0');
            exponent += negative ? -written : written;
        }
    }
    if (Needs_Strtod(w, exponent)) return std::strtod(text, nullptr);
    return Value_Of(w, exponent);
}

Number_Token Scan_Number_Token(const unsigned char *text) {
    Number_Token token;
    token.Text = text;
    token.Integer_End = token.Fraction = token.Fraction_End = Digits_End(text);
    const unsigned char *p = token.Integer_End;
    if (*p == '.') {
        token.Fraction = p + 1;
        p = token.Fraction_End = Digits_End(p + 1);
    }
    if (*p == 'e' || *p == 'E')
        for (p++; digit(*p) || *p == '-';) p++;
    token.End = p;
    return token;
}

// The value of the token's own bytes, for the slower readings that want a
// null at its end.
[[gnu::cold, gnu::noinline]] static double Copied_Token_Value(const Number_Token &token) {
    size_t length = static_cast<size_t>(token.End - token.Text);
    char copy[64];
    if (length < sizeof copy) {
        std::memcpy(copy, token.Text, length);
        copy[length] = '\0';
        return Number_Text_Value(copy);
    }
    std::string long_copy(reinterpret_cast<const char *>(token.Text), length);
    return Number_Text_Value(long_copy.c_str());
}

// copy: the token and a null, or null to make one when it is wanted.
static double Token_Value(const Number_Token &token, const char *copy) {
    ptrdiff_t integer_digits = token.Integer_End - token.Text;
    ptrdiff_t fraction_digits = token.Fraction_End - token.Fraction;
    // Leading zeros past 19 digits in all: the slower reading counts them.
    if (integer_digits + fraction_digits > 19)
        return copy != nullptr ? Number_Text_Value(copy) : Copied_Token_Value(token);
    uint64_t w = Run_Value(Run_Value(0, token.Text, integer_digits), token.Fraction, fraction_digits);
    ptrdiff_t exponent = -fraction_digits;
    const unsigned char *p = token.Fraction_End, *end = token.End;
    if (p < end) {  // e or E, then digits and dashes
        p++;
        bool negative = p < end && *p == '-';
        if (negative) p++;
        ptrdiff_t written = 0;
        for (; p < end && digit(*p); p++)
            if (written < 100000) written = written * 10 + (*p - '0');
        exponent += negative ? -written : written;
    }
    if (Needs_Strtod(w, exponent))
        return copy != nullptr ? std::strtod(copy, nullptr) : Copied_Token_Value(token);
    return Value_Of(w, exponent);
}

double Number_Token_Value(const Number_Token &token, const char *copy) { return Token_Value(token, copy); }

double Number_Token_Value(const Number_Token &token) { return Token_Value(token, nullptr); }
