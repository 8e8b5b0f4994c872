// Adaptive anti-aliasing by supersampling.
#ifndef TRACE_RENDER_ANTIALIASING_H
#define TRACE_RENDER_ANTIALIASING_H

#include "core/vector.h"

// The colour of pixel (x, y) from nine jittered rays; counts the pixel as
// supersampled.
void Supersample(Colour *result, int x, int y, int width, int height);

// The anti-aliasing step of pixel x of line y, run right after its traced
// colour has been stored in current[x]: supersamples it and its left and
// upper neighbours where they differ by at least Frame.Threshold. extra_line
// is true for the line traced above the first one. colour receives the
// pixel's colour as it is to be shown. Returns the number of pixels
// supersampled.
int Antialias_Pixel(Colour *current, Colour *previous, unsigned char *current_flags,
                    unsigned char *previous_flags, int x, int y, bool extra_line, Colour *colour);

// The same step with the supersamples taken from source, which writes the
// nine-ray colour of pixel (x, y) into result (a render on several threads
// hands out colours traced ahead).
using Supersample_Source = void (*)(void *context, Colour *result, int x, int y);
int Antialias_Pixel_From(Colour *current, Colour *previous, unsigned char *current_flags,
                         unsigned char *previous_flags, int x, int y, bool extra_line,
                         Colour *colour, Supersample_Source source, void *context);

#endif
