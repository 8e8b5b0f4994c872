// Infinite planes N . P + d = 0; the inside is the side away from N.
#include "geometry/planes.h"

#include "core/matrices.h"
#include "core/statistics.h"
#include "geometry/hits.h"
#include "scene/texture_transformations.h"

using planes::DEPTH_TOLERANCE;

// The address of this table doubles as the mark of a plane: Planes_Only and Object_Kind_Of compare
// against it.
Methods Plane_Methods = {Object_Intersect, All_Plane_Intersections, Inside_Plane,
                         Plane_Normal,     Copy_Plane,              Translate_Plane,
                         Rotate_Plane,     Scale_Plane,             Invert_Plane};

// The term holds only for this eye and for the normal and offset as they are now;
// Plane_Origin_Term checks the flag alone.
void Fill_Plane_VP_Cache(Plane *plane, const Vector *eye) {
    plane->VP_Origin_Term = Origin_Term(plane->Unit_Normal, plane->Offset, *eye);
    plane->VP_Cache_Filled = 1;
}

int Intersect_Plane(Ray *ray, Plane *plane, double *depth) {
    Stats.Ray_Plane_Tests++;
    int hit = Plane_Depth(ray, plane, Plane_Origin_Term(plane, ray), depth);
    // A depth of exactly the tolerance counts as a success here, though All_Plane_Intersections
    // then drops it.
    if (hit) Stats.Ray_Plane_Tests_Succeeded++;
    return hit;
}

int All_Plane_Intersections(Scene_Item *item, Ray *ray, Prioq *queue) {
    Plane *plane = static_cast<Plane *>(item);
    double depth;
    if (!Intersect_Plane(ray, plane, &depth)) return 0;
    // Written as a negation so that a NaN depth is turned away too.
    if (!(depth > DEPTH_TOLERANCE)) return 0;

    Add_Shape_Hit(queue, ray, plane, depth);
    return 1;
}

int Inside_Plane(const Vector *point, Scene_Item *item) {
    return Plane_Holds(static_cast<Plane *>(item), *point) ? 1 : 0;
}

void Plane_Normal(Vector *result, Scene_Item *item, const Vector *) {
    *result = static_cast<Plane *>(item)->Unit_Normal;
}

Scene_Item *Copy_Plane(Scene_Item *item) {
    Plane *copy = Get_Plane_Shape();
    *copy = *static_cast<Plane *>(item);
    // The assignment above also copied the list link, which would tie the copy to the original's
    // neighbours.
    copy->Next_Object = nullptr;
    if (copy->Shape_Texture != nullptr) copy->Shape_Texture = Copy_Texture(copy->Shape_Texture);
    return copy;
}

void Translate_Plane(Scene_Item *item, const Vector *v) {
    Plane *plane = static_cast<Plane *>(item);
    // With normal (0,1,0) and offset 0, a move by (0,2,0) gives offset -2, the plane y = 2.
    plane->Offset -= Dot_Product(plane->Unit_Normal, *v);
    Translate_Texture(&plane->Shape_Texture, v);
}

// Offset stays as it is, because turning about the origin keeps the plane's distance from it.
void Rotate_Plane(Scene_Item *item, const Vector *v) {
    Plane *plane = static_cast<Plane *>(item);
    Transformation t;
    Get_Rotation_Transformation(&t, v);
    MTransformVector(&plane->Unit_Normal, &plane->Unit_Normal, &t);
    Rotate_Texture(&plane->Shape_Texture, v);
}

void Scale_Plane(Scene_Item *item, const Vector *v) {
    Plane *plane = static_cast<Plane *>(item);
    Vector n = plane->Unit_Normal;
    // Normals scale by the inverse factors. For y = 2 (normal (0,1,0), offset -2) and a y factor
    // of 4, n.y is 0.25 and so is the length; dividing both by it gives normal (0,1,0) and offset
    // -8, the plane y = 8.
    n = Vector{n.x / v->x, n.y / v->y, n.z / v->z};
    double length = Vector_Length(n);
    plane->Unit_Normal = Scale_Vector(n, 1.0 / length);
    plane->Offset /= length;
    Scale_Texture(&plane->Shape_Texture, v);
}

// Negating both terms describes the same points but swaps the inside and the outside.
void Invert_Plane(Scene_Item *item) {
    Plane *plane = static_cast<Plane *>(item);
    plane->Unit_Normal = Scale_Vector(plane->Unit_Normal, -1.0);
    plane->Offset = -plane->Offset;
}

// The default is the plane y = 0 with its inside below.
Plane *Get_Plane_Shape() {
    Plane *p = Make_Shape<Plane>(&Plane_Methods, PLANE_TYPE);
    p->Unit_Normal = Vector{0.0, 1.0, 0.0};
    p->Offset = 0.0;
    p->VP_Cache_Filled = 0;
    return p;
}
