// The GIF picture reader for image maps (the LZW decoder is in
// gif_decoder).
#ifndef TRACE_PICTURES_GIF_H
#define TRACE_PICTURES_GIF_H

#include "scene/frame.h"

void Read_Gif_Image(Image *image, char *name);

#endif
