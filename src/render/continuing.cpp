// Reading back the lines of an interrupted render, so that only the missing
// ones are rendered and appended.
#include "render/continuing.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/fatal.h"
#include "core/settings.h"
#include "pictures/continuable_output.h"
#include "pictures/dump.h"
#include "pictures/png.h"
#include "pictures/raw.h"
#include "pictures/targa.h"
#include "render/picture_lines.h"
#include "render/render_loop.h"

namespace {

// The output file is one stream for most formats and three for the raw one.
int output_streams(File_Handle *handle, FILE **files, std::string *names) {
    if (names != nullptr) Output_File_Paths(handle, handle->Filename, names);
    if (File_Handle *lines = PNG_Lines_Handle(handle)) {
        if (names != nullptr) names[0] = lines->Filename;
        files[0] = lines->File;
        return 1;
    }
    if (handle->Read_Line == Read_Raw_Line) {
        Raw_File_Handle *raw = static_cast<Raw_File_Handle *>(handle);
        files[0] = raw->Red_File;
        files[1] = raw->Green_File;
        files[2] = raw->Blue_File;
        return 3;
    }
    files[0] = handle->File;
    return 1;
}

// The streams of a raw file are written red first: where the red one ends
// the others end too.
bool every_stream_ends(File_Handle *handle) {
    FILE *files[3];
    int count = output_streams(handle, files, nullptr);
    for (int i = 0; i < count; i++)
        if (files[i] == nullptr || std::getc(files[i]) != EOF) return false;
    return true;
}

// A dump cut inside its first line: what is there of the line's number must
// be the first line of this render, which a file of another kind would give
// only by chance.
bool starts_with_first_line(File_Handle *handle, long start) {
    if (handle->Open_File != Open_Dump_File) return true;  // a raw file has no numbers
    FILE *file = handle->File;
    if (start < 0 || std::fseek(file, start, SEEK_SET) != 0) return false;
    int low = std::getc(file), high = low == EOF ? EOF : std::getc(file);
    return (low == EOF || low == (First_Line & 0xff)) &&
           (high == EOF || high == ((First_Line >> 8) & 0xff));
}

// Reads the whole file as the render will, writing nothing: its lines must
// be numbered one after another inside the height.
bool holds_picture_lines(File_Handle *handle) {
    std::vector<Colour> line(static_cast<size_t>(Frame.Screen_Width) + 1);
    int height = Frame.Screen_Height;
    int number = 0, next = 0, whole = 0, result;
    FILE *files[3];
    output_streams(handle, files, nullptr);
    long start = files[0] != nullptr ? std::ftell(files[0]) : -1;
    while ((result = handle->Read_Line(handle, line.data(), &number)) == 1) {
        if (number < 0 || number >= height || (whole > 0 && number != next)) return false;
        next = number + 1;
        whole++;
    }
    if (result == 0) return every_stream_ends(handle);
    // Cut inside a line: after its last whole one, or inside its first (a
    // Targa file, and a PNG's lines file, has said what it is in its header).
    if (whole > 0) return next < height;
    return handle->Open_File == Open_Targa_File || PNG_Lines_Handle(handle) != nullptr ||
           starts_with_first_line(handle, start);
}

// The file ends inside a line: cut it back to the end of its last whole
// line, so that the lines appended now follow on from it.
void cut_broken_line(File_Handle *handle, const long complete[3]) {
    std::fprintf(stderr, "Error reading aborted data file\n");
    FILE *files[3];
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
    Open_Output_File(APPEND_MODE, false);
}

}  // namespace

void Open_Continued_File() {
    // Reading a pipe would wait for a writer, and it cannot be appended to
    // once read: only a regular file can be continued.
    std::string obstacle = Output_Not_Continuable(Output_File_Handle, Output_File_Name);
    if (!obstacle.empty())
        Fatal(true, true, 1, "Cannot continue %s: it is not a regular file\n", obstacle.c_str());
    // A PNG is written only once it is whole, and its lines file then goes.
    if (Is_PNG_Handle(Output_File_Handle) && PNG_Render_Finished(Output_File_Name))
        Fatal(true, true, 0, "Nothing left to render: %s is a whole picture (there is no %s)\n",
              Output_File_Name, PNG_Lines_File_Name(Output_File_Name).c_str());

    Open_Output_File(READ_MODE, true);
    // A continued render has its file's size; without option e it runs to
    // the file's last line.
    if (!Valid_Screen_Size(Frame.Screen_Width, Frame.Screen_Height))
        Fatal(true, true, 1, "Cannot continue %s: its header gives a picture of %d x %d pixels\n",
              Output_File_Name, Frame.Screen_Width, Frame.Screen_Height);
    if (!Last_Line_Given) Last_Line = Frame.Screen_Height;
    Fit_Line_Range();

    File_Handle *handle = Output_File_Handle;
    if (!holds_picture_lines(handle))
        Fatal(true, true, 1,
              "Cannot continue %s: it does not hold the lines of a picture of %d x %d pixels\n",
              Output_File_Name, Frame.Screen_Width, Frame.Screen_Height);
    handle->Close_File(handle);
    Open_Output_File(READ_MODE, true);
}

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
        Open_Output_File(APPEND_MODE, false);
    } else {
        cut_broken_line(handle, complete);
    }

    if (First_Line < Last_Line)
        std::fprintf(stderr, "Continuing from line %d\n", First_Line);
    else if (lines_read > 0)
        std::fprintf(stderr, "Nothing left to render: %s already holds the lines up to line %d\n",
                     Output_File_Name, last_complete);
}
