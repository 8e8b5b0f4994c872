// The line of a scene file that an error is about, with a caret under the
// place: read again from the file when the error is reported, so that
// reading the scene keeps nothing but the place of each token.
#ifndef TRACE_LANGUAGE_SOURCE_EXCERPT_H
#define TRACE_LANGUAGE_SOURCE_EXCERPT_H

#include <string>

// "NAME:LINE:COLUMN: WHAT\n", the line and a caret line under the bytes
// [start, start + length) (one caret at least), lines and columns counted
// from 1 as editors count them. Empty when the file cannot be read again
// (not a regular file, or shorter than start).
std::string Source_Excerpt(const char *name, long long start, long long length,
                           const std::string &what);

#endif
