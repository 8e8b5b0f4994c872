// A vector written plainly, "<", three numbers (each perhaps after a sign)
// and ">", read straight from the bytes of the scene file: the vectors of a
// big mesh are most of its tokens.
#ifndef TRACE_LANGUAGE_PLAIN_VECTOR_H
#define TRACE_LANGUAGE_PLAIN_VECTOR_H

#include "scene/frame.h"

// When the next tokens (or the "<" given back and the tokens after it) are
// such a vector, in the bytes already read: its value, and the tokenizer
// left as reading it token by token would leave it (the ">" the current
// token, the lines counted, the progress dots). Otherwise false and nothing
// taken, for the token path to read whatever is there, with its errors.
bool Read_Plain_Vector(Vector *vector);

#endif
