// Constructive solid geometry. A union reports every hit of its members; an
// intersection keeps the hits that lie inside all the other members. A
// difference is an intersection whose later members are inverted.
#include "geometry/csg.h"

#include "geometry/deferred_copies.h"
#include "geometry/hits.h"

// Composite shapes keep their members in a list linked through Next_Object, and each operation
// walks that list and calls every member's own method table, so composites nest freely. Hit
// finding writes into a caller's queue, with an intersection using the members' Inside tests to
// filter. Copies of big triangle unions may be deferred: their list stays empty, and changes are
// noted for replay until Make_Deferred_Copy fills it, which must happen before such a copy is
// traced.
Methods CSG_Union_Methods = {Object_Intersect, All_CSG_Union_Intersections, Inside_CSG_Union,
                             nullptr,          Copy_CSG,                    Translate_CSG,
                             Rotate_CSG,       Scale_CSG,                   Invert_CSG};

Methods CSG_Intersection_Methods = {
    Object_Intersect, All_CSG_Intersect_Intersections, Inside_CSG_Intersection,
    nullptr,          Copy_CSG,                        Translate_CSG,
    Rotate_CSG,       Scale_CSG,                       Invert_CSG};

Union_Walk Union_Through_Tree = nullptr;

int All_CSG_Union_Intersections(Scene_Item *item, Ray *ray, Prioq *queue) {
    CSG_Shape *csg = static_cast<CSG_Shape *>(item);
    int result = 0;
    // A false return hands the whole union to the loop below, so a walk that declines must not
    // have queued hits already.
    if (Union_Through_Tree != nullptr && Union_Through_Tree(csg, ray, queue, &result))
        return result;
    // No stop at the first member hit: an enclosing intersection may reject the nearest hit and
    // need a later one.
    for (Scene_Item *member = csg->Shapes; member != nullptr; member = member->Next_Object)
        if (member->Methods->All_Intersections(member, ray, queue)) result = 1;
    return result;
}

// For example, along one line member A spans -2 to 2 and B spans 1 to 5. A's hit at 2 lies inside
// B and B's hit at 1 lies inside A, so both are kept; -2 and 5 are dropped.
int All_CSG_Intersect_Intersections(Scene_Item *item, Ray *ray, Prioq *queue) {
    CSG_Shape *csg = static_cast<CSG_Shape *>(item);
    Prioq *local = pq_new(128);
    int result = 0;

    for (Scene_Item *member = csg->Shapes; member != nullptr; member = member->Next_Object) {
        // The return value is ignored because a raw hit proves nothing yet; only a survivor sets
        // result.
        member->Methods->All_Intersections(member, ray, local);

        Intersection *hit;
        // Draining local before the next member keeps each hit paired with the member that made
        // it, which the skip below relies on.
        while ((hit = pq_get_highest(local)) != nullptr) {
            bool survives = true;
            for (Scene_Item *other = csg->Shapes; other != nullptr; other = other->Next_Object) {
                // The hit lies on this member's own surface, where rounding could put it on either
                // side.
                if (other == member) continue;
                if (!other->Methods->Inside(&hit->Point, other)) {
                    survives = false;
                    break;
                }
            }
            if (survives) {
                pq_add(queue, hit);
                result = 1;
            }
            pq_delete_highest(local);
        }
    }

    pq_free(local);
    return result;
}

int Inside_CSG_Union(const Vector *point, Scene_Item *item) {
    CSG_Shape *csg = static_cast<CSG_Shape *>(item);
    for (Scene_Item *member = csg->Shapes; member != nullptr; member = member->Next_Object)
        if (member->Methods->Inside(point, member)) return 1;
    return 0;
}

// With no members everything is inside, while an empty union contains nothing, so the two stay
// opposites under inversion.
int Inside_CSG_Intersection(const Vector *point, Scene_Item *item) {
    CSG_Shape *csg = static_cast<CSG_Shape *>(item);
    for (Scene_Item *member = csg->Shapes; member != nullptr; member = member->Next_Object)
        if (!member->Methods->Inside(point, member)) return 0;
    return 1;
}

