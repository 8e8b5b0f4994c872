// The include file of an imported model: opening comment lines, then one
// declaration: an OBJECT for a model of one material, a COMPOSITE of one
// OBJECT per material otherwise. Each OBJECT is a UNION of the part's
// triangles, bounded by the six planes of its box, with the material's
// colour as its texture.
#ifndef TRACE_IMPORT_SCENE_TEXT_H
#define TRACE_IMPORT_SCENE_TEXT_H

#include <cstdio>
#include <string>

#include "import/model_mesh.h"
#include "import/triangle_cleaning.h"

// The colour of a part whose material gives none.
inline constexpr double NEUTRAL_GREY = 0.8;

struct Scene_Text_Facts {
    std::string Source;   // the model's file name, for the opening comment
    std::string Name;     // the declared identifier
    std::string Include;  // the name to INCLUDE it by, or empty when written to the standard output
    double Fit;           // the --fit size, or 0
    Cleaning_Counts Dropped;
};

// The model has at least one part. Returns false when writing fails.
bool Write_Scene_Text(std::FILE *out, const Model &model, const Scene_Text_Facts &facts);

#endif
