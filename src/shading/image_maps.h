// Image maps: a picture's colours projected onto a surface.
#ifndef TRACE_SHADING_IMAGE_MAPS_H
#define TRACE_SHADING_IMAGE_MAPS_H

#include "scene/frame.h"

void texture_map(Vector point, Texture *texture, Colour *colour);

#endif
