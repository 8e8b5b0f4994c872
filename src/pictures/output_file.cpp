/*
 * Opens, commits and closes the picture output, and turns each failure into a fatal message. A
 * format's handle supplies the Open_File and Close_File calls; the stream functions here do the
 * stdio work beneath them. A failed open leaves its path and errno in shared state, which
 * Open_Output_File reads back for its message. Committing a line may replace the stream, so the
 * handle's File has to be read afresh afterwards.
 */
#include "pictures/output_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <string>

#include "core/fatal.h"
#include "core/settings.h"

File_Handle *Output_File_Handle;

void Close_Output_File() {
    if (Output_File_Handle != nullptr && Output_File_Handle->File_Open)
        Output_File_Handle->Close_File(Output_File_Handle);
}

// The file is given up before the message, so that closing everything on
// the way out does not report it a second time.
void Output_Write_Failed(File_Handle *handle) {
    // File is already null when the commit failed in fclose, and closing that stream twice would
    // be undefined.
    if (handle->File != nullptr) std::fclose(handle->File);
    handle->File = nullptr;
    handle->File_Open = 0;
    Fatal(true, true, 1, "Error writing output file %s\n", handle->Filename);
}

void Commit_Line(File_Handle *handle) {
    switch (Commit_Output_Stream(&handle->File, handle->Filename)) {
    case COMMITTED:
        return;
    case WRITE_FAILED:
        Output_Write_Failed(handle);
    case REOPEN_FAILED:
        handle->File_Open = 0;
        Fatal(true, true, 1, "Error reopening output file %s\n", handle->Filename);
    }
}

void *Allocate_File_Handle(size_t size) {
    void *memory = Scene_Alloc(size);
    if (memory == nullptr) std::fprintf(stderr, "Cannot allocate memory for output file handle\n");
    return memory;
}

const char *Output_Stream_Mode(int mode) {
    switch (mode) {
    case READ_MODE:
        return "rb";
    case WRITE_MODE:
        return "wb";
    case APPEND_MODE:
        return "ab";
    default:
        return nullptr;
    }
}

namespace {

// Owns a copy of the path, so the pointer handed out by Last_Output_Open_Failure holds until the
// next failed open.
std::string Failed_Path;
int Failed_Error = 0;

bool regular_file(FILE *file) {
    struct stat st;
    return fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Output_Open_Failure Last_Output_Open_Failure() {
    return Output_Open_Failure{Failed_Path.c_str(), Failed_Error};
}

// On success the caller owns *buffer and must free it only after closing the stream, which still
// writes through it. A size of 0 keeps stdio's own buffer and leaves *buffer null.
FILE *Open_Output_Stream(const char *path, const char *stream_mode, int buffer_size,
                         char **buffer) {
    *buffer = nullptr;
    Failed_Error = 0;
    FILE *file = std::fopen(path, stream_mode);
    if (file == nullptr) {
        // Zero means "no reason recorded", so a failure without errno is stored as EIO.
        Failed_Error = errno != 0 ? errno : EIO;
        Failed_Path = path;
        return nullptr;
    }
    // With SIGPIPE ignored, a reader that goes away shows up as a failed write instead of killing
    // the process.
    if (!regular_file(file)) std::signal(SIGPIPE, SIG_IGN);
    if (buffer_size == 0) return file;
    char *own = new (std::nothrow) char[static_cast<size_t>(buffer_size)];
    if (own == nullptr || std::setvbuf(file, own, _IOFBF, static_cast<size_t>(buffer_size)) != 0) {
        std::fclose(file);
        delete[] own;
        return nullptr;
    }
    *buffer = own;
    return file;
}

// Append mode tests access without truncating an existing picture. A missing path or a pipe passes
// untested.
bool Check_Output_Writable(const char *path) {
    Failed_Error = 0;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return true;
    char *buffer;
    FILE *file = Open_Output_Stream(path, "ab", 0, &buffer);
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

// A regular file is closed and reopened, which also drops the buffer set at opening; a pipe is
// only flushed, since it could not be resumed.
Commit_Result Commit_Output_Stream(FILE **file, const char *path) {
    if (std::fflush(*file) != 0) return WRITE_FAILED;
    if (!regular_file(*file)) return COMMITTED;
    FILE *closing = *file;
    *file = nullptr;
    if (std::fclose(closing) != 0) return WRITE_FAILED;
    *file = std::fopen(path, "ab");
    return *file != nullptr ? COMMITTED : REOPEN_FAILED;
}

void Open_Output_File(int mode, bool close) {
    Failed_Error = 0;  // a writer may refuse before it opens a stream
    if (Output_File_Handle->Open_File(Output_File_Handle, Output_File_Name, &Frame.Screen_Width,
                                      &Frame.Screen_Height, File_Buffer_Size, mode) == 1)
        return;
    Output_Open_Failure failure = Last_Output_Open_Failure();
    if (failure.error != 0)
        Fatal(true, close, 1, "Error opening output file\n%s: %s\n", failure.path,
              std::strerror(failure.error));
    Fatal(true, close, 1, "Error opening output file\n");
}

void Output_Header_Failed(FILE *file, char *buffer, const char *name) {
    std::fclose(file);
    delete[] buffer;
    Fatal(true, true, 1, "Error writing output file %s\n", name);
}
