// The triangles that a scene can hold: those the scene reader would refuse
// are dropped, and each triangle is settled flat or smooth.
#ifndef TRACE_IMPORT_TRIANGLE_CLEANING_H
#define TRACE_IMPORT_TRIANGLE_CLEANING_H

#include <cstddef>

#include "import/model_mesh.h"

struct Cleaning_Counts {
    size_t Degenerate;  // refused by the reader's test, on the values as written
    size_t Not_Finite;  // a coordinate that is infinite or not a number
};

// A triangle is smooth when its part has normals and its three normals
// have a length, are finite, and are not all the same (a triangle of one
// normal is flat). Parts left without triangles are removed.
Cleaning_Counts Clean_Triangles(Model *model);

#endif
