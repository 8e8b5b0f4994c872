#ifndef TRACE_QUARTICS_H
#define TRACE_QUARTICS_H

#include "geometry/intersection_queue.h"

extern Methods Quartic_Methods;

int All_Quartic_Intersections(Scene_Item *quartic, Ray *ray, Prioq *queue);
int Intersect_Quartic(Ray *ray, Quartic *quartic, double *depths);
// The roots of Intersect_Quartic that make hits, in the solver's order:
// each once, at least the depth tolerance away. Returns the number of
// roots the solver found (the test succeeds when there is one).
int Quartic_Depths(Ray *ray, Quartic *quartic, double kept[4], int *kept_count);
int Inside_Quartic(const Vector *point, Scene_Item *quartic);
void Quartic_Normal(Vector *result, Scene_Item *quartic, const Vector *point);
Scene_Item *Copy_Quartic(Scene_Item *quartic);
void Transform_Quartic(Quartic *quartic, Matrix matrix);
void Translate_Quartic(Scene_Item *quartic, const Vector *v);
void Rotate_Quartic(Scene_Item *quartic, const Vector *v);
void Scale_Quartic(Scene_Item *quartic, const Vector *v);
void Invert_Quartic(Scene_Item *quartic);
int roll_term_indices(int i, int j, int k);
void unroll_term_indices(int degree, int index, int *i, int *j, int *k, int *l);
double do_partial_term(const Matrix matrix, int column, int n, int i, int j, int k, int l);

// A new record with its defaults, from the scene arena.
Quartic *Get_Quartic_Shape();

#endif
