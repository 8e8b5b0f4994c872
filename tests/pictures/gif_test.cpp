// The GIF reader: real pictures from another program, and hand-built code
// streams for the decoder's corners and for broken files.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pictures/gif.h"
#include "picture_test_util.h"

namespace {

using testing::ExitedWithCode;

Image Read_Gif(const std::string &path) {
    Image image{};
    std::string name = path;
    Read_Gif_Image(&image, name.data());
    return image;
}

// ---------------------------------------------------------------- building files

struct Code {
    int value;
    int bits;
};

// Packs codes lowest bit first into data sub-blocks of at most 255 bytes,
// with the terminator when asked.
std::string Pack(const std::vector<Code> &codes, bool terminator = true) {
    std::string bytes;
    uint32_t held = 0;
    int count = 0;
    for (const Code &c : codes) {
        held |= static_cast<uint32_t>(c.value) << count;
        count += c.bits;
        while (count >= 8) {
            bytes.push_back(static_cast<char>(held & 0xFF));
            held >>= 8;
            count -= 8;
        }
    }
    if (count > 0) bytes.push_back(static_cast<char>(held & 0xFF));
    std::string blocks;
    for (size_t i = 0; i < bytes.size(); i += 255) {
        size_t n = std::min<size_t>(255, bytes.size() - i);
        blocks.push_back(static_cast<char>(n));
        blocks += bytes.substr(i, n);
    }
    if (terminator) blocks.push_back(0);
    return blocks;
}

// The widths an encoder gives the codes: size + 1 bits after a clear, one
// more each time the table reaches the next power of two, at most 12.
std::vector<Code> Sized(int min_size, const std::vector<int> &values) {
    int clear = 1 << min_size;
    int size = min_size + 1, slot = clear + 2, top = 1 << size;
    bool after_clear = false;
    std::vector<Code> codes;
    for (int v : values) {
        codes.push_back(Code{v, size});
        if (v == clear) {
            size = min_size + 1;
            slot = clear + 2;
            top = 1 << size;
            after_clear = true;
            continue;
        }
        if (v == clear + 1) continue;
        if (after_clear) {
            after_clear = false;
            continue;
        }
        if (slot < top) slot++;
        if (slot >= top && size < 12) {
            top <<= 1;
            size++;
        }
    }
    return codes;
}

std::string Word(int v) { return Bytes({v & 0xFF, (v >> 8) & 0xFF}); }

struct Gif_Parts {
    std::string signature = "GIF89a";
    int screen_flags = -1;  // -1: a global table of the palette's size
    std::vector<Rgb> palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    std::string before;  // blocks before the picture
    int width = 1, height = 1, picture_flags = 0;
    int min_size = 2;
    std::string data;  // the packed data sub-blocks
    bool picture = true;
    bool trailer = true;
};

int Table_Bits(size_t entries) {
    int bits = 0;
    while ((2u << bits) < entries) bits++;
    return bits;
}

std::string Build(const Gif_Parts &p) {
    std::string s = p.signature + Word(p.width) + Word(p.height);
    int flags = p.screen_flags >= 0 ? p.screen_flags : 0x80 | Table_Bits(p.palette.size());
    s += Bytes({flags, 0, 0});
    int entries = 1 << ((flags & 7) + 1);
    for (int i = 0; i < entries; i++) {
        Rgb c = i < static_cast<int>(p.palette.size()) ? p.palette[i] : Rgb{7, 7, 7};
        if (flags & 0x80) s += Bytes({c.r, c.g, c.b});
    }
    s += p.before;
    if (p.picture)
        s += "," + Word(0) + Word(0) + Word(p.width) + Word(p.height) + Bytes({p.picture_flags});
    if (p.picture) s += Bytes({p.min_size}) + p.data;
    if (p.trailer) s += ";";
    return s;
}

std::string Gif_File(const Gif_Parts &p) { return Scratch_File(Build(p), ".gif"); }

std::vector<int> Pixels_Of(const Image &image) {
    std::vector<int> v;
    for (int y = 0; y < image.Lines; y++)
        for (int x = 0; x < image.Columns; x++) v.push_back(image.Data.Map_Lines[y][x]);
    return v;
}

// ---------------------------------------------------------------- real pictures

const Rgb C4X3_PALETTE[6] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                             {255, 255, 255}, {0, 0, 0}, {200, 100, 50}};
const int C4X3_INDEX[12] = {0, 1, 2, 3, 4, 5, 0, 1, 3, 3, 2, 5};

Rgb Row_Colour(int y) { return Rgb{y * 25, 255 - y * 25, (y * 97) % 256}; }

struct Real_Picture {
    const char *file;
    int width, height, map_size;
    std::function<Rgb(int, int)> expected;
};

