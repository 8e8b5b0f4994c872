// The camera's primary rays, Trace, the render loop, anti-aliasing and
// continuing an interrupted render.
#ifndef TRACE_RENDER_H
#define TRACE_RENDER_H

#include "frame.h"

extern constinit thread_local int Trace_Level;
extern int Stop_Flag;
extern Colour *Current_Line, *Previous_Line;
extern unsigned char *Current_Line_Antialiased_Flags, *Previous_Line_Antialiased_Flags;
extern int16_t SuperSampleCount;

void initialize_renderer();
void allocate_lines(Colour **previous, Colour **current, unsigned char **previous_flags,
                    unsigned char **current_flags, Ray *ray);
void Create_Ray(Ray *ray, int width, int height, double x, double y);
void Start_Tracing();
void check_stats(int y);
void Output_Line(int y, Colour **previous, Colour **current, unsigned char **previous_flags,
                 unsigned char **current_flags);
void Trace(Ray *ray, Colour *colour);
void Supersample(Colour *result, int x, int y, int width, int height);
void Read_Rendered_Part();

// The pieces of the pixel loop, so that a render on several threads can
// trace pixels anywhere and commit them in raster order.

// Points this thread's VP_Ray at its own primary-ray record, which starts
// at the eye. The main thread's is set by initialize_renderer.
void Init_Primary_Ray();

// Traces pixel (x, y) with one ray and returns its clipped colour; counts
// the pixel.
void Trace_Pixel(int x, int y, Colour *colour);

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

// Shows one pixel of a picture line on the display (with OPTION_DISPLAY).
void Show_Pixel(int x, int y, const Colour *colour);

// The key test of early exit, made before each pixel: ends the program
// (status 0, no statistics) once a key has been hit.
void Poll_Early_Exit();

// The progress line on the standard error stream: percent done, lines per
// second and time left, redrawn in place a few times a second. Shown only
// when standard error is a terminal and neither +v nor +d is on.
void Progress_Start(int first_line, int last_line);
void Progress_Line_Done();
// Takes the line off the terminal (before other text and at every ending);
// Progress_Line_Done draws it again later.
void Progress_Clear();
// Takes the line off for good.
void Progress_End();

#endif
