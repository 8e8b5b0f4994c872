// The GIF picture reader for image maps (the LZW decoder is in gifdecod),
// and the memory of the pictures that all three image-map readers fill.
#ifndef TRACE_GIF_H
#define TRACE_GIF_H

#include <cstddef>

#include "frame.h"

void Read_Gif_Image(Image *image, char *name);

// Where the picture readers take their memory: zeroed, kept until the end,
// null on failure. Scene_Alloc unless a test harness that must give the
// memory back between pictures puts its own here.
extern void *(*Picture_Alloc)(size_t size);

// Zeroed room for count items of size bytes, or null when the product does
// not fit in a size_t or the memory cannot be had.
void *Picture_Alloc_Array(size_t count, size_t size);

// What the LZW decoder of gifdecod works with. get_byte gives the next byte
// of the file (it does not return at the end of the file); out_line takes
// each decoded line of line_width pixels (fewer for a last, partial line).
// bad_data and bad_colour end the program with the reader's messages.
struct Gif_Decoder_Io {
    int (*get_byte)(void *context);
    void (*out_line)(void *context, const unsigned char *pixels, int count);
    void (*bad_data)(void *context);
    void (*bad_colour)(void *context);
    void *context;
    unsigned char *line;  // line_width bytes
};

// Decodes the data of one picture. Returns 0 at its end code, or at the end
// of its data sub-blocks when the end code is missing (the partial line is
// handed over in both cases). A minimum code size outside 2..9, a code
// beyond the table and a string deeper than the stack go to bad_data; a
// pixel value above 255 to bad_colour.
int decoder(int line_width, const Gif_Decoder_Io *io);

#endif
