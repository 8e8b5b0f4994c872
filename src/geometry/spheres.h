#ifndef TRACE_SPHERES_H
#define TRACE_SPHERES_H

#include "geometry/intersection_queue.h"

extern Methods Sphere_Methods;

int All_Sphere_Intersections(Scene_Item *sphere, Ray *ray, Prioq *queue);
int Intersect_Sphere(Ray *ray, Sphere *sphere, double *depth1, double *depth2);
int Inside_Sphere(const Vector *point, Scene_Item *sphere);
void Sphere_Normal(Vector *result, Scene_Item *sphere, const Vector *point);
Scene_Item *Copy_Sphere(Scene_Item *sphere);
void Translate_Sphere(Scene_Item *sphere, const Vector *v);
void Rotate_Sphere(Scene_Item *sphere, const Vector *v);
void Scale_Sphere(Scene_Item *sphere, const Vector *v);
void Invert_Sphere(Scene_Item *sphere);

// Fills the start-point cache of the sphere for primary rays from eye.
void Fill_Sphere_VP_Cache(Sphere *sphere, const Vector *eye);

// A new record with its defaults, from the scene arena.
Sphere *Get_Sphere_Shape();

#endif
