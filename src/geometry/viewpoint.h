// The camera's operations.
#ifndef TRACE_VIEWPNT_H
#define TRACE_VIEWPNT_H

#include "scene/frame.h"

extern Viewpoint_Methods_Table Viewpoint_Methods;

Viewpoint *Copy_Viewpoint(Viewpoint *viewpoint);
void Translate_Viewpoint(Viewpoint *viewpoint, const Vector *v);
void Rotate_Viewpoint(Viewpoint *viewpoint, const Vector *v);
void Scale_Viewpoint(Viewpoint *viewpoint, const Vector *v);

// The camera's defaults and its table of operations.
void Init_Viewpoint(Viewpoint *viewpoint);
Viewpoint *Get_Viewpoint();

#endif
