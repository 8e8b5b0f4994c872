#include "pictures/output_file.h"

#include <new>

#include "core/fatal.h"

File_Handle *Output_File_Handle;

void Close_Output_File() {
    if (Output_File_Handle != nullptr && Output_File_Handle->File_Open)
        Output_File_Handle->Close_File(Output_File_Handle);
}

// The file is given up before the message, so that closing everything on
// the way out does not report it a second time.
void Output_Write_Failed(File_Handle *handle) {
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

FILE *Open_Output_Stream(const char *path, const char *stream_mode, int buffer_size,
                         char **buffer) {
    *buffer = nullptr;
    FILE *file = std::fopen(path, stream_mode);
    if (file == nullptr || buffer_size == 0) return file;
    char *own = new (std::nothrow) char[static_cast<size_t>(buffer_size)];
    if (own == nullptr || std::setvbuf(file, own, _IOFBF, static_cast<size_t>(buffer_size)) != 0) {
        std::fclose(file);
        delete[] own;
        return nullptr;
    }
    *buffer = own;
    return file;
}

Commit_Result Commit_Output_Stream(FILE **file, const char *path) {
    if (std::fflush(*file) != 0) return WRITE_FAILED;
    FILE *closing = *file;
    *file = nullptr;
    if (std::fclose(closing) != 0) return WRITE_FAILED;
    *file = std::fopen(path, "ab");
    return *file != nullptr ? COMMITTED : REOPEN_FAILED;
}
