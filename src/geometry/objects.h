// Basic and composite objects, the bounding test and the generic nearest-hit
// query shared by every kind.
#ifndef TRACE_OBJECTS_H
#define TRACE_OBJECTS_H

#include "geometry/intersection_queue.h"

extern Methods Basic_Object_Methods;
extern Methods Composite_Methods;

int Object_Intersect(Scene_Item *item, Ray *ray, Intersection *hit);

// Puts the hit of a primitive at depth along the ray into the queue.
void Add_Shape_Hit(Prioq *queue, const Ray *ray, Shape *shape, double depth);

// The range filter of the two-root shapes: a depth counts when it lies in
// [tolerance, max_depth]. Returns 0 when neither does; when one does, both
// become it.
inline int Keep_Valid_Depths(double *depth1, double *depth2, double tolerance, double max_depth) {
    bool valid1 = *depth1 >= tolerance && *depth1 <= max_depth;
    bool valid2 = *depth2 >= tolerance && *depth2 <= max_depth;
    if (!valid1 && !valid2) return 0;
    if (!valid1)
        *depth1 = *depth2;
    else if (!valid2)
        *depth2 = *depth1;
    return 1;
}

// Adds the one or two hits of a two-root shape (sphere, quadric).
inline void Add_Depth_Pair(Prioq *queue, const Ray *ray, Shape *shape, double depth1,
                           double depth2) {
    Add_Shape_Hit(queue, ray, shape, depth1);
    if (depth2 != depth1) Add_Shape_Hit(queue, ray, shape, depth2);
}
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

// A new record with its defaults, from the scene arena.
Object *Get_Object();
Composite_Object *Get_Composite_Object();

// A new primitive of kind type with the defaults of the shape header.
template <typename T>
T *Make_Shape(::Methods *methods, int16_t type) {
    T *s = Scene_Make<T>("Cannot allocate shape");
    s->Methods = methods;
    s->Type = type;
    s->Next_Object = nullptr;
    s->Parent_Object = nullptr;
    s->Shape_Texture = nullptr;
    s->Shape_Colour = nullptr;
    return s;
}

#endif
