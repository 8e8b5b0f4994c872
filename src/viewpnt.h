// The camera's operations.
#ifndef TRACE_VIEWPNT_H
#define TRACE_VIEWPNT_H

#include "frame.h"

// Declares the camera's shared method table and the functions that copy a viewpoint or transform
// it by a vector.
extern Viewpoint_Methods_Table Viewpoint_Methods;

Viewpoint *Copy_Viewpoint(Viewpoint *viewpoint);
void Translate_Viewpoint(Viewpoint *viewpoint, const Vector *v);
void Rotate_Viewpoint(Viewpoint *viewpoint, const Vector *v);
void Scale_Viewpoint(Viewpoint *viewpoint, const Vector *v);

#endif
