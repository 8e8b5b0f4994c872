// Basic and composite objects, their bounding shapes, and the nearest-hit
// query that every table of operations shares.
#include "geometry/objects.h"

#include "core/matrices.h"
#include "core/statistics.h"
#include "geometry/bounds.h"
#include "geometry/csg.h"
#include "geometry/hits.h"
#include "scene/texture_transformations.h"

// Objects and composites are answered by dispatch: a composite passes a call on to its members, an
// object passes it on to its shape, and both first ask their bounding shapes when a ray or point
// is tested. Copying and transforming walk the same tree, so a member is reached only through its
// own table. The fourth slot is null in both tables, so it must not be called on an object or a
// composite. The addresses of these tables also serve as type tags: Direct_Kind_Of and
// Gather_Direct_Hits compare against them.
Methods Basic_Object_Methods = {Object_Intersect,      All_Object_Intersections,
                                Inside_Basic_Object,   nullptr,
                                Copy_Basic_Object,     Translate_Basic_Object,
                                Rotate_Basic_Object,   Scale_Basic_Object,
                                Invert_Basic_Object};

Methods Composite_Methods = {Object_Intersect,          All_Composite_Intersections,
                             Inside_Composite_Object,   nullptr,
                             Copy_Composite_Object,     Translate_Composite_Object,
                             Rotate_Composite_Object,   Scale_Composite_Object,
                             Invert_Composite_Object};

// Tells how an owner is set on a copied shape: a CSG needs Set_CSG_Parents, any other shape takes
// Parent_Object directly.
static inline bool Is_CSG(const Scene_Item *item) {
    return item->Type == CSG_UNION_TYPE || item->Type == CSG_INTERSECTION_TYPE;
}

// A ray that fails the bounds costs no shape test. Shape must be set by now, as there is no null
// check here, unlike in the copy and transformation methods.
int All_Object_Intersections(Scene_Item *item, Ray *ray, Prioq *queue) {
    Object *object = static_cast<Object *>(item);
    if (!Inside_Bounds(object->Bounding_Shapes, ray)) return 0;
    Any_Shape *shape = object->Shape;
    shape->Methods->All_Intersections(shape, ray, queue);
    // The answer is read from the queue, not from the shape's return value. Within a composite the
    // queue is shared, so it also counts hits that earlier members put there.
    return pq_is_empty(queue) ? 0 : 1;
}

int All_Composite_Intersections(Scene_Item *item, Ray *ray, Prioq *queue) {
    Composite_Object *composite = static_cast<Composite_Object *>(item);
    if (!Inside_Bounds(composite->Bounding_Shapes, ray)) return 0;
    int result = 0;
    // No early exit after a hit: the queue needs the hits of all members before Object_Intersect
    // can take the nearest from its top.
    for (Scene_Item *member = composite->Objects; member != nullptr; member = member->Next_Object)
        if (member->Methods->All_Intersections(member, ray, queue)) result = 1;
    return result;
}

// The bounds act as an intersection: one that excludes the point is enough to fail. An empty list
// holds every point, so an unbounded object goes straight on to its shape or members.
static bool Point_In_Bounds(const Vector *point, Any_Shape *bounds) {
    for (Scene_Item *b = bounds; b != nullptr; b = b->Next_Object)
        if (!b->Methods->Inside(point, b)) return false;
    return true;
}

int Inside_Basic_Object(const Vector *point, Scene_Item *item) {
    Object *object = static_cast<Object *>(item);
    if (!Point_In_Bounds(point, object->Bounding_Shapes)) return 0;
    Any_Shape *shape = object->Shape;
    return shape->Methods->Inside(point, shape) ? 1 : 0;
}

// Within its bounds a composite acts as a union: the first member that holds the point settles it,
// and one without members holds none.
int Inside_Composite_Object(const Vector *point, Scene_Item *item) {
    Composite_Object *composite = static_cast<Composite_Object *>(item);
    if (!Point_In_Bounds(point, composite->Bounding_Shapes)) return 0;
    for (Scene_Item *member = composite->Objects; member != nullptr; member = member->Next_Object)
        if (member->Methods->Inside(point, member)) return 1;
    return 0;
}

