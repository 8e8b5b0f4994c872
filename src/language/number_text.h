// The value of a number written in a scene: the double std::strtod gives
// for the same text, bit for bit, reached without it for the usual short
// decimals.
#ifndef TRACE_LANGUAGE_NUMBER_TEXT_H
#define TRACE_LANGUAGE_NUMBER_TEXT_H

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
// read as by Scan_Number_Token.
bool Plain_Number_Value(const unsigned char *text, double *value, const unsigned char **end);

#endif
