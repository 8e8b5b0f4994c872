// The value of a number written in a scene: the double std::strtod gives
// for the same text, bit for bit, reached without it for the usual short
// decimals.
#ifndef TRACE_LANGUAGE_NUMBER_TEXT_H
#define TRACE_LANGUAGE_NUMBER_TEXT_H

// text is a null-terminated string; like strtod(text, nullptr), the value
// of its longest prefix that is a number.
double Number_Text_Value(const char *text);

#endif
