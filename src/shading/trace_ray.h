// Tracing one ray: the nearest hit among the scene's objects and its colour.
// Lighting calls it again for the reflected and refracted rays, one level
// deeper each time.
#ifndef TRACE_SHADING_TRACE_RAY_H
#define TRACE_SHADING_TRACE_RAY_H

#include "geometry/ray.h"

constexpr int MAX_TRACE_LEVEL = 5;

// The depth of the ray being traced on this thread: 0 for a primary ray.
extern constinit thread_local int Trace_Level;

// The colour seen along ray: black (or the fog colour) when it hits
// nothing, black beyond MAX_TRACE_LEVEL.
void Trace(Ray *ray, Colour *colour);

#endif
