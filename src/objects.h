// Basic and composite objects, the bounding test and the generic nearest-hit
// query shared by every kind.
#ifndef TRACE_OBJECTS_H
#define TRACE_OBJECTS_H

#include "frame.h"

extern Methods Basic_Object_Methods;
extern Methods Composite_Methods;

int Object_Intersect(Scene_Item *item, Ray *ray, Intersection *hit);
int All_Object_Intersections(Scene_Item *object, Ray *ray, Prioq *queue);
int All_Composite_Intersections(Scene_Item *composite, Ray *ray, Prioq *queue);
int Inside_Basic_Object(const Vector *point, Scene_Item *object);
int Inside_Composite_Object(const Vector *point, Scene_Item *composite);
Scene_Item *Copy_Basic_Object(Scene_Item *object);
Scene_Item *Copy_Composite_Object(Scene_Item *composite);
void Translate_Basic_Object(Scene_Item *object, const Vector *v);
void Rotate_Basic_Object(Scene_Item *object, const Vector *v);
void Scale_Basic_Object(Scene_Item *object, const Vector *v);
void Invert_Basic_Object(Scene_Item *object);
void Translate_Composite_Object(Scene_Item *composite, const Vector *v);
void Rotate_Composite_Object(Scene_Item *composite, const Vector *v);
void Scale_Composite_Object(Scene_Item *composite, const Vector *v);
void Invert_Composite_Object(Scene_Item *composite);

// Fills the primary-ray caches of every shape of the scene (spheres, planes,
// triangles, quadrics, in objects, composites, CSG trees and bounding
// shapes) for rays that start at eye, before the first ray is traced, so
// that render threads only read them.
void Fill_Primary_Ray_Caches(Object_Base *objects, const Vector *eye);

#endif