Scene_Item *Copy_Basic_Object(Scene_Item *item) {
    Object *source = static_cast<Object *>(item);
    Object *copy = Get_Object();
    *copy = *source;
    // The assignment above also copied the source's links. They are cleared so that the copy does
    // not drag in the source's neighbours or share its list of bounds.
    copy->Next_Object = nullptr;
    copy->Bounding_Shapes = nullptr;

    for (Scene_Item *b = source->Bounding_Shapes; b != nullptr; b = b->Next_Object) {
        Any_Shape *b_copy = static_cast<Any_Shape *>(b->Methods->Copy(b));
        // Inserting at the head reverses the list: bounds A, B, C are copied as C, B, A.
        b_copy->Next_Object = copy->Bounding_Shapes;
        copy->Bounding_Shapes = b_copy;
        if (Is_CSG(b_copy)) Set_CSG_Parents(static_cast<CSG_Shape *>(b_copy), copy);
    }

    if (source->Shape != nullptr) {
        Any_Shape *shape = static_cast<Any_Shape *>(source->Shape->Methods->Copy(source->Shape));
        copy->Shape = shape;
        // A hit reports its shape's Parent_Object as the object struck, so the copied shape must
        // name the copy; otherwise the hit could lead to another object's texture.
        if (Is_CSG(shape))
            Set_CSG_Parents(static_cast<CSG_Shape *>(shape), copy);
        else
            shape->Parent_Object = copy;
    }

    // Until here both objects point at the same texture. The copy gets its own from Copy_Texture,
    // as later moves act on the texture too. Object_Colour stays shared with the source.
    if (copy->Object_Texture != nullptr) copy->Object_Texture = Copy_Texture(copy->Object_Texture);
    return copy;
}

Scene_Item *Copy_Composite_Object(Scene_Item *item) {
    Composite_Object *source = static_cast<Composite_Object *>(item);
    Composite_Object *copy = Get_Composite_Object();
    *copy = *source;
    copy->Next_Object = nullptr;
    copy->Objects = nullptr;

    // Members are copied through their own tables, so nested composites copy recursively. The
    // order is reversed here as well, which can matter when depths tie: Direct_Intersect keeps the
    // first of equally near hits in list order.
    for (Scene_Item *member = source->Objects; member != nullptr; member = member->Next_Object) {
        Object_Base *member_copy = static_cast<Object_Base *>(member->Methods->Copy(member));
        member_copy->Next_Object = copy->Objects;
        copy->Objects = member_copy;
    }

    copy->Bounding_Shapes = nullptr;
    for (Scene_Item *b = source->Bounding_Shapes; b != nullptr; b = b->Next_Object) {
        Any_Shape *b_copy = static_cast<Any_Shape *>(b->Methods->Copy(b));
        b_copy->Next_Object = copy->Bounding_Shapes;
        copy->Bounding_Shapes = b_copy;
    }
    return copy;
}

// ---------------------------------------------------------------- transformations

void Translate_Basic_Object(Scene_Item *item, const Vector *v) {
    Object *object = static_cast<Object *>(item);
    // The bounds must move together with the shape, or Inside_Bounds would reject rays that meet
    // the shape at its new place.
    for (Scene_Item *b = object->Bounding_Shapes; b != nullptr; b = b->Next_Object)
        b->Methods->Translate(b, v);
    if (object->Shape != nullptr) object->Shape->Methods->Translate(object->Shape, v);
    object->Object_Center = Add_Vector(object->Object_Center, *v);
    Translate_Texture(&object->Object_Texture, v);
}

void Rotate_Basic_Object(Scene_Item *item, const Vector *v) {
    Object *object = static_cast<Object *>(item);
    for (Scene_Item *b = object->Bounding_Shapes; b != nullptr; b = b->Next_Object)
        b->Methods->Rotate(b, v);
    if (object->Shape != nullptr) object->Shape->Methods->Rotate(object->Shape, v);
    Transformation t;
    // This matrix serves the centre alone; bounds, shape and texture are handed the rotation
    // vector itself and work out their own turn.
    Get_Rotation_Transformation(&t, v);
    MTransformVector(&object->Object_Center, &object->Object_Center, &t);
    Rotate_Texture(&object->Object_Texture, v);
}

