// The value of a number written in a scene: the double std::strtod gives
// for the same text, bit for bit, reached without it for the usual short
// decimals.
#ifndef TRACE_LANGUAGE_NUMBER_TEXT_H
#define TRACE_LANGUAGE_NUMBER_TEXT_H

// text is a null-terminated string; like strtod(text, nullptr), the value
// of its longest prefix that is a number.
double Number_Text_Value(const char *text);

// The same for the number text..end as the tokenizer takes it (digits,
// perhaps "." and digits, perhaps e or E and digits and dashes), read in
// place: copy holds the same bytes and a null. The 8 bytes from every byte
// up to end must be readable.
double Number_Token_Value(const unsigned char *text, const unsigned char *end, const char *copy);

// Where the digits from p end, read eight bytes at a time: the 8 bytes from
// every byte up to the first that is no digit must be readable.
const unsigned char *Digits_End(const unsigned char *p);

#endif
