#ifndef TRACE_QUADRICS_H
#define TRACE_QUADRICS_H

#include "geometry/intersection_queue.h"

extern Methods Quadric_Methods;

int All_Quadric_Intersections(Scene_Item *quadric, Ray *ray, Prioq *queue);
int Intersect_Quadric(Ray *ray, Quadric *quadric, double *depth1, double *depth2);
int Inside_Quadric(const Vector *point, Scene_Item *quadric);
void Quadric_Normal(Vector *result, Scene_Item *quadric, const Vector *point);
Scene_Item *Copy_Quadric(Scene_Item *quadric);
void Quadric_To_Matrix(const Quadric *quadric, Matrix matrix);
void Matrix_To_Quadric(const Matrix matrix, Quadric *quadric);
void Transform_Quadric(Quadric *quadric, const Transformation *t);
void Translate_Quadric(Scene_Item *quadric, const Vector *v);
void Rotate_Quadric(Scene_Item *quadric, const Vector *v);
void Scale_Quadric(Scene_Item *quadric, const Vector *v);
void Invert_Quadric(Scene_Item *quadric);

// Fills the start-point term of the quadric for primary rays from eye.
void Fill_Quadric_VP_Cache(Quadric *quadric, const Vector *eye);

// A new record with its defaults, from the scene arena.
Quadric *Get_Quadric_Shape();

#endif
