// What the picture fuzz targets share: each input is written to a file and
// read by one picture reader. A refused file ends in Render_Failure (fatal
// errors are deferred), an expected outcome; a picture that is read must
// hold only pixels its map can give. The pictures' memory is given back
// after each input.
#ifndef TRACE_FUZZ_PICTURE_FUZZ_H
#define TRACE_FUZZ_PICTURE_FUZZ_H

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/settings.h"
#include "pictures/picture_memory.h"
#include "scene/frame.h"
#include "test_directory.h"

namespace picture_fuzz {

inline std::vector<void *> &Blocks() {
    static std::vector<void *> blocks;
    return blocks;
}

inline void *Alloc(size_t size) {
    void *p = std::calloc(1, size == 0 ? 1 : size);
    if (p != nullptr) Blocks().push_back(p);
    return p;
}

inline void Release() {
    for (void *p : Blocks()) std::free(p);
    Blocks().clear();
}

inline std::string &Path() {
    static std::string path;
    return path;
}

inline void Initialize(const char *suffix) {
    Path() = Test_Directory() + "/picture" + suffix;
    Library_Path_Index = 0;
    Picture_Alloc = Alloc;
}

// Reads every pixel of a picture that was accepted, through its map. Rows
// the file did not give share one black row, which is read once.
inline void Check(const Image &image) {
    if (image.Columns <= 0 || image.Lines <= 0) std::abort();
    if (image.Image_Width != image.Columns || image.Image_Height != image.Lines) std::abort();
    unsigned sum = 0;
    const void *last = nullptr;
    for (int y = 0; y < image.Lines; y++) {
        const void *row = image.Image_Colour_Map != nullptr
                              ? static_cast<const void *>(image.Data.Map_Lines[y])
                              : static_cast<const void *>(image.Data.Rgb_Lines[y].Red);
        if (row == last) continue;
        last = row;
        for (int x = 0; x < image.Columns; x++) {
            if (image.Image_Colour_Map != nullptr) {
                int i = image.Data.Map_Lines[y][x];
                if (i >= image.Colour_Map_Size) std::abort();
                sum += image.Image_Colour_Map[i].Red;
            } else {
                const Image_Line &line = image.Data.Rgb_Lines[y];
                sum += line.Red[x] + line.Green[x] + line.Blue[x];
            }
        }
    }
    volatile unsigned keep = sum;
    (void)keep;
}

inline int Run(const uint8_t *data, size_t size, void (*reader)(Image *, char *)) {
    FILE *file = std::fopen(Path().c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    Defer_Fatal_Errors = true;
    Image image{};
    try {
        reader(&image, Path().data());
        Check(image);
    } catch (const Render_Failure &) {
        // The reader's report of a broken file.
    }
    Release();
    return 0;
}

}  // namespace picture_fuzz

#endif
