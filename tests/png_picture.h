// A PNG picture decoded by libpng for the tests to look at: its size, the
// bit depth and colour type of its header, and its pixels as RGB rows from
// the top. ok is false when libpng cannot read it whole.
#pragma once

#include <png.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct Png_Picture {
    bool ok = false;
    int width = 0, height = 0;
    int bit_depth = 0, colour_type = -1;
    std::vector<unsigned char> rgb;
};

inline Png_Picture Read_PNG_Bytes(const std::string &bytes) {
    Png_Picture p;
    if (bytes.size() < 26) return p;
    p.bit_depth = static_cast<unsigned char>(bytes[24]);
    p.colour_type = static_cast<unsigned char>(bytes[25]);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return p;
    image.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return p;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.ok = true;
    return p;
}

inline Png_Picture Read_PNG_File(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Read_PNG_Bytes(std::string(std::istreambuf_iterator<char>(in), {}));
}
