/*
 * Builds cameras and moves them through a table of operations that each camera points to; rotation
 * and scaling share one helper, while translation touches the position alone.
 */
#include "geometry/viewpoint.h"

#include "core/matrices.h"

Viewpoint_Methods_Table Viewpoint_Methods = {Copy_Viewpoint, Translate_Viewpoint,
                                             Rotate_Viewpoint, Scale_Viewpoint};

Viewpoint *Copy_Viewpoint(Viewpoint *viewpoint) {
    // Get_Viewpoint has already set Methods, so only the four vectors need copying.
    Viewpoint *v = Get_Viewpoint();
    v->Location = viewpoint->Location;
    v->Direction = viewpoint->Direction;
    v->Right = viewpoint->Right;
    v->Up = viewpoint->Up;
    return v;
}

void Translate_Viewpoint(Viewpoint *viewpoint, const Vector *v) {
    // Direction, Right and Up are relative to Location, so a move leaves them alone.
    viewpoint->Location = Add_Vector(viewpoint->Location, *v);
}

// Serves only transformations about the origin, with no translation part, so position and
// directions can be treated alike: scaling by 2 takes a Location of (0, 0, -5) to (0, 0, -10) and
// doubles Direction too.
static void transform_camera(Viewpoint *viewpoint, const Transformation *t) {
    MTransformVector(&viewpoint->Location, &viewpoint->Location, t);
    MTransformVector(&viewpoint->Direction, &viewpoint->Direction, t);
    MTransformVector(&viewpoint->Up, &viewpoint->Up, t);
    MTransformVector(&viewpoint->Right, &viewpoint->Right, t);
}

void Rotate_Viewpoint(Viewpoint *viewpoint, const Vector *v) {
    Transformation t;
    Get_Rotation_Transformation(&t, v);
    transform_camera(viewpoint, &t);
}

void Scale_Viewpoint(Viewpoint *viewpoint, const Vector *v) {
    Transformation t;
    Get_Scaling_Transformation(&t, v);
    transform_camera(viewpoint, &t);
}

void Init_Viewpoint(Viewpoint *v) {
    Viewpoint_Defaults(v);
    v->Methods = &Viewpoint_Methods;
}

Viewpoint *Get_Viewpoint() {
    Viewpoint *v = Scene_Make<Viewpoint>("Cannot allocate viewpoint");
    Init_Viewpoint(v);
    return v;
}
