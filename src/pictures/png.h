// The PNG writer behind the output handle: 8 bits per channel, RGB, one
// row written as each line is finished. A PNG cannot be read back, so a
// PNG render cannot be continued.
#ifndef TRACE_PICTURES_PNG_H
#define TRACE_PICTURES_PNG_H

#include "pictures/output_file.h"

struct PNG_Writer;

struct PNG_File_Handle : File_Handle {
    PNG_Writer *Writer;
    int Rows;          // rows of the picture: the lines from First_Line to Last_Line - 1
    int Rows_Written;
};

File_Handle *Get_PNG_File_Handle();
const char *Default_PNG_File_Name();
// Only WRITE_MODE opens a file; reading and appending fail (0).
int Open_PNG_File(File_Handle *handle, char *name, int *width, int *height, int buffer_size,
                  int mode);
void Write_PNG_Line(File_Handle *handle, Colour *line, int line_number);
// Nothing can be read back: always 0, a clean end.
int Read_PNG_Line(File_Handle *handle, Colour *line, int *line_number);
// Rows not rendered (a render stopped early) are written black first, so
// that the file is always a whole PNG picture.
void Close_PNG_File(File_Handle *handle);

#endif
