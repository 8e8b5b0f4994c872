// A model as the importer holds it: its triangles, gathered into one part
// per material, in the frame and units they will be written in.
#ifndef TRACE_IMPORT_MODEL_MESH_H
#define TRACE_IMPORT_MODEL_MESH_H

#include <cstdint>
#include <vector>

#include "core/vector.h"

struct Model_Part {
    double Red, Green, Blue;      // the material's diffuse colour
    bool Has_Colour;              // false: the material gave none (a neutral colour is written)
    std::vector<Vector> Points;   // three per triangle
    std::vector<Vector> Normals;  // three per triangle, or none when the part has no normals
    std::vector<uint8_t> Smooth;  // per triangle, once cleaned: written with its normals
};

struct Model {
    std::vector<Model_Part> Parts;
};

struct Model_Box {
    Vector Min, Max;
    bool Empty;
};

inline size_t Triangle_Count(const Model_Part &part) { return part.Points.size() / 3; }

// The box of the finite points of the triangles.
Model_Box Box_Of(const Model_Part &part);
Model_Box Box_Of(const Model &model);

#endif
