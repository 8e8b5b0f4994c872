// The dump format: output handle, line reader and image-map picture reader.
#ifndef TRACE_DUMP_H
#define TRACE_DUMP_H

#include <cstdio>

#include "pictures/output_file.h"

File_Handle *Get_Dump_File_Handle();
const char *Default_Dump_File_Name();
int Open_Dump_File(File_Handle *handle, char *name, int *width, int *height, int buffer_size,
                   int mode);
void Write_Dump_Line(File_Handle *handle, Colour *line, int line_number);
int Read_Dump_Line(File_Handle *handle, Colour *line, int *line_number);
void Close_Dump_File(File_Handle *handle);
void Read_Dump_Image(Image *image, char *name);

// Reads the next line of a dump picture of width pixels into the three rows
// of line (each of width bytes, given by the caller): 1 a line was read
// (its number in *line_number), 0 the file ends cleanly before it, -1 the
// file ends inside it.
int Read_Dump_Int_Line(FILE *file, int width, Image_Line *line, int *line_number);

#endif
