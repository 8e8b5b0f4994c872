// Three raw 8-bit files, one per colour channel, behind the output handle.
#ifndef TRACE_RAW_H
#define TRACE_RAW_H

#include <string>

#include "pictures/output_file.h"

struct Raw_File_Handle : File_Handle {
    FILE *Red_File;
    FILE *Green_File;
    FILE *Blue_File;
    char *Red_Buffer, *Green_Buffer, *Blue_Buffer;
    int16_t Line_Count;
};

File_Handle *Get_Raw_File_Handle();
const char *Default_Raw_File_Name();
int Open_Raw_File(File_Handle *handle, char *name, int *width, int *height, int buffer_size,
                  int mode);
void Write_Raw_Line(File_Handle *handle, Colour *line, int line_number);
int Read_Raw_Line(File_Handle *handle, Colour *line, int *line_number);
void Close_Raw_File(File_Handle *handle);

// The files behind an output handle of the given name: name.r8, name.g8 and
// name.b8 for the raw format, the name itself for the others. Returns how
// many.
int Output_File_Paths(const File_Handle *handle, const char *name, std::string paths[3]);

#endif