void Scale_Basic_Object(Scene_Item *item, const Vector *v) {
    Object *object = static_cast<Object *>(item);
    for (Scene_Item *b = object->Bounding_Shapes; b != nullptr; b = b->Next_Object)
        b->Methods->Scale(b, v);
    if (object->Shape != nullptr) object->Shape->Methods->Scale(object->Shape, v);
    // Scaling is about the origin, component by component, so it also shifts an object that lies
    // off it: a centre at (1, 2, 3) scaled by (2, 1, 1) goes to (2, 2, 3).
    object->Object_Center = Multiply_Vector(object->Object_Center, *v);
    Scale_Texture(&object->Object_Texture, v);
}

// Centre and texture are left as they are, since inversion moves nothing.
void Invert_Basic_Object(Scene_Item *item) {
    Object *object = static_cast<Object *>(item);
    for (Scene_Item *b = object->Bounding_Shapes; b != nullptr; b = b->Next_Object)
        b->Methods->Invert(b);
    if (object->Shape != nullptr) object->Shape->Methods->Invert(object->Shape);
}

// A composite has no centre or texture of its own to update here: each member that is an object
// adjusts its own in its Translate. The same holds for rotation and scaling below.
void Translate_Composite_Object(Scene_Item *item, const Vector *v) {
    Composite_Object *composite = static_cast<Composite_Object *>(item);
    for (Scene_Item *m = composite->Objects; m != nullptr; m = m->Next_Object)
        m->Methods->Translate(m, v);
    for (Scene_Item *b = composite->Bounding_Shapes; b != nullptr; b = b->Next_Object)
        b->Methods->Translate(b, v);
}

void Rotate_Composite_Object(Scene_Item *item, const Vector *v) {
    Composite_Object *composite = static_cast<Composite_Object *>(item);
    for (Scene_Item *m = composite->Objects; m != nullptr; m = m->Next_Object)
        m->Methods->Rotate(m, v);
    for (Scene_Item *b = composite->Bounding_Shapes; b != nullptr; b = b->Next_Object)
        b->Methods->Rotate(b, v);
}

void Scale_Composite_Object(Scene_Item *item, const Vector *v) {
    Composite_Object *composite = static_cast<Composite_Object *>(item);
    for (Scene_Item *m = composite->Objects; m != nullptr; m = m->Next_Object)
        m->Methods->Scale(m, v);
    for (Scene_Item *b = composite->Bounding_Shapes; b != nullptr; b = b->Next_Object)
        b->Methods->Scale(b, v);
}

void Invert_Composite_Object(Scene_Item *item) {
    Composite_Object *composite = static_cast<Composite_Object *>(item);
    for (Scene_Item *m = composite->Objects; m != nullptr; m = m->Next_Object)
        m->Methods->Invert(m);
    for (Scene_Item *b = composite->Bounding_Shapes; b != nullptr; b = b->Next_Object)
        b->Methods->Invert(b);
}

// The object starts unbounded and without a shape, which has to be attached before rays or points
// are tested against it. Its texture is the shared Default_Texture pointer, not a copy.
Object *Get_Object() {
    Object *o = Scene_Make<Object>("Cannot allocate object");
    o->Methods = &Basic_Object_Methods;
    o->Type = OBJECT_TYPE;
    o->Next_Object = nullptr;
    o->Next_Light_Source = nullptr;
    o->Bounding_Shapes = nullptr;
    o->Shape = nullptr;
    o->Light_Source_Flag = 0;
    o->Light_Number = 0;
    o->Object_Center = Vector{0.0, 0.0, 0.0};
    o->Object_Colour = nullptr;
    o->Object_Texture = Default_Texture;
    return o;
}

// Without members the new composite is valid but empty: it gives no hits and holds no point.
Composite_Object *Get_Composite_Object() {
    Composite_Object *c = Scene_Make<Composite_Object>("Cannot allocate object");
    c->Methods = &Composite_Methods;
    c->Type = COMPOSITE_TYPE;
    c->Next_Object = nullptr;
    c->Next_Light_Source = nullptr;
    c->Bounding_Shapes = nullptr;
    c->Objects = nullptr;
    return c;
}
