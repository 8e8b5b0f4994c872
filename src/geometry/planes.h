#ifndef TRACE_PLANES_H
#define TRACE_PLANES_H

#include "geometry/intersection_queue.h"

extern Methods Plane_Methods;

int All_Plane_Intersections(Scene_Item *plane, Ray *ray, Prioq *queue);
int Intersect_Plane(Ray *ray, Plane *plane, double *depth);
int Inside_Plane(const Vector *point, Scene_Item *plane);
void Plane_Normal(Vector *result, Scene_Item *plane, const Vector *point);
Scene_Item *Copy_Plane(Scene_Item *plane);
void Translate_Plane(Scene_Item *plane, const Vector *v);
void Rotate_Plane(Scene_Item *plane, const Vector *v);
void Scale_Plane(Scene_Item *plane, const Vector *v);
void Invert_Plane(Scene_Item *plane);

// Fills the start-point cache of the plane for primary rays from eye.
void Fill_Plane_VP_Cache(Plane *plane, const Vector *eye);

// A new record with its defaults, from the scene arena.
Plane *Get_Plane_Shape();

#endif
