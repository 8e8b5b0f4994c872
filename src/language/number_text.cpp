#include "language/number_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Every power of ten up to 10^22 is a double exactly (5^22 < 2^53).
constexpr double Powers_Of_Ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr uint64_t Exact_Limit = uint64_t{1} << 53;

bool digit(unsigned char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// Appends the digits at p to w (past 19 of them w may wrap, and is then not
// used); where they end.
const unsigned char *add_digits(const unsigned char *p, uint64_t &w) {
    uint64_t value = w;
    for (unsigned d; (d = static_cast<unsigned>(*p) - '0') <= 9; p++) value = value * 10 + d;
    w = value;
    return p;
}

}  // namespace

// Digits [ "." digits ] [ e|E [sign] digits ]. When there are at most 19
// digits (leading zeros included), making an integer w below 2^53, and the
// decimal exponent e is within 22 of zero, w and 10^|e| are doubles exactly,
// and the one multiplication or division, correctly rounded, is the
// correctly rounded value that strtod gives. Anything else goes to strtod.
double Number_Text_Value(const char *text) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    if (!digit(p[0]) || (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))) return std::strtod(text, nullptr);

    uint64_t w = 0;
    p = add_digits(p, w);
    ptrdiff_t digits = p - reinterpret_cast<const unsigned char *>(text);
    ptrdiff_t exponent = 0;
    if (*p == '.') {
        const unsigned char *fraction = ++p;
        p = add_digits(p, w);
        digits += p - fraction;
        exponent = fraction - p;
    }
    if (digits > 19 || w >= Exact_Limit) return std::strtod(text, nullptr);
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
    if (exponent < -22 || exponent > 22) return std::strtod(text, nullptr);
    double value = static_cast<double>(w);
    return exponent >= 0 ? value * Powers_Of_Ten[exponent] : value / Powers_Of_Ten[-exponent];
}
