#ifndef TRACE_TRIANGLE_H
#define TRACE_TRIANGLE_H

#include "geometry/intersection_queue.h"

extern Methods Triangle_Methods;
extern Methods Smooth_Triangle_Methods;

int Compute_Triangle(Triangle *triangle);
void Find_Triangle_Dominant_Axis(Triangle *triangle);
void Compute_Smooth_Triangle(Smooth_Triangle *triangle);
int All_Triangle_Intersections(Scene_Item *triangle, Ray *ray, Prioq *queue);
int Intersect_Triangle(Ray *ray, Triangle *triangle, double *depth);
int Inside_Triangle(const Vector *point, Scene_Item *triangle);
void Triangle_Normal(Vector *result, Scene_Item *triangle, const Vector *point);
void Smooth_Triangle_Normal(Vector *result, Scene_Item *triangle, const Vector *point);
Scene_Item *Copy_Triangle(Scene_Item *triangle);
Scene_Item *Copy_Smooth_Triangle(Scene_Item *triangle);
void Translate_Triangle(Scene_Item *triangle, const Vector *v);
void Rotate_Triangle(Scene_Item *triangle, const Vector *v);
void Scale_Triangle(Scene_Item *triangle, const Vector *v);
void Invert_Triangle(Scene_Item *triangle);
void Translate_Smooth_Triangle(Scene_Item *triangle, const Vector *v);
void Rotate_Smooth_Triangle(Scene_Item *triangle, const Vector *v);
void Scale_Smooth_Triangle(Scene_Item *triangle, const Vector *v);
void Invert_Smooth_Triangle(Scene_Item *triangle);

// Fills the start-point cache of the triangle for primary rays from eye.
void Fill_Triangle_VP_Cache(Triangle *triangle, const Vector *eye);

// A new record with its defaults, from the scene arena.
Triangle *Get_Triangle_Shape();
Smooth_Triangle *Get_Smooth_Triangle_Shape();

#endif
