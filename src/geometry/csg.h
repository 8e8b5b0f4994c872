// Constructive solid geometry: union and intersection nodes (a difference is
// an intersection with its later members inverted).
#ifndef TRACE_CSG_H
#define TRACE_CSG_H

#include "geometry/intersection_queue.h"

extern Methods CSG_Union_Methods;
extern Methods CSG_Intersection_Methods;

int All_CSG_Union_Intersections(Scene_Item *csg, Ray *ray, Prioq *queue);

// With +u, the members of a big union are found through a tree of their
// boxes (geometry/bvh): when set, and it takes the union, it puts the same
// hits into the queue in the same order as the loop over the members and
// sets *result as the loop would.
typedef bool (*Union_Walk)(CSG_Shape *csg, Ray *ray, Prioq *queue, int *result);
extern Union_Walk Union_Through_Tree;
int All_CSG_Intersect_Intersections(Scene_Item *csg, Ray *ray, Prioq *queue);
int Inside_CSG_Union(const Vector *point, Scene_Item *csg);
int Inside_CSG_Intersection(const Vector *point, Scene_Item *csg);
Scene_Item *Copy_CSG(Scene_Item *csg);
void Translate_CSG(Scene_Item *csg, const Vector *v);
void Rotate_CSG(Scene_Item *csg, const Vector *v);
void Scale_CSG(Scene_Item *csg, const Vector *v);
void Invert_CSG(Scene_Item *csg);
void Set_CSG_Parents(CSG_Shape *csg, Object *object);

// A new record with its defaults, from the scene arena.
CSG_Shape *Get_CSG_Shape();
CSG_Shape *Get_CSG_Union();
CSG_Shape *Get_CSG_Intersection();

#endif
