// Rays and their hits: the cached component products of the quadric test
// and the stack of refracting objects a ray is inside.
#ifndef TRACE_GEOMETRY_RAY_H
#define TRACE_GEOMETRY_RAY_H

#include <cstdint>

#include "scene/frame.h"

constexpr int CONTAINER_STACK_SIZE = 10;

struct Ray {
    Vector Initial;
    Vector Direction;
    Vector Initial_Squared;
    Vector Direction_Squared;
    Vector Initial_Times_Direction;
    Vector Initial_Cross_Terms;
    Vector Direction_Cross_Terms;
    Vector Mixed_Cross_Terms;
    int16_t Containing_Index;
    Texture *Container_Textures[CONTAINER_STACK_SIZE];
    double Container_IORs[CONTAINER_STACK_SIZE];
    int16_t Quadric_Terms_Valid;
};

struct Intersection {
    double Depth;
    ::Object *Object;
    Vector Point;
    ::Shape *Shape;
};

// The record through which this thread traces its primary rays; shapes
// recognise it to use their start-point caches.
extern constinit thread_local Ray *VP_Ray;

void Make_Ray(Ray *ray);
void Initialize_Ray_Containers(Ray *ray);
void Copy_Ray_Containers(Ray *dest, const Ray *src);
void Ray_Enter(Ray *ray, Texture *texture);
void Ray_Exit(Ray *ray);

#endif
