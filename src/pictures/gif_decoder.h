// The LZW decoder of GIF picture data.
#ifndef TRACE_PICTURES_GIF_DECODER_H
#define TRACE_PICTURES_GIF_DECODER_H

// What the decoder works with. get_byte gives the next byte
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
