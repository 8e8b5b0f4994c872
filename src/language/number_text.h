// The value of a number written in a scene: the double std::strtod gives
// for the same text, bit for bit, reached without it for the usual short
// decimals.
#ifndef TRACE_LANGUAGE_NUMBER_TEXT_H
#define TRACE_LANGUAGE_NUMBER_TEXT_H

#include <cstdint>

#include "language/digit_bytes.h"

// text is a null-terminated string; like strtod(text, nullptr), the value
// of its longest prefix that is a number.
double Number_Text_Value(const char *text);

// A number as the tokenizer takes it: digits, perhaps "." and digits,
// perhaps e or E and any digits and dashes; its parts.
struct Number_Token {
    const unsigned char *Text;
    const unsigned char *Integer_End;   // the end of the first digits
    const unsigned char *Fraction;      // the digits after the point (none: Integer_End)
    const unsigned char *Fraction_End;
    const unsigned char *End;           // past the token
};

// The number token at text, which starts with a digit; digits are found
// eight bytes at a time, so the 8 bytes from every byte up to the first
// that is not part of the token must be readable.
Number_Token Scan_Number_Token(const unsigned char *text);

// Its value, the same as Number_Text_Value(copy), copy holding the token's
// bytes and a null.
double Number_Token_Value(const Number_Token &token, const char *copy);
// The same without a copy: one is made where it is wanted (more than 19
// digits, an exponent far from zero).
double Number_Token_Value(const Number_Token &token);

// The number token at text (which starts with a digit) when it is plain:
// digits, perhaps "." and digits, at most 19 digits in all and no exponent,
// fewer than eight before the point. Its value, the same as
// Number_Token_Value gives, and its end; otherwise false. The bytes are
// read as by Scan_Number_Token. Inline: it reads every number of a mesh.
inline bool Plain_Number_Value(const unsigned char *text, double *value, const unsigned char **end);

// w x 10^-k for w below 2^64 and k up to 27, rounded as the readings above
// round it.
double Fraction_Value(uint64_t w, int k);

inline bool Plain_Number_Value(const unsigned char *text, double *value, const unsigned char **end) {
    static constexpr uint64_t scales[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    uint64_t bytes = Load_Eight(text);
    uint64_t others = Not_Digits(bytes);
    if (others == 0) return false;  // eight digits or more before any point
    int digits = std::countr_zero(others) / 8;
    uint64_t w = Leading_Digits(bytes, digits);
    const unsigned char *p = text + digits;
    int fraction = 0;
    if (*p == '.') {
        // At most 18 digits after it: three runs of eight bytes, the last
        // two read only when the one before is all digits.
        p++;
        uint64_t first = Load_Eight(p);
        uint64_t first_others = Not_Digits(first);
        if (first_others != 0) {
            fraction = std::countr_zero(first_others) / 8;
            if (fraction > 0) w = w * scales[fraction] + Leading_Digits(first, fraction);
        } else {
            uint64_t second = Load_Eight(p + 8);
            uint64_t second_others = Not_Digits(second);
            w = w * scales[8] + Eight_Digits(first);
            if (second_others != 0) {
                int run = std::countr_zero(second_others) / 8;
                if (digits + 8 + run > 19) return false;
                if (run > 0) w = w * scales[run] + Leading_Digits(second, run);
                fraction = 8 + run;
            } else {
                uint64_t third = Load_Eight(p + 16);
                uint64_t third_others = Not_Digits(third);
                if (third_others == 0) return false;
                int run = std::countr_zero(third_others) / 8;
                if (digits + 16 + run > 19) return false;
                w = w * scales[8] + Eight_Digits(second);
                if (run > 0) w = w * scales[run] + Leading_Digits(third, run);
                fraction = 16 + run;
            }
        }
        p += fraction;
    }
    if (*p == 'e' || *p == 'E') return false;
    *value = Fraction_Value(w, fraction);
    *end = p;
    return true;
}

#endif
