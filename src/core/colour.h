// Colour arithmetic. Each operation writes through its first argument, which
// may be the same record as an input.
#ifndef TRACE_COLOUR_H
#define TRACE_COLOUR_H

#include "core/vector.h"

void Add_Colour(Colour *result, const Colour *a, const Colour *b);
void Scale_Colour(Colour *result, const Colour *c, double k);
void Clip_Colour(Colour *result, const Colour *c);
double Colour_Distance(const Colour *a, const Colour *b);

// The byte of a colour channel: the largest integer not above channel × 255
// of the clipped channel. NaN gives 0.
inline unsigned char Colour_Byte(double channel) {
    if (!(channel > 0.0)) return 0;
    if (channel >= 1.0) return 255;
    return static_cast<unsigned char>(channel * 255.0);
}

#endif
