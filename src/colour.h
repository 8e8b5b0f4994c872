// Colour arithmetic. Each operation writes through its first argument, which
// may be the same record as an input.
#ifndef TRACE_COLOUR_H
#define TRACE_COLOUR_H

#include "vector.h"

void Add_Colour(Colour *result, const Colour *a, const Colour *b);
void Scale_Colour(Colour *result, const Colour *c, double k);
void Clip_Colour(Colour *result, const Colour *c);
double Colour_Distance(const Colour *a, const Colour *b);

#endif
