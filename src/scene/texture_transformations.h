// Moving a texture list with its owner (copy-on-write of shared layers).
#ifndef TRACE_SCENE_TEXTURE_TRANSFORMATIONS_H
#define TRACE_SCENE_TEXTURE_TRANSFORMATIONS_H

#include "scene/frame.h"

void Translate_Texture(Texture **list, const Vector *v);
void Rotate_Texture(Texture **list, const Vector *v);
void Scale_Texture(Texture **list, const Vector *v);

#endif
