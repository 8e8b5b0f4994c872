// The GIF picture reader for image maps (the LZW decoder is in gifdecod).
#ifndef TRACE_GIF_H
#define TRACE_GIF_H

#include "frame.h"

void Read_Gif_Image(Image *image, char *name);

#endif
