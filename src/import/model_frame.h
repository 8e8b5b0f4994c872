// Where the model is put: from the frame of modelling tools into ours, and
// with --fit into a box of a given size.
#ifndef TRACE_IMPORT_MODEL_FRAME_H
#define TRACE_IMPORT_MODEL_FRAME_H

#include "import/model_mesh.h"

// Modelling tools work in a right-handed frame with +y up, a model's front
// facing +z, towards a viewer who has +x on the right. Our camera frame is
// left-handed: +x right, +y up, looking along +z. Negating z (of points and
// normals) puts the front towards a camera at -z with +x still on its
// right: the model is seen the same way round, not mirrored. Written as
// 0 - z, so that a 0 stays 0 rather than -0.
void To_Scene_Frame(Model *model);

// Scales the model by size over the longest side of its box and moves it so
// that the box is centred on the y axis and stands on y = 0.
void Fit_Model(Model *model, double size);

#endif
