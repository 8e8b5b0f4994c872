// The camera's primary rays.
#ifndef TRACE_RENDER_CAMERA_H
#define TRACE_RENDER_CAMERA_H

#include "geometry/ray.h"

// The record through which this thread traces its primary rays.
extern thread_local Ray Primary_Ray;

// Points this thread's VP_Ray at its own primary-ray record, which starts
// at the eye. The main thread's is set by initialize_renderer.
void Init_Primary_Ray();

// Points ray from the eye through the point (x, y) of a picture of width x
// height pixels (y down from the top line).
void Create_Ray(Ray *ray, int width, int height, double x, double y);

// The same through the pixel (x, y) itself: the same direction, from the
// scalars of the picture's columns and of its line worked out once, made
// with its neighbours in runs of 16 along the line.
void Create_Pixel_Ray(Ray *ray, int width, int height, int x, int y);

#endif
