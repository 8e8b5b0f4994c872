// The raw format: three files of plain bytes, name.r8, name.g8 and name.b8,
// one per colour channel, a row of Width bytes per line, with no header.
#include "pictures/raw.h"

#include <cstdio>

#include "core/colour.h"
#include "core/fatal.h"
#include "core/settings.h"

namespace {

const char *const EXTENSIONS[3] = {".r8", ".g8", ".b8"};

// name + extension into path; false when it does not fit.
bool channel_file_name(char *path, size_t size, const char *name, int channel) {
    int length = std::snprintf(path, size, "%s%s", name, EXTENSIONS[channel]);
    return length >= 0 && static_cast<size_t>(length) < size;
}

constexpr size_t PATH_SIZE = FILE_NAME_SIZE + 8;

struct Channel_Files {
    FILE **file[3];
};

Channel_Files channel_files(Raw_File_Handle *raw) {
    return Channel_Files{{&raw->Red_File, &raw->Green_File, &raw->Blue_File}};
}

}  // namespace

File_Handle *Get_Raw_File_Handle() {
    return Make_File_Handle<Raw_File_Handle>(Default_Raw_File_Name, Open_Raw_File, Write_Raw_Line,
                                             Read_Raw_Line, nullptr, Close_Raw_File);
}

const char *Default_Raw_File_Name() { return "data"; }

int Open_Raw_File(File_Handle *handle, char *name, int *width, int *height, int buffer_size,
                  int mode) {
    Raw_File_Handle *raw = static_cast<Raw_File_Handle *>(handle);
    raw->Filename = name;
    raw->Mode = static_cast<int16_t>(mode);
    raw->Line_Count = 0;

    const char *stream_mode = Output_Stream_Mode(mode);
    if (stream_mode == nullptr) return 1;

    FILE *files[3] = {nullptr, nullptr, nullptr};
    char *buffers[3] = {nullptr, nullptr, nullptr};
    bool ok = true;
    for (int i = 0; i < 3 && ok; i++) {
        char path[PATH_SIZE];
        if (!channel_file_name(path, sizeof path, name, i) ||
            (files[i] = Open_Output_Stream(path, stream_mode, buffer_size, &buffers[i])) ==
                nullptr)
            ok = false;
    }
    if (!ok) {
        for (int i = 0; i < 3; i++) {
            if (files[i] != nullptr) std::fclose(files[i]);
            delete[] buffers[i];
        }
        return 0;
    }

    raw->Red_File = files[0];
    raw->Green_File = files[1];
    raw->Blue_File = files[2];
    raw->Red_Buffer = buffers[0];
    raw->Green_Buffer = buffers[1];
    raw->Blue_Buffer = buffers[2];
    raw->Width = static_cast<int16_t>(*width);
    raw->Height = static_cast<int16_t>(*height);
    raw->Buffer_Size = static_cast<int16_t>(buffer_size);
    raw->File_Open = 1;
    return 1;
}

// The three files are given up before the message, so that closing
// everything on the way out does not report it a second time.
[[noreturn]] static void write_failed(Raw_File_Handle *raw, const char *path) {
    Channel_Files files = channel_files(raw);
    for (int i = 0; i < 3; i++) {
        if (*files.file[i] != nullptr) std::fclose(*files.file[i]);
        *files.file[i] = nullptr;
    }
    raw->File_Open = 0;
    Fatal(true, true, 1, "Error writing output file %s\n", path);
}

void Write_Raw_Line(File_Handle *handle, Colour *line, int) {
    Raw_File_Handle *raw = static_cast<Raw_File_Handle *>(handle);
    Channel_Files files = channel_files(raw);
    int width = raw->Width;
    char paths[3][PATH_SIZE];
    for (int i = 0; i < 3; i++) channel_file_name(paths[i], PATH_SIZE, raw->Filename, i);
    for (int i = 0; i < 3; i++) {
        FILE *file = *files.file[i];
        for (int x = 0; x < width; x++) {
            double channel = i == 0 ? line[x].Red : i == 1 ? line[x].Green : line[x].Blue;
            // One thread writes the files: no lock for every byte (with
            // render threads running, putc would take one).
            putc_unlocked(Colour_Byte(channel), file);
        }
        if (std::ferror(file)) write_failed(raw, paths[i]);
    }
    if (raw->Buffer_Size == 0) {
        // Each finished line goes to the disk at once.
        for (int i = 0; i < 3; i++) {
            Commit_Result result = Commit_Output_Stream(files.file[i], paths[i]);
            if (result == WRITE_FAILED) write_failed(raw, paths[i]);
            if (result == REOPEN_FAILED) {
                for (int j = 0; j < 3; j++) {
                    if (*files.file[j] != nullptr) std::fclose(*files.file[j]);
                    *files.file[j] = nullptr;
                }
                raw->File_Open = 0;
                Fatal(true, true, 1, "Error reopening output file %s\n", paths[i]);
            }
        }
    }
}

int Read_Raw_Line(File_Handle *handle, Colour *line, int *line_number) {
    Raw_File_Handle *raw = static_cast<Raw_File_Handle *>(handle);
    int width = raw->Width;
    if (width <= 0) return 0;  // a line of no bytes: nothing to read, ever
    for (int x = 0; x < width; x++) {
        int c = std::getc(raw->Red_File);
        if (c == EOF) return x == 0 ? 0 : -1;
        line[x].Red = c / 255.0;
    }
    for (int x = 0; x < width; x++) {
        int c = std::getc(raw->Green_File);
        if (c == EOF) return -1;
        line[x].Green = c / 255.0;
    }
    for (int x = 0; x < width; x++) {
        int c = std::getc(raw->Blue_File);
        if (c == EOF) return -1;
        line[x].Blue = c / 255.0;
    }
    // Raw files hold no line numbers: their lines follow one another from
    // the first line of the render, which a continued render is given again.
    *line_number = First_Line + raw->Line_Count;
    raw->Line_Count = static_cast<int16_t>(raw->Line_Count + 1);
    return 1;
}

void Close_Raw_File(File_Handle *handle) {
    Raw_File_Handle *raw = static_cast<Raw_File_Handle *>(handle);
    Channel_Files files = channel_files(raw);
    int failed = -1;
    for (int i = 0; i < 3; i++) {
        if (*files.file[i] != nullptr && std::fclose(*files.file[i]) != 0 && failed < 0) failed = i;
        *files.file[i] = nullptr;
    }
    delete[] raw->Red_Buffer;
    delete[] raw->Green_Buffer;
    delete[] raw->Blue_Buffer;
    raw->Red_Buffer = raw->Green_Buffer = raw->Blue_Buffer = nullptr;
    raw->File_Open = 0;
    // Buffered files receive their last lines only now.
    if (failed >= 0 && raw->Mode != READ_MODE) {
        char path[PATH_SIZE];
        channel_file_name(path, sizeof path, raw->Filename, failed);
        Fatal(true, false, 1, "Error writing output file %s\n", path);
    }
}

int Output_File_Paths(const File_Handle *handle, const char *name, std::string paths[3]) {
    if (handle->Open_File != Open_Raw_File) {
        paths[0] = name;
        return 1;
    }
    for (int i = 0; i < 3; i++) paths[i] = std::string(name) + EXTENSIONS[i];
    return 3;
}
