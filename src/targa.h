// The uncompressed 24-bit Targa writer and reader behind the output handle.
#ifndef TRACE_TARGA_H
#define TRACE_TARGA_H

#include "frame.h"

File_Handle *Get_Targa_File_Handle();
const char *Default_Targa_File_Name();
int Open_Targa_File(File_Handle *handle, char *name, int *width, int *height, int buffer_size,
                    int mode);
void Write_Targa_Line(File_Handle *handle, Colour *line, int line_number);
int Read_Targa_Line(File_Handle *handle, Colour *line, int *line_number);
void Close_Targa_File(File_Handle *handle);

// Shared by the writers behind the output handle.

// A zeroed handle record of the given size from the arena; null, with
// "Cannot allocate memory for output file handle", when it cannot be had.
void *Allocate_File_Handle(size_t size);

// "rb", "wb" or "ab" for the open modes; null for any other mode.
const char *Output_Stream_Mode(int mode);

// Opens path with a stream buffer of buffer_size bytes of its own when that
// is not 0 (stored in *buffer). Null when either cannot be had.
FILE *Open_Output_Stream(const char *path, const char *stream_mode, int buffer_size,
                         char **buffer);

// Commits a line of a one-stream handle (Targa, dump): ends the program with
// its message when the line cannot be written or the file reopened.
void Commit_Line(File_Handle *handle);

// Ends the program with "Error writing output file": the file is given up
// first, so that closing everything on the way out does not report it twice.
[[noreturn]] void Output_Write_Failed(File_Handle *handle);

enum Commit_Result { COMMITTED, WRITE_FAILED, REOPEN_FAILED };

// Puts a finished line on the disk: flushes and closes the stream, then
// reopens the file for appending into *file (null when that fails).
Commit_Result Commit_Output_Stream(FILE **file, const char *path);

#endif