TEST(GifReader, RealPicturesReadToTheirPixels) {
    auto c4x3 = [](int x, int y) { return C4X3_PALETTE[C4X3_INDEX[y * 4 + x]]; };
    const Rgb wide[4] = {{0, 0, 0}, {255, 255, 0}, {0, 128, 255}, {90, 90, 90}};
    const Real_Picture cases[] = {
        {"c4x3_87a.gif", 4, 3, 8, c4x3},
        {"c4x3_89a.gif", 4, 3, 8, c4x3},  // with a graphic control extension
        {"c4x3_local.gif", 4, 3, 8, c4x3},  // colours in a local table
        {"r3x10_interlaced.gif", 3, 10, 32,
         [](int x, int y) {
             Rgb c = Row_Colour(y);
             return x == 1 ? Rgb{c.g, c.b, c.r} : c;
         }},
        {"two5x2.gif", 5, 2, 2,
         [](int x, int y) { return (x + y) % 2 ? Rgb{10, 20, 30} : Rgb{250, 240, 230}; }},
        {"all16x16.gif", 16, 16, 256,
         [](int x, int y) {
             int i = y * 16 + x;
             return Rgb{i, (i * 7) % 256, 255 - i};
         }},
        {"wide2100x2.gif", 2100, 2, 4,
         [&](int x, int y) { return wide[(x * 3 + y + x / 50) % 4]; }},
    };
    for (const Real_Picture &c : cases) {
        SCOPED_TRACE(c.file);
        Image image = Read_Gif(Picture_Fixture(c.file));
        ASSERT_EQ(image.Columns, c.width);
        ASSERT_EQ(image.Lines, c.height);
        EXPECT_EQ(image.Image_Width, c.width);
        EXPECT_EQ(image.Image_Height, c.height);
        EXPECT_EQ(image.Colour_Map_Size, c.map_size);
        ASSERT_NE(image.Image_Colour_Map, nullptr);
        for (int i = 0; i < image.Colour_Map_Size; i++)
            EXPECT_EQ(image.Image_Colour_Map[i].Filter, 0);
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++)
                ASSERT_EQ(Pixel(image, x, y), c.expected(x, y)) << "at " << x << "," << y;
    }
}

// ---------------------------------------------------------------- header

TEST(GifReader, SignatureAndScreenFlags) {
    struct Case {
        const char *signature;
        int flags;
        int map_size;  // 0: refused
    } cases[] = {
        {"GIF87a", 0x81, 4}, {"GIF89a", 0xF7, 256}, {"GIF89a", 0xB2, 8},
        {"GIF89a", 0xFF, 256}, {"GIF8xa", 0x81, 0}, {"GIF89{", 0x81, 0},
        {"GIF89A", 0x81, 4}, {"JIF89a", 0x81, 0}, {"GIF89a", 0x01, 0},  // no global table
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.signature) + " flags " + std::to_string(c.flags));
        Gif_Parts p;
        p.signature = c.signature;
        p.screen_flags = c.flags;
        p.data = Pack(Sized(2, {4, 3, 5}));
        std::string path = Gif_File(p);
        if (c.map_size == 0) {
            EXPECT_EXIT(Read_Gif(path), ExitedWithCode(1),
                        "^Invalid GIF file format: " + path + "\n$");
        } else {
            Image image = Read_Gif(path);
            EXPECT_EQ(image.Colour_Map_Size, c.map_size);
            EXPECT_EQ(Pixels_Of(image), std::vector<int>{3});
        }
    }
}

TEST(GifReader, ExtensionBlocksBeforeThePictureAreSkipped) {
    Gif_Parts p;
    p.width = 2;
    // A comment of two sub-blocks and an application extension.
    p.before = "!" + Bytes({0xFE, 3}) + "abc" + Bytes({1}) + "d" + Bytes({0}) + "!" +
               Bytes({0xFF, 11}) + "NETSCAPE2.0" + Bytes({3, 1, 0, 0, 0});
    p.data = Pack(Sized(2, {4, 2, 1, 5}));
    EXPECT_EQ(Pixels_Of(Read_Gif(Gif_File(p))), (std::vector<int>{2, 1}));
}

// ---------------------------------------------------------------- decoder

struct Stream_Case {
    const char *what;
    int width, height, min_size;
    std::vector<Code> codes;
    std::vector<int> pixels;
};

