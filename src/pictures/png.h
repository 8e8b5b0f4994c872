// The PNG writer behind the output handle: 8 bits per channel, RGB. The
// finished lines are kept in a Targa file beside the picture, NAME.part,
// which +c continues as it continues a Targa file; once every line is
// there the PNG is written under a temporary name, put on the disk and
// renamed to NAME, and NAME.part is removed. NAME thus holds a whole
// picture or what it held before. An output that is not a regular file (a
// pipe, a device) cannot be renamed over: it gets the rows as they are
// finished, and such a render cannot be continued.
//
// A PNG of some of the lines of a picture (+s, +e) says which in a text
// chunk, PNG_BAND_KEYWORD: "lines FIRST to LAST of HEIGHT".
#ifndef TRACE_PICTURES_PNG_H
#define TRACE_PICTURES_PNG_H

#include <cstdio>
#include <string>
#include <vector>

#include "pictures/output_file.h"

struct PNG_Writer;

struct PNG_File_Handle : File_Handle {
    PNG_Writer *Writer;
    int Rows;          // rows of the picture: the lines from First_Line to Last_Line - 1
    int Rows_Written;  // rows given to the writer when writing straight to the output
    File_Handle *Lines;  // the Targa handle of NAME.part; null when writing straight
    char *Lines_Name;    // NAME.part
    int Band_First;      // the picture's first row is this line
};

extern const char *const PNG_BAND_KEYWORD;

File_Handle *Get_PNG_File_Handle();
const char *Default_PNG_File_Name();
// WRITE_MODE starts NAME.part (or, for an output that is not a regular
// file, the PNG itself); READ_MODE and APPEND_MODE open NAME.part.
int Open_PNG_File(File_Handle *handle, char *name, int *width, int *height, int buffer_size,
                  int mode);
void Write_PNG_Line(File_Handle *handle, Colour *line, int line_number);
// Reads NAME.part as Targa lines, numbered from the line its render began at.
int Read_PNG_Line(File_Handle *handle, Colour *line, int *line_number);
// Writes the PNG once NAME.part holds every row; a render stopped before
// leaves NAME.part for +c. Written straight, the rows not rendered are
// black, so that the output is still a whole picture.
void Close_PNG_File(File_Handle *handle);

// The file beside name that holds the finished lines of a PNG render.
std::string PNG_Lines_File_Name(const std::string &name);
// True when there is no NAME.part and name holds a PNG picture: a render
// that was finished, with nothing left to continue.
bool PNG_Render_Finished(const std::string &name);
// The handle that reads and writes NAME.part, or null when the PNG is
// written straight to its output.
File_Handle *PNG_Lines_Handle(File_Handle *handle);
// True when handle is a PNG handle.
bool Is_PNG_Handle(const File_Handle *handle);

// Writes a whole PNG picture of rows rows to out, each asked of row (the
// RGB bytes of row y, false when it cannot be had); with the band chunk
// when the rows from first_line are not all height lines of the picture.
bool Write_PNG_Picture(FILE *out, int width, int rows, int first_line, int height,
                       bool (*row)(void *context, int y, unsigned char *rgb), void *context);

// A PNG picture as this program writes them, read back.
struct PNG_Picture {
    int width = 0;
    int rows = 0;        // rows in the file
    int first_line = 0;  // the picture line of its first row
    int height = 0;      // lines of the whole picture (rows, without a band chunk)
    std::vector<unsigned char> rgb;  // rows * width * 3 bytes, when asked for
};

// A PNG picture being read row by row, so that a band of any size is
// never held whole. Open_PNG_Reader reads and checks the header as
// Read_PNG_Picture does (null, with the reason, when it refuses it);
// Read_PNG_Row reads the next row, and after the last the end of the file.
struct PNG_Reader;
PNG_Reader *Open_PNG_Reader(FILE *file, PNG_Picture *picture, std::string *problem);
bool Read_PNG_Row(PNG_Reader *reader, unsigned char *rgb);
void Close_PNG_Reader(PNG_Reader *reader);

// Reads the PNG picture of file: 8-bit RGB, not interlaced, with a band
// chunk that agrees with its size when it has one. With pixels, every row
// is decoded into picture->rgb. False, with the reason in *problem (a
// phrase such as "is not a PNG picture"), for anything else.
bool Read_PNG_Picture(FILE *file, bool pixels, PNG_Picture *picture, std::string *problem);

#endif
