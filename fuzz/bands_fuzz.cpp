// Fuzz target of the band reader and the join: the input becomes one to
// four band files, which are read, checked and joined as trace --join does.
// A refusal is an expected outcome; a join that is accepted must write a
// file of exactly the picture's size, and a refused one nothing at all.
//
// Input: byte 0 gives the number of parts (1 + bits 0-1) and, in bit 2, raw
// bands; for raw bands bytes 1-2 and 3-4 give the width and the height (as
// +w and +h would). The rest is cut into the parts at equal lengths (a raw
// part into its three channel files).
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pictures/bands.h"
#include "test_directory.h"

namespace {

std::string Dir;

void write_file(const std::string &path, const uint8_t *data, size_t size) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

long file_size(const std::string &path) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return -1;
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fclose(file);
    return size;
}

// Removes every file of the directory; returns how many names were there.
int empty_dir() {
    int count = 0;
    DIR *dir = opendir(Dir.c_str());
    if (dir == nullptr) std::abort();
    while (dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        unlink((Dir + "/" + name).c_str());
        count++;
    }
    closedir(dir);
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    Dir = Test_Directory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const int count = 1 + (data[0] & 3);
    const bool raw = (data[0] & 4) != 0;
    size_t at = 1;
    int width = 0, height = 0;
    if (raw) {
        if (size < 5) return 0;
        width = 1 + ((data[1] | (data[2] << 8)) % 64);
        height = 1 + ((data[3] | (data[4] << 8)) % 64);
        at = 5;
    }
    const size_t rest = size - at;

    std::vector<Band_Part> parts;
    std::string problem;
    bool read = true;
    int written = 0;
    for (int k = 0; k < count && read; k++) {
        const uint8_t *piece = data + at + rest * k / count;
        size_t length = rest * (k + 1) / count - rest * k / count;
        std::string name = Dir + "/part" + std::to_string(k);
        Band_Part part;
        if (raw) {
            const char *extensions[3] = {".r8", ".g8", ".b8"};
            for (int c = 0; c < 3; c++)
                write_file(name + extensions[c], piece + length * c / 3,
                           length * (c + 1) / 3 - length * c / 3);
            written += 3;
            read = Read_Raw_Band_Part(name, width, height, &part, &problem);
        } else {
            write_file(name, piece, length);
            written++;
            read = Read_Band_Part(name, &part, &problem);
        }
        if (read) parts.push_back(part);
    }

    if (read) {
        Join_Plan plan;
        if (Plan_Join(parts, &plan, &problem)) {
            std::string output = Dir + "/joined";
            if (Write_Joined_Picture(parts, plan, output, &problem)) {
                long line = plan.format == Band_Format::TARGA  ? 3L * plan.width
                            : plan.format == Band_Format::DUMP ? 2L + 3L * plan.width
                                                               : plan.width;
                long header = plan.format == Band_Format::TARGA  ? 18
                              : plan.format == Band_Format::DUMP ? 4
                                                                 : 0;
                long expected = header + line * plan.height;
                if (raw) {
                    for (const char *e : {".r8", ".g8", ".b8"})
                        if (file_size(output + e) != expected) std::abort();
                } else if (file_size(output) != expected) {
                    std::abort();
                }
                empty_dir();
                return 0;
            }
        }
    }
    // Refused: only the parts are there, no output and no temporary file.
    if (empty_dir() != written) std::abort();
    return 0;
}
