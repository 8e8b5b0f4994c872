// The two picture lines and the steps of the pixel loop: tracing a pixel,
// showing it, the early exit and writing each line one line late.
#ifndef TRACE_RENDER_PICTURE_LINES_H
#define TRACE_RENDER_PICTURE_LINES_H

#include <cstdint>

#include "geometry/ray.h"

extern int Stop_Flag;
extern Colour *Current_Line, *Previous_Line;
extern unsigned char *Current_Line_Antialiased_Flags, *Previous_Line_Antialiased_Flags;
extern int16_t SuperSampleCount;

void initialize_renderer();
void allocate_lines(Colour **previous, Colour **current, unsigned char **previous_flags,
                    unsigned char **current_flags, Ray *ray);
void check_stats(int y);
void Output_Line(int y, Colour **previous, Colour **current, unsigned char **previous_flags,
                 unsigned char **current_flags);

// The pieces of the pixel loop, so that a render on several threads can
// trace pixels anywhere and commit them in raster order.

// Traces pixel (x, y) with one ray and returns its clipped colour; counts
// the pixel.
void Trace_Pixel(int x, int y, Colour *colour);

// Shows one pixel of a picture line on the display (with OPTION_DISPLAY).
void Show_Pixel(int x, int y, const Colour *colour);

// The key test of early exit, made before each pixel: ends the program
// (status 0, no statistics) once a key has been hit.
void Poll_Early_Exit();

#endif
