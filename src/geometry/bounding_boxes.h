// Conservative axis-aligned boxes of shapes and objects, for the bounding
// hierarchy. A box may be empty (Lo above Hi on some axis) or reach to
// infinity; only a finite, non-empty box goes into a hierarchy.
#ifndef TRACE_GEOMETRY_BOUNDING_BOXES_H
#define TRACE_GEOMETRY_BOUNDING_BOXES_H

#include <limits>

#include "scene/frame.h"

struct Box {
    double Lo[3];
    double Hi[3];
};

inline constexpr double BOX_INFINITY = std::numeric_limits<double>::infinity();

inline Box Whole_Space() {
    return Box{{-BOX_INFINITY, -BOX_INFINITY, -BOX_INFINITY},
               {BOX_INFINITY, BOX_INFINITY, BOX_INFINITY}};
}
inline Box Empty_Box() {
    return Box{{BOX_INFINITY, BOX_INFINITY, BOX_INFINITY},
               {-BOX_INFINITY, -BOX_INFINITY, -BOX_INFINITY}};
}

bool Is_Empty(const Box &box);
// Finite: empty, or bounded on every axis.
bool Is_Finite(const Box &box);
Box Box_Union(const Box &a, const Box &b);
Box Box_Intersection(const Box &a, const Box &b);
// Half the surface area: the cost measure of the surface-area heuristic.
double Half_Area(const Box &box);
// Grown on every side by a relative margin, so that the rounding of a
// primitive's own test cannot put one of its hits outside.
Box Padded(const Box &box);

// The two boxes of a shape: Surface holds every hit its All_Intersections
// can give, Inside every point its Inside says is inside.
struct Shape_Boxes {
    Box Surface;
    Box Inside;
};
Shape_Boxes Boxes_Of_Shape(const Scene_Item *shape);

// The box of an object or composite. When Holds_Hits, every hit it gives
// lies in the box. Otherwise the box only gates: a ray that misses it gets
// no hit, but the hits may lie anywhere along the ray (an object whose box
// comes from its bounding shapes). Usable says the box is finite and not
// empty.
struct Object_Box {
    Box Bounds;
    bool Holds_Hits;
    bool Usable;
};
Object_Box Box_Of_Object(const Scene_Item *object);

#endif
