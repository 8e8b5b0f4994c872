// The output file's handle: its record with the table of operations of a
// format, the open modes, the handle of this run, and what the writers of
// the formats share.
#ifndef TRACE_PICTURES_OUTPUT_FILE_H
#define TRACE_PICTURES_OUTPUT_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>

#include "scene/frame.h"

// Output file open modes.
constexpr int READ_MODE = 0;
constexpr int WRITE_MODE = 1;
constexpr int APPEND_MODE = 2;

struct File_Handle {
    char *Filename;
    int16_t Mode;
    int16_t Width;
    int16_t Height;
    int16_t Buffer_Size;
    char *Buffer;
    FILE *File;
    const char *(*Default_File_Name)();
    int (*Open_File)(File_Handle *handle, char *name, int *width, int *height, int buffer_size,
                     int mode);
    void (*Write_Line)(File_Handle *handle, Colour *line, int line_number);
    int (*Read_Line)(File_Handle *handle, Colour *line, int *line_number);
    void (*Read_Image)(::Image *image, char *name);
    void (*Close_File)(File_Handle *handle);
    // 1 while a file is open through the handle (set by Open_File, cleared
    // by Close_File), so that close_all knows whether there is one to close.
    int16_t File_Open;
};

// The output file of this run; null without file output.
extern File_Handle *Output_File_Handle;

// Closes the output file when one is open through Output_File_Handle.
void Close_Output_File();

// A zeroed handle record of the given size from the arena; null, with
// "Cannot allocate memory for output file handle", when it cannot be had.
void *Allocate_File_Handle(size_t size);

// A new handle of type Handle (File_Handle or a record built on it) with
// the operations of its format; null as Allocate_File_Handle.
template <typename Handle = File_Handle>
File_Handle *Make_File_Handle(decltype(File_Handle::Default_File_Name) default_name,
                              decltype(File_Handle::Open_File) open,
                              decltype(File_Handle::Write_Line) write,
                              decltype(File_Handle::Read_Line) read,
                              decltype(File_Handle::Read_Image) read_image,
                              decltype(File_Handle::Close_File) close) {
    void *memory = Allocate_File_Handle(sizeof(Handle));
    if (memory == nullptr) return nullptr;
    Handle *handle = new (memory) Handle();
    handle->Default_File_Name = default_name;
    handle->Open_File = open;
    handle->Write_Line = write;
    handle->Read_Line = read;
    handle->Read_Image = read_image;
    handle->Close_File = close;
    return handle;
}

// "rb", "wb" or "ab" for the open modes; null for any other mode.
const char *Output_Stream_Mode(int mode);

// Opens path with a stream buffer of buffer_size bytes of its own when that
// is not 0 (stored in *buffer). Null when either cannot be had. An output
// that is not a regular file (a pipe, a terminal, a device) breaks no more
// with a signal: a reader that has gone is a failed write.
FILE *Open_Output_Stream(const char *path, const char *stream_mode, int buffer_size,
                         char **buffer);

// The check of an output file that is written later: an existing file at
// path must be one that opening for writing would take, as a render opens
// its output. It is opened for appending, which changes nothing, and
// closed. False, with the failure given by Last_Output_Open_Failure, when
// it cannot be opened.
bool Check_Output_Writable(const char *path);

// The path and the system's error of the last Open_Output_Stream that could
// not open its file; error 0 when the last one opened it.
struct Output_Open_Failure {
    const char *path;
    int error;
};
Output_Open_Failure Last_Output_Open_Failure();

// Opens the output file of this run (Output_File_Name, the picture size of
// Frame, File_Buffer_Size) in the given mode. When it cannot be opened the
// program ends with "Error opening output file", followed by a line naming
// the file and the system's reason when the system refused it; close_all
// runs first when close is set.
void Open_Output_File(int mode, bool close);

// Ends the program with "Error writing output file" for a header that did
// not reach the file, which is given up first.
[[noreturn]] void Output_Header_Failed(FILE *file, char *buffer, const char *name);

// Commits a line of a one-stream handle (Targa, dump): ends the program with
// its message when the line cannot be written or the file reopened.
void Commit_Line(File_Handle *handle);

// Ends the program with "Error writing output file": the file is given up
// first, so that closing everything on the way out does not report it twice.
[[noreturn]] void Output_Write_Failed(File_Handle *handle);

enum Commit_Result { COMMITTED, WRITE_FAILED, REOPEN_FAILED };

// Puts a finished line on the disk: flushes and closes the stream, then
// reopens the file for appending into *file (null when that fails). A file
// that is not a regular one cannot be closed and opened again (a pipe's
// reader would see its end): it stays open and is only flushed.
Commit_Result Commit_Output_Stream(FILE **file, const char *path);

#endif
