// Basic and composite objects, the bounding test and the generic nearest-hit
// query shared by every kind.
#ifndef TRACE_OBJECTS_H
#define TRACE_OBJECTS_H

#include "geometry/intersection_queue.h"

extern Methods Basic_Object_Methods;
extern Methods Composite_Methods;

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

// A new record with its defaults, from the scene arena.
Object *Get_Object();
Composite_Object *Get_Composite_Object();

#endif
