// Parsing objects, composites, shapes and CSG.
#ifndef TRACE_LANGUAGE_PARSE_OBJECTS_H
#define TRACE_LANGUAGE_PARSE_OBJECTS_H

#include "scene/frame.h"

// Parse_CSG's kind is CSG_UNION_TYPE,
// CSG_INTERSECTION_TYPE or CSG_DIFFERENCE_KIND.
constexpr int CSG_DIFFERENCE_KIND = 10;
Object *Parse_Object();
Composite_Object *Parse_Composite();
Any_Shape *Parse_Shape(Object *parent);
Sphere *Parse_Sphere();
Plane *Parse_Plane();
Triangle *Parse_Triangle();
Smooth_Triangle *Parse_Smooth_Triangle();
Quadric *Parse_Quadric();
Quartic *Parse_Quartic();
CSG_Shape *Parse_CSG(int kind, Object *parent);

#endif
