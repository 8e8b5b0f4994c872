// Fuzz target of the line readers that continuing a render uses: the input
// becomes an output file of one of the three formats, which is opened
// through its handle in READ_MODE and read line by line to its end, as the
// start-up and the continuation do; then the start-up's checks before a
// file is continued, which must leave it as it was. A refused file is an
// expected outcome.
//
// Input: byte 0 chooses the format (mod 3: Targa, dump, raw) and bit 2 a
// buffer of the handle's own; the rest is the file. For the raw format,
// which has no header, bytes 1-2 give the width (as the options would) and
// bytes 3-4 and 5-6 where the red file ends and the green file begins.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/fatal.h"
#include "core/settings.h"
#include "pictures/dump.h"
#include "pictures/raw.h"
#include "pictures/targa.h"
#include "render/continuing.h"
#include "scene/frame.h"
#include "test_directory.h"

namespace {

std::string Base;
File_Handle *Handles[3];
char Name[FILE_NAME_SIZE];

constexpr int MAX_SCREEN_SIZE = 32767;  // what the start-up accepts

void write_file(const std::string &path, const uint8_t *data, size_t size) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

std::string read_file(const std::string &path) {
    std::string bytes;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

size_t word(const uint8_t *data, size_t size, size_t at) {
    if (at + 1 >= size) return 0;
    return data[at] | (static_cast<size_t>(data[at + 1]) << 8);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    Base = Test_Directory() + "/out";
    if (Base.size() + 4 >= sizeof Name) std::abort();
    // The Targa reader names a file it refuses on the standard error stream;
    // only the stream is replaced, not the descriptor the sanitizers use.
    FILE *quiet = std::fopen("/dev/null", "w");
    if (quiet == nullptr) std::abort();
    stderr = quiet;
    Handles[0] = Get_Targa_File_Handle();
    Handles[1] = Get_Dump_File_Handle();
    Handles[2] = Get_Raw_File_Handle();
    for (File_Handle *handle : Handles)
        if (handle == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    int format = data[0] % 3;
    int buffer_size = (data[0] & 4) ? 512 : 0;
    File_Handle *handle = Handles[format];
    int width = 0, height = 0;

    if (format == 2) {
        const size_t header = 7;
        if (size < header) return 0;
        width = static_cast<int>(1 + word(data, size, 1) % 64);
        height = 1;
        const uint8_t *body = data + header;
        size_t length = size - header;
        size_t red_end = word(data, size, 3) % (length + 1);
        size_t green_end = red_end + word(data, size, 5) % (length - red_end + 1);
        std::snprintf(Name, sizeof Name, "%s", Base.c_str());
        write_file(Base + ".r8", body, red_end);
        write_file(Base + ".g8", body + red_end, green_end - red_end);
        write_file(Base + ".b8", body + green_end, length - green_end);
    } else {
        std::snprintf(Name, sizeof Name, "%s%s", Base.c_str(), format == 0 ? ".tga" : ".dis");
        write_file(Name, data + 1, size - 1);
    }

    Defer_Fatal_Errors = true;
    try {
        if (handle->Open_File(handle, Name, &width, &height, buffer_size, READ_MODE) != 1)
            return 0;
        // The start-up refuses a header it cannot render, before any line
        // is read.
        if (width >= 1 && height >= 1 && width <= MAX_SCREEN_SIZE && height <= MAX_SCREEN_SIZE) {
            // A line of the picture as the renderer holds it: width + 1 colours.
            std::unique_ptr<Colour[]> line(new Colour[static_cast<size_t>(width) + 1]());
            int line_number = 0, first_line = 0, result;
            while ((result = handle->Read_Line(handle, line.get(), &line_number)) == 1)
                first_line = line_number + 1;
            if (result != 0 && result != -1) std::abort();
            volatile int keep = first_line;
            (void)keep;
        }
        handle->Close_File(handle);
    } catch (const Render_Failure &) {
        if (handle->File_Open) handle->Close_File(handle);
    }

    // The checks of the start-up before a file is continued: they open and
    // read it, and write nothing, whether they accept it or refuse it.
    std::string before[3];
    std::string paths[3];
    int count = Output_File_Paths(handle, Name, paths);
    for (int i = 0; i < count; i++) before[i] = read_file(paths[i]);
    Output_File_Handle = handle;
    std::snprintf(Output_File_Name, sizeof Output_File_Name, "%s", Name);
    Frame.Screen_Width = format == 2 ? width : 100;
    Frame.Screen_Height = format == 2 ? 1 + data[0] / 8 % 8 : 100;
    First_Line = 0;
    Last_Line = -1;
    Last_Line_Given = false;
    File_Buffer_Size = static_cast<int16_t>(buffer_size);
    try {
        Open_Continued_File();
        handle->Close_File(handle);
    } catch (const Render_Failure &) {
        if (handle->File_Open) handle->Close_File(handle);
    }
    Output_File_Handle = nullptr;
    for (int i = 0; i < count; i++)
        if (read_file(paths[i]) != before[i]) std::abort();
    return 0;
}
