/*
 * Works channel by channel, reading each input before its place is overwritten; sums and products
 * may leave the range 0 to 1 until Clip_Colour brings them back.
 */
#include "core/colour.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if !defined(__SSE2__)
// NaN fails both comparisons and is returned unchanged, as in the SSE2 branch.
static double clip(double v) {
    if (v > 1.0) return 1.0;
    if (v < 0.0) return 0.0;
    return v;
}
#endif

void Clip_Colour(Colour *result, const Colour *c) {
#if defined(__SSE2__)
    // minpd(1, v) is v > 1 ? 1 : v and maxpd(0, t) is t < 0 ? 0 : t, lane by
    // lane, NaN and -0 passed through: the clip without its branches.
    const __m128d one = _mm_set1_pd(1.0), zero = _mm_setzero_pd();
    // Each load takes two neighbouring doubles, so Colour must keep Red, Green, Blue and Alpha
    // adjacent in that order.
    const __m128d red_green = _mm_loadu_pd(&c->Red), blue_alpha = _mm_loadu_pd(&c->Blue);
    _mm_storeu_pd(&result->Red, _mm_max_pd(zero, _mm_min_pd(one, red_green)));
    _mm_storeu_pd(&result->Blue, _mm_max_pd(zero, _mm_min_pd(one, blue_alpha)));
#else
    result->Red = clip(c->Red);
    result->Green = clip(c->Green);
    result->Blue = clip(c->Blue);
    result->Alpha = clip(c->Alpha);
#endif
}

// Alpha is left out. Clipped colours differ by 0 to 3: black and white give 3, and (1, 0.5, 0)
// against (0.5, 0.5, 0) gives 0.5.
double Colour_Distance(const Colour *a, const Colour *b) {
    return std::fabs(a->Green - b->Green) + std::fabs(a->Red - b->Red) +
           std::fabs(a->Blue - b->Blue);
}
