// Helpers of the picture tests: fixture paths, scratch files, and the colour
// of a pixel of an Image whichever way it is stored.
#ifndef TRACE_TESTS_PICTURE_TEST_UTIL_H
#define TRACE_TESTS_PICTURE_TEST_UTIL_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scene/frame.h"
#include "test_directory.h"

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

inline std::ostream &operator<<(std::ostream &out, const Rgb &c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

inline std::string Picture_Fixture(const std::string &name) {
    return std::string(TEST_DATA_DIR) + "/pictures/" + name;
}

// A new file of the given bytes in this test program's scratch directory.
inline std::string Scratch_File(const std::string &bytes, const std::string &suffix = "") {
    static int counter = 0;
    static const std::string dir = New_Test_Directory("picture_test");
    std::string path = dir + "/f" + std::to_string(counter++) + suffix;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

inline std::string Read_Bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The colour of pixel (x, y): through the map of a colour-mapped picture.
inline Rgb Pixel(const Image &image, int x, int y) {
    if (image.Image_Colour_Map != nullptr) {
        int i = image.Data.Map_Lines[y][x];
        const Image_Colour &e = image.Image_Colour_Map[i];
        return Rgb{e.Red, e.Green, e.Blue};
    }
    const Image_Line &line = image.Data.Rgb_Lines[y];
    return Rgb{line.Red[x], line.Green[x], line.Blue[x]};
}

// A binary PPM (P6, maxval 255) as width, height and pixels.
struct Ppm {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline Ppm Read_Ppm(const std::string &path) {
    std::string bytes = Read_Bytes(path);
    std::istringstream in(bytes);
    std::string magic;
    int maxval;
    Ppm ppm;
    in >> magic >> ppm.width >> ppm.height >> maxval;
    in.get();
    size_t start = static_cast<size_t>(in.tellg());
    for (int i = 0; i < ppm.width * ppm.height; i++) {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data()) + start + 3 * i;
        ppm.pixels.push_back(Rgb{p[0], p[1], p[2]});
    }
    return ppm;
}

inline std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

#endif
