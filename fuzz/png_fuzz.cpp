// Fuzz target of what is read of PNG renders: the lines file beside a PNG
// (NAME.part) as +c reads it back and the picture is finished from it, and
// a PNG band as trace --join reads and joins it. A refusal is an expected
// outcome; a PNG that is written must read back whole, and a refused
// file leaves nothing new beside it.
//
// Input: bit 0 of byte 0 chooses a lines file (1) or a PNG band (0); for a
// band, bit 1 puts the PNG signature first, so that the fuzzer starts
// inside the chunks. The rest is the file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/settings.h"
#include "pictures/bands.h"
#include "pictures/png.h"
#include "scene/frame.h"
#include "test_directory.h"

namespace {

std::string Dir;
char Name[FILE_NAME_SIZE];
File_Handle *Handle;

constexpr int MAX_SCREEN_SIZE = 32767;  // what the start-up accepts
const unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void write_file(const std::string &path, const uint8_t *data, size_t size, bool signature) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (signature && std::fwrite(SIGNATURE, 1, 8, file) != 8) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The PNG at path read back whole, row by row: its rows, or -1.
int rows_of(const std::string &path) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return -1;
    PNG_Picture picture;
    std::string problem;
    PNG_Reader *reader = Open_PNG_Reader(file, &picture, &problem);
    int rows = reader != nullptr ? 0 : -1;
    std::vector<unsigned char> row(reader != nullptr ? 3 * static_cast<size_t>(picture.width) : 0);
    while (rows >= 0 && rows < picture.rows)
        rows = Read_PNG_Row(reader, row.data()) ? rows + 1 : -1;
    Close_PNG_Reader(reader);
    std::fclose(file);
    return rows;
}

void lines_file(const uint8_t *data, size_t size) {
    const std::string part = std::string(Name) + ".part";
    write_file(part, data, size, false);
    int width = 0, height = 0;
    Defer_Fatal_Errors = true;
    try {
        if (Handle->Open_File(Handle, Name, &width, &height, 0, READ_MODE) != 1) return;
        if (width < 1 || height < 1 || width > MAX_SCREEN_SIZE || height > MAX_SCREEN_SIZE) {
            Handle->Close_File(Handle);
            return;
        }
        // A line of the picture as the renderer holds it: width + 1 colours.
        std::unique_ptr<Colour[]> line(new Colour[static_cast<size_t>(width) + 1]());
        int number = -1, next = -1, result;
        while ((result = Handle->Read_Line(Handle, line.get(), &number)) == 1) next = number + 1;
        if (result != 0 && result != -1) std::abort();
        Handle->Close_File(Handle);
        if (exists(Name)) std::abort();  // reading makes no picture
        // +c refuses lines beyond the height before it reads them back.
        if (result != 0 || next < 1 || next > height) return;

        // Nothing left to render: appending nothing finishes the picture.
        First_Line = next;
        Last_Line = next;
        if (Handle->Open_File(Handle, Name, &width, &height, 0, APPEND_MODE) != 1) std::abort();
        Handle->Close_File(Handle);
        const int first = static_cast<PNG_File_Handle *>(Handle)->Band_First;
        if (rows_of(Name) != next - first || exists(part)) std::abort();
    } catch (const Render_Failure &) {
        if (Handle->File_Open) Handle->Close_File(Handle);
    }
}

void band(const uint8_t *data, size_t size, bool signature) {
    const std::string name = Dir + "/band.png", output = Dir + "/joined.png";
    write_file(name, data, size, signature);
    std::vector<Band_Part> parts(1);
    std::string problem;
    // The other formats have a target of their own.
    if (!Read_Band_Part(name, &parts[0], &problem) || parts[0].format != Band_Format::PNG) return;
    // One band joins only when it is a whole picture.
    Join_Plan plan;
    if (!Plan_Join(parts, &plan, &problem)) return;
    if (Write_Joined_Picture(parts, plan, output, &problem)) {
        if (rows_of(output) != plan.height) std::abort();
        unlink(output.c_str());
    } else if (exists(output)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    Dir = Test_Directory();
    std::snprintf(Name, sizeof Name, "%s/out.png", Dir.c_str());
    // Refused files are named on the standard error stream; only the
    // stream is replaced, not the descriptor the sanitizers use.
    FILE *quiet = std::fopen("/dev/null", "w");
    if (quiet == nullptr) std::abort();
    stderr = quiet;
    Handle = Get_PNG_File_Handle();
    if (Handle == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    if (data[0] & 1)
        lines_file(data + 1, size - 1);
    else
        band(data + 1, size - 1, (data[0] & 2) != 0);
    unlink(Name);
    unlink((std::string(Name) + ".part").c_str());
    return 0;
}
