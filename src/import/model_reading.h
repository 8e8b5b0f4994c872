// A model file read through the Open Asset Import Library into its
// triangles, one part per material, in the model's own frame and units.
#ifndef TRACE_IMPORT_MODEL_READING_H
#define TRACE_IMPORT_MODEL_READING_H

#include <cstddef>
#include <string>

#include "import/model_mesh.h"

enum class Model_Normals { AS_GIVEN, COMPUTED_WHERE_MISSING, NONE };

// Each returns false with the reason in *problem when the library cannot
// read the model. A model that reads but holds no triangles is not refused
// here: its parts are empty.
bool Read_Model_File(const char *path, Model_Normals normals, Model *model, std::string *problem);
bool Read_Model_Memory(const void *data, size_t size, Model_Normals normals, Model *model,
                       std::string *problem);

#endif
