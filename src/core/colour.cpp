/*
 * Channel-by-channel arithmetic on four-channel colours; sums and scaled values stay unbounded
 * until Clip_Colour brings them into 0 to 1.
 */
#include "core/colour.h"

#include <cmath>

void Add_Colour(Colour *result, const Colour *a, const Colour *b) {
    result->Red = a->Red + b->Red;
    result->Green = a->Green + b->Green;
    result->Blue = a->Blue + b->Blue;
    result->Alpha = a->Alpha + b->Alpha;
}

void Scale_Colour(Colour *result, const Colour *c, double k) {
    result->Red = c->Red * k;
    result->Green = c->Green * k;
    result->Blue = c->Blue * k;
    result->Alpha = c->Alpha * k;
}

// NaN fails both comparisons and comes back unchanged.
static double clip(double v) {
    if (v > 1.0) return 1.0;
    if (v < 0.0) return 0.0;
    return v;
}

void Clip_Colour(Colour *result, const Colour *c) {
    result->Red = clip(c->Red);
    result->Green = clip(c->Green);
    result->Blue = clip(c->Blue);
    result->Alpha = clip(c->Alpha);
}

// Sum of the absolute channel differences, from 0 to 3 for clipped colours; Alpha takes no part.
double Colour_Distance(const Colour *a, const Colour *b) {
    return std::fabs(a->Green - b->Green) + std::fabs(a->Red - b->Red) +
           std::fabs(a->Blue - b->Blue);
}
