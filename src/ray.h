// Rays: the cached component products of the quadric test and the stack of
// refracting objects a ray is inside.
#ifndef TRACE_RAY_H
#define TRACE_RAY_H

#include "frame.h"

// The record through which this thread traces its primary rays; shapes
// recognise it to use their start-point caches.
extern constinit thread_local Ray *VP_Ray;

void Make_Ray(Ray *ray);
void Initialize_Ray_Containers(Ray *ray);
void Copy_Ray_Containers(Ray *dest, const Ray *src);
void Ray_Enter(Ray *ray, Texture *texture);
void Ray_Exit(Ray *ray);

#endif