TEST(GifDecoder, CodeStreams) {
    const Stream_Case cases[] = {
        // A code equal to the next free slot is the last string and its
        // own first character.
        {"next free slot", 3, 1, 2, Sized(2, {4, 1, 6, 5}), {1, 1, 1}},
        // The fourth code is read with 4 bits: the table reached 8.
        {"code size grows", 4, 1, 2, {{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {5, 4}}, {0, 1, 2, 3}},
        // Strings of the table, and a clear in the middle resets it.
        {"table strings and clear", 4, 2, 2, Sized(2, {4, 1, 2, 6, 4, 3, 3, 6, 2, 5}),
         {1, 2, 1, 2, 3, 3, 3, 3}},
        // Several clears in a row; the first code after one is a pixel.
        {"repeated clears", 2, 1, 2, Sized(2, {4, 4, 4, 2, 3, 5}), {2, 3}},
        // Strings run on across the end of a line.
        {"string across lines", 3, 2, 2, Sized(2, {4, 0, 1, 6, 1, 5}), {0, 1, 0, 1, 1, 0}},
        // A stream without a clear code at its start.
        {"no leading clear", 2, 1, 2, Sized(2, {1, 2, 5}), {1, 2}},
        // Minimum code size 3 on a map of 4 colours.
        {"min code size 3", 3, 1, 3, Sized(3, {8, 3, 2, 1, 9}), {3, 2, 1}},
    };
    for (const Stream_Case &c : cases) {
        SCOPED_TRACE(c.what);
        Gif_Parts p;
        p.width = c.width;
        p.height = c.height;
        p.min_size = c.min_size;
        p.data = Pack(c.codes);
        EXPECT_EQ(Pixels_Of(Read_Gif(Gif_File(p))), c.pixels);
    }
}

TEST(GifDecoder, FullTableKeepsReadingTwelveBitCodes) {
    // 4999 plain pixels after the first fill the table; the rest are read
    // with 12 bits and add nothing.
    std::vector<int> values = {4};
    std::vector<int> expected;
    for (int i = 0; i < 5000; i++) {
        int v = (i * 7 + i / 13) % 4;
        values.push_back(v);
        expected.push_back(v);
    }
    values.push_back(5);
    Gif_Parts p;
    p.width = 50;
    p.height = 100;
    p.data = Pack(Sized(2, values));
    EXPECT_EQ(Pixels_Of(Read_Gif(Gif_File(p))), expected);
}

TEST(GifDecoder, DeepestPrefixChainDecodes) {
    // Each code names the slot about to be filled: strings of 2, 3, ...
    // up to 4091 zeros, the longest chain the table can hold. The picture
    // keeps the first line; the other lines are decoded and checked only.
    std::vector<int> values = {4, 0};
    for (int code = 6; code <= 4095; code++) values.push_back(code);
    values.push_back(4095);
    values.push_back(5);
    Gif_Parts p;
    p.width = 4000;
    p.height = 1;
    p.data = Pack(Sized(2, values));
    Image image = Read_Gif(Gif_File(p));
    EXPECT_EQ(Pixels_Of(image), std::vector<int>(4000, 0));
}

TEST(GifDecoder, DataEndingWithoutEndCode) {
    // The sub-blocks end (length 0) before an end code: what was decoded
    // is kept, the rest of the picture is black (entry 0 here).
    Gif_Parts p;
    p.width = 3;
    p.height = 2;
    p.data = Pack(Sized(2, {4, 1, 2, 3, 2}));
    EXPECT_EQ(Pixels_Of(Read_Gif(Gif_File(p))), (std::vector<int>{1, 2, 3, 2, 0, 0}));
}

TEST(GifDecoder, MissingPixelsAreBlack) {
    // No black in the map: a black entry is added after it and used.
    Gif_Parts p;
    p.palette = {{255, 255, 255}, {255, 0, 0}};
    p.width = 2;
    p.height = 2;
    p.data = Pack(Sized(2, {4, 1, 0, 1, 5}));
    Image image = Read_Gif(Gif_File(p));
    EXPECT_EQ(image.Colour_Map_Size, 3);
    EXPECT_EQ(Pixel(image, 0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(Pixel(image, 0, 1), (Rgb{255, 0, 0}));
    EXPECT_EQ(Pixel(image, 1, 1), (Rgb{0, 0, 0}));

    // A black entry in the map is used and the map keeps its size.
    p.palette = {{255, 255, 255}, {0, 0, 0}};
    p.height = 3;
    image = Read_Gif(Gif_File(p));
    EXPECT_EQ(image.Colour_Map_Size, 2);
    EXPECT_EQ(Pixels_Of(image), (std::vector<int>{1, 0, 1, 1, 1, 1}));

    // A complete picture gets no extra entry.
    p.palette = {{255, 255, 255}, {255, 0, 0}};
    p.height = 2;
    p.data = Pack(Sized(2, {4, 1, 0, 1, 1, 5}));
    EXPECT_EQ(Read_Gif(Gif_File(p)).Colour_Map_Size, 2);
}

TEST(GifDecoder, InterlacedRowsGoToTheirPlaces) {
    // Nine lines, one pixel each, decoded in the order of the four passes:
    // rows 0 8 | 4 | 2 6 | 1 3 5 7. Pixel value = row % 4 after the map.
    Gif_Parts p;
    p.width = 1;
    p.height = 9;
    p.picture_flags = 0x40;
    const int order[9] = {0, 8, 4, 2, 6, 1, 3, 5, 7};
    std::vector<int> values = {4};
    for (int row : order) {
        values.push_back(row % 4);
        values.push_back(4);  // a clear after each keeps every code a pixel
    }
    values.push_back(5);
    p.data = Pack(Sized(2, values));
    std::vector<int> expected;
    for (int row = 0; row < 9; row++) expected.push_back(row % 4);
    EXPECT_EQ(Pixels_Of(Read_Gif(Gif_File(p))), expected);
}

// ---------------------------------------------------------------- broken files

struct Broken_Case {
    const char *what;
    Gif_Parts parts;
    const char *message;  // "" : the invalid-format message with the name
};

Gif_Parts With(std::function<void(Gif_Parts &)> change) {
    Gif_Parts p;
    p.data = Pack(Sized(2, {4, 1, 5}));
    change(p);
    return p;
}

TEST(GifReader, BrokenFilesEndWithAMessage) {
    const char *eof = "^Premature End Of File reading GIF image\n$";
    const char *range = "^Error - GIF Image Map Colour out of range\n$";
    const Broken_Case cases[] = {
        {"zero width", With([](Gif_Parts &p) { p.width = 0; }), ""},
        {"zero height", With([](Gif_Parts &p) { p.height = 0; }), ""},
        {"width over 16 bits signed", With([](Gif_Parts &p) { p.width = 40000; }), ""},
        {"min code size 1", With([](Gif_Parts &p) { p.min_size = 1; }), ""},
        {"min code size 10", With([](Gif_Parts &p) { p.min_size = 10; }), ""},
        {"min code size 12", With([](Gif_Parts &p) { p.min_size = 12; }), ""},
        {"code beyond the table",
         With([](Gif_Parts &p) { p.data = Pack(Sized(2, {4, 1, 7, 5})); }), ""},
        {"no picture", With([](Gif_Parts &p) {
             p.picture = false;
         }),
         ""},
        {"pixel equal to the map size",
         With([](Gif_Parts &p) {
             p.palette.resize(2);  // 2 entries, pixels up to 3 in the codes
             p.data = Pack(Sized(2, {4, 2, 5}));
         }),
         range},
        {"bad pixel in a line past the picture",
         With([](Gif_Parts &p) {
             p.palette.resize(2);
             p.data = Pack(Sized(2, {4, 1, 0, 3, 5}));
         }),
         range},
        {"pixel above 255 with min code size 9",
         With([](Gif_Parts &p) {
             p.min_size = 9;
             p.data = Pack({{512, 10}, {300, 10}, {513, 10}});
         }),
         range},
        {"data cut inside a sub-block",
         With([](Gif_Parts &p) {
             p.data = Pack(Sized(2, {4, 1, 1, 1, 5}), false).substr(0, 2);
             p.trailer = false;
         }),
         eof},
        {"end of file before the end code",
         With([](Gif_Parts &p) {
             p.data = Pack(Sized(2, {4, 1}), false);
             p.trailer = false;
         }),
         eof},
        {"end of file in the descriptor",
         With([](Gif_Parts &p) { p.width = 1; }), eof},
    };
    for (const Broken_Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = Build(c.parts);
        if (std::string(c.what) == "end of file in the descriptor") {
            bytes = bytes.substr(0, 13 + 12 + 5);
        }
        std::string path = Scratch_File(bytes, ".gif");
        std::string message =
            *c.message ? c.message : "^Invalid GIF file format: " + path + "\n$";
        EXPECT_EXIT(Read_Gif(path), ExitedWithCode(1), message);
    }
}

TEST(GifReader, MissingFile) {
    EXPECT_EXIT(Read_Gif("no/such/picture.gif"), ExitedWithCode(1),
                "^Cannot open GIF file no/such/picture.gif\n"
                "no/such/picture.gif: No such file or directory "
                "\\(looked for no/such/picture.gif\\)\n");
}

TEST(GifReader, HeaderClaimingHugePictureAllocatesLittle) {
    // 32767 x 32767 with two pixels of data: the rows that are not decoded
    // share one black row, so this reads at once and in little memory.
    Gif_Parts p;
    p.width = 32767;
    p.height = 32767;
    p.data = Pack(Sized(2, {4, 1, 2, 5}));
    Image image = Read_Gif(Gif_File(p));
    EXPECT_EQ(Pixel(image, 0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(Pixel(image, 1, 0), (Rgb{0, 255, 0}));
    EXPECT_EQ(Pixel(image, 2, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(Pixel(image, 32766, 32766), (Rgb{0, 0, 0}));
}

}  // namespace
