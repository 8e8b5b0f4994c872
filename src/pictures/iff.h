// The IFF ILBM picture reader for image maps.
#ifndef TRACE_IFF_H
#define TRACE_IFF_H

#include "scene/frame.h"

void Read_Iff_Image(Image *image, char *name);

#endif