Scene_Item *Copy_CSG(Scene_Item *item) {
    CSG_Shape *source = static_cast<CSG_Shape *>(item);
    CSG_Shape *copy = Get_CSG_Shape();
    copy->Methods = source->Methods;
    copy->Type = source->Type;
    copy->Next_Object = nullptr;
    copy->Shapes = nullptr;
    if (Defer_Union_Copy(source, copy)) return copy;
    for (Scene_Item *member = source->Shapes; member != nullptr; member = member->Next_Object) {
        Any_Shape *member_copy = static_cast<Any_Shape *>(member->Methods->Copy(member));
        // Prepending reverses the list: A, B, C is copied as C, B, A.
        member_copy->Next_Object = copy->Shapes;
        copy->Shapes = member_copy;
    }
    return copy;
}

void Translate_CSG(Scene_Item *item, const Vector *v) {
    CSG_Shape *csg = static_cast<CSG_Shape *>(item);
    // The step stores its own copy of the vector, and steps are replayed in the order they were
    // noted.
    if (Is_Deferred_Copy(csg)) return Defer_Translate(csg, v);
    for (Scene_Item *member = csg->Shapes; member != nullptr; member = member->Next_Object)
        member->Methods->Translate(member, v);
}

void Rotate_CSG(Scene_Item *item, const Vector *v) {
    CSG_Shape *csg = static_cast<CSG_Shape *>(item);
    if (Is_Deferred_Copy(csg)) return Defer_Rotate(csg, v);
    for (Scene_Item *member = csg->Shapes; member != nullptr; member = member->Next_Object)
        member->Methods->Rotate(member, v);
}

void Scale_CSG(Scene_Item *item, const Vector *v) {
    CSG_Shape *csg = static_cast<CSG_Shape *>(item);
    if (Is_Deferred_Copy(csg)) return Defer_Scale(csg, v);
    for (Scene_Item *member = csg->Shapes; member != nullptr; member = member->Next_Object)
        member->Methods->Scale(member, v);
}

// De Morgan: not (A or B) is (not A) and (not B), and the other way round.
void Invert_CSG(Scene_Item *item) {
    CSG_Shape *csg = static_cast<CSG_Shape *>(item);
    // Type and Methods must change together, since calls go by Methods while other code tests
    // Type. The else keeps a node just turned into a union from being turned back.
    if (csg->Type == CSG_INTERSECTION_TYPE) {
        csg->Type = CSG_UNION_TYPE;
        csg->Methods = &CSG_Union_Methods;
    } else if (csg->Type == CSG_UNION_TYPE) {
        csg->Type = CSG_INTERSECTION_TYPE;
        csg->Methods = &CSG_Intersection_Methods;
    }
    // The node itself has already flipped; only its members' inversion waits.
    if (Is_Deferred_Copy(csg)) return Defer_Invert_Members(csg);
    for (Scene_Item *member = csg->Shapes; member != nullptr; member = member->Next_Object)
        member->Methods->Invert(member);
}

// Sets the parent of everything below csg, but not of csg itself.
void Set_CSG_Parents(CSG_Shape *csg, Object *object) {
    if (Is_Deferred_Copy(csg)) return Defer_Parents(csg, object);
    for (Scene_Item *member = csg->Shapes; member != nullptr; member = member->Next_Object) {
        static_cast<Any_Shape *>(member)->Parent_Object = object;
        if (member->Type == CSG_UNION_TYPE || member->Type == CSG_INTERSECTION_TYPE)
            Set_CSG_Parents(static_cast<CSG_Shape *>(member), object);
    }
}

// Type is left unset and Methods null, so a caller must fill in both before the shape is used.
CSG_Shape *Get_CSG_Shape() {
    CSG_Shape *c = Scene_Make<CSG_Shape>("Cannot allocate shape");
    c->Methods = nullptr;
    c->Next_Object = nullptr;
    c->Parent_Object = nullptr;
    c->Shapes = nullptr;
    return c;
}

CSG_Shape *Get_CSG_Union() {
    CSG_Shape *c = Get_CSG_Shape();
    c->Methods = &CSG_Union_Methods;
    c->Type = CSG_UNION_TYPE;
    return c;
}

CSG_Shape *Get_CSG_Intersection() {
    CSG_Shape *c = Get_CSG_Shape();
    c->Methods = &CSG_Intersection_Methods;
    c->Type = CSG_INTERSECTION_TYPE;
    return c;
}
