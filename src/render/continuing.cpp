// Reading back the lines of an interrupted render, so that only the missing
// ones are rendered and appended.
#include "render/continuing.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/fatal.h"
#include "core/settings.h"
#include "pictures/raw.h"
#include "render/picture_lines.h"

namespace {

// The output file is one stream for most formats and three for the raw one.
int output_streams(File_Handle *handle, FILE **files, std::string *names) {
    if (handle->Read_Line == Read_Raw_Line) {
        Raw_File_Handle *raw = static_cast<Raw_File_Handle *>(handle);
        static const char *const extensions[3] = {".r8", ".g8", ".b8"};
        files[0] = raw->Red_File;
        files[1] = raw->Green_File;
        files[2] = raw->Blue_File;
        if (names != nullptr)
            for (int i = 0; i < 3; i++) names[i] = std::string(handle->Filename) + extensions[i];
        return 3;
    }
    files[0] = handle->File;
    if (names != nullptr) names[0] = handle->Filename;
    return 1;
}

void reopen_for_appending(File_Handle *handle) {
    if (handle->Open_File(handle, Output_File_Name, &Frame.Screen_Width, &Frame.Screen_Height,
                          File_Buffer_Size, APPEND_MODE) != 1)
        Fatal(true, false, 1, "Error opening output file\n");
}

}  // namespace

void Read_Rendered_Part() {
    File_Handle *handle = Output_File_Handle;
    int line_number = 0;
    int last_complete = 0;  // the number of the last whole line read
    int lines_read = 0;
    int result;
    FILE *files[3];
    long complete[3] = {-1, -1, -1};  // where each stream's last whole line ends

    for (;;) {
        int count = output_streams(handle, files, nullptr);
        for (int i = 0; i < count; i++)
            complete[i] = files[i] != nullptr ? std::ftell(files[i]) : -1;
        result = handle->Read_Line(handle, Previous_Line, &line_number);
        if (result != 1) break;
        last_complete = line_number;
        lines_read++;
        if (Options & OPTION_DISPLAY)
            for (int x = 0; x < Frame.Screen_Width; x++)
                Show_Pixel(x, line_number, &Previous_Line[x]);
    }

    // A reader that stops inside a line may already have taken its number.
    if (lines_read > 0) First_Line = last_complete + 1;

    if (result == 0) {
        handle->Close_File(handle);
        reopen_for_appending(handle);
        return;
    }

    // The file ends inside a line: cut it back to the end of its last whole
    // line, so that the lines appended now follow on from it.
    std::fprintf(stderr, "Error reading aborted data file\n");
    std::string names[3];
    int count = output_streams(handle, files, names);
    handle->Close_File(handle);
    for (int i = 0; i < count; i++) {
        std::error_code error;
        if (complete[i] >= 0)
            std::filesystem::resize_file(names[i], static_cast<std::uintmax_t>(complete[i]),
                                         error);
        if (complete[i] < 0 || error)
            Fatal(true, true, 1, "Cannot repair output file %s\n", names[i].c_str());
    }
    reopen_for_appending(handle);
}
