// The camera's primary rays, Trace, the render loop, anti-aliasing and
// continuing an interrupted render.
#ifndef TRACE_RENDER_H
#define TRACE_RENDER_H

#include "frame.h"

extern thread_local int Trace_Level;
extern int Stop_Flag;
extern Colour *Current_Line, *Previous_Line;
extern unsigned char *Current_Line_Antialiased_Flags, *Previous_Line_Antialiased_Flags;
extern int16_t SuperSampleCount;

void initialize_renderer();
void Create_Ray(Ray *ray, int width, int height, double x, double y);
void Start_Tracing();
void check_stats(int y);
void Trace(Ray *ray, Colour *colour);
void Supersample(Colour *result, int x, int y, int width, int height);
void Read_Rendered_Part();

#endif
