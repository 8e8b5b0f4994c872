// Spheres: the ray test with its cache for primary rays, inside test,
// normal, copy and transformations.
#include "geometry/spheres.h"

#include "core/fatal.h"
#include "core/matrices.h"
#include "core/statistics.h"
#include "geometry/hits.h"
#include "scene/texture_transformations.h"

using spheres::DEPTH_TOLERANCE;

// The entries are matched to the members of Methods by position, so their order matters.
Methods Sphere_Methods = {Object_Intersect, All_Sphere_Intersections, Inside_Sphere,
                          Sphere_Normal,    Copy_Sphere,              Translate_Sphere,
                          Rotate_Sphere,    Scale_Sphere,             Invert_Sphere};

// The terms hold for one eye and for the centre and radius of this moment; moving or scaling the
// sphere afterwards makes them stale.
void Fill_Sphere_VP_Cache(Sphere *sphere, const Vector *eye) {
    sphere->VP_Center_Offset = Subtract_Vector(sphere->Center, *eye);
    sphere->VP_Center_Distance_Squared =
        Dot_Product(sphere->VP_Center_Offset, sphere->VP_Center_Offset);
    sphere->VP_Start_Inside = (sphere->VP_Center_Distance_Squared < sphere->Radius_Squared) ? 1 : 0;
    sphere->VP_Cache_Filled = 1;
}

// Assumes a ray direction of unit length. For a sphere of radius 1 whose centre lies 5 straight
// ahead, t_closest is 5, the half chord squared is 1 - 25 + 25 = 1, and the depths are 6 and 4.
int Intersect_Sphere(Ray *ray, Sphere *sphere, double *depth1, double *depth2) {
    Stats.Ray_Sphere_Tests++;
    double t_closest, half_chord2;
    int hit;
    // A primary ray is known by its address, not by its contents: a copy of VP_Ray takes the
    // general path.
    if (ray == VP_Ray) {
        if (!sphere->VP_Cache_Filled) Fill_Sphere_VP_Cache(sphere, &ray->Initial);
        hit = Sphere_Chord<true>(ray, sphere, &t_closest, &half_chord2);
    } else {
        hit = Sphere_Chord<false>(ray, sphere, &t_closest, &half_chord2);
    }
    // Sphere_Chord leaves half_chord2 unset when it returns 0, so the short circuit is needed.
    hit = hit && Sphere_Depths(t_closest, half_chord2, depth1, depth2);
    if (hit) Stats.Ray_Sphere_Tests_Succeeded++;
    return hit;
}

int All_Sphere_Intersections(Scene_Item *item, Ray *ray, Prioq *queue) {
    Sphere *sphere = static_cast<Sphere *>(item);
    double depth1, depth2;
    if (!Intersect_Sphere(ray, sphere, &depth1, &depth2)) return 0;

    Add_Depth_Pair(queue, ray, sphere, depth1, depth2);
    return 1;
}

// The tolerance applies to squared distances. With radius 1, a point 1.0004 from the centre gives
// d of about 0.0008 and is inside; at 1.001 d is about 0.002 and it is outside. A point on the
// surface is therefore inside a plain sphere but not inside an inverted one.
int Inside_Sphere(const Vector *point, Scene_Item *item) {
    Sphere *sphere = static_cast<Sphere *>(item);
    Vector origin_to_center = Subtract_Vector(sphere->Center, *point);
    double d = Dot_Product(origin_to_center, origin_to_center) - sphere->Radius_Squared;
    if (sphere->Inverted) return d > DEPTH_TOLERANCE ? 1 : 0;
    return d < DEPTH_TOLERANCE ? 1 : 0;
}

// Dividing by the radius gives unit length without a square root, provided the point lies on the
// surface. Inverted has no effect here.
void Sphere_Normal(Vector *result, Scene_Item *item, const Vector *point) {
    Sphere *sphere = static_cast<Sphere *>(item);
    *result = Scale_Vector(Subtract_Vector(*point, sphere->Center), sphere->Inverse_Radius);
}

Scene_Item *Copy_Sphere(Scene_Item *item) {
    Sphere *source = static_cast<Sphere *>(item);
    Sphere *copy = Get_Sphere_Shape();
    *copy = *source;
    // The assignment also copied the link to the source's neighbour; the copy must not drag that
    // list along.
    copy->Next_Object = nullptr;
    if (copy->Shape_Texture != nullptr) copy->Shape_Texture = Copy_Texture(copy->Shape_Texture);
    return copy;
}

void Translate_Sphere(Scene_Item *item, const Vector *v) {
    Sphere *sphere = static_cast<Sphere *>(item);
    sphere->Center = Add_Vector(sphere->Center, *v);
    Translate_Texture(&sphere->Shape_Texture, v);
}

void Rotate_Sphere(Scene_Item *item, const Vector *v) {
    Sphere *sphere = static_cast<Sphere *>(item);
    Transformation t;
    Get_Rotation_Transformation(&t, v);
    MTransformVector(&sphere->Center, &sphere->Center, &t);
    Rotate_Texture(&sphere->Shape_Texture, v);
}

// Scales about the origin: centre (2,0,0) and radius 1 scaled by 3 become centre (6,0,0) and
// radius 3. The squared and inverse radius are derived again because the ray test and the normal
// read them instead of Radius.
void Scale_Sphere(Scene_Item *item, const Vector *v) {
    Sphere *sphere = static_cast<Sphere *>(item);
    if (v->y != v->x || v->z != v->x)
        Fatal(true, false, 1, "Error - you cannot scale a sphere unevenly\n");
    sphere->Center = Scale_Vector(sphere->Center, v->x);
    sphere->Radius *= v->x;
    sphere->Radius_Squared = sphere->Radius * sphere->Radius;
    sphere->Inverse_Radius = 1.0 / sphere->Radius;
    Scale_Texture(&sphere->Shape_Texture, v);
}

// Only the inside test changes; the ray test gives the same depths either way.
void Invert_Sphere(Scene_Item *item) {
    Sphere *sphere = static_cast<Sphere *>(item);
    sphere->Inverted = sphere->Inverted ? 0 : 1;
}

Sphere *Get_Sphere_Shape() {
    Sphere *s = Make_Shape<Sphere>(&Sphere_Methods, SPHERE_TYPE);
    s->Center = Vector{0.0, 0.0, 0.0};
    s->Radius = 1.0;
    s->Radius_Squared = 1.0;
    s->Inverse_Radius = 1.0;
    // Makes the first primary ray fill the cache if nothing has done so before.
    s->VP_Cache_Filled = 0;
    s->Inverted = 0;
    return s;
}
