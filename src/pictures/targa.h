// The uncompressed 24-bit Targa writer and reader behind the output handle.
#ifndef TRACE_PICTURES_TARGA_H
#define TRACE_PICTURES_TARGA_H

#include "pictures/output_file.h"

constexpr int TARGA_HEADER_SIZE = 18;

// The header this writer gives a file: y_origin is the line its render
// began at, height that of the whole picture.
void Make_Targa_Header(unsigned char header[TARGA_HEADER_SIZE], int y_origin, int width,
                       int height);

File_Handle *Get_Targa_File_Handle();
const char *Default_Targa_File_Name();
int Open_Targa_File(File_Handle *handle, char *name, int *width, int *height, int buffer_size,
                    int mode);
void Write_Targa_Line(File_Handle *handle, Colour *line, int line_number);
int Read_Targa_Line(File_Handle *handle, Colour *line, int *line_number);
void Close_Targa_File(File_Handle *handle);

#endif
