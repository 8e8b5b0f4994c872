// The IFF reader: pictures written by netpbm's ppmtoilbm, and hand-built
// ILBM files for the corners of the format and for broken files.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pictures/iff.h"
#include "picture_test_util.h"

namespace {

using testing::ExitedWithCode;

Image Read_Iff(const std::string &path) {
    // The braces give the fields defined start values before the reader fills them in.
    Image image{};
    std::string name = path;
    Read_Iff_Image(&image, name.data());
    return image;
}

// ---------------------------------------------------------------- building files

std::string Long(uint32_t v) { return Bytes({int(v >> 24), int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)}); }
// High byte first, the reverse of the dump format: 40000 becomes 9C 40. The masks keep each part
// within a byte.
std::string Word(int v) { return Bytes({v >> 8 & 255, v & 255}); }

// The length counts the body alone, without the 8 bytes of name and length and without the pad
// byte. "hello" is stored with length 5 but takes 14 bytes.
std::string Chunk(const std::string &name, const std::string &body) {
    std::string s = name + Long(static_cast<uint32_t>(body.size())) + body;
    // Chunks start at even offsets, so an odd body gets one more byte that its length does not
    // tell of.
    if (body.size() % 2) s.push_back('\0');
    return s;
}

// The 20 byte picture header. The tests vary the size, the planes, the masking and the
// compression; the origin, the transparent colour, the aspect 10:11 and the page size are just
// filled in. Planes counts colour planes only, so a mask plane comes on top of it.
std::string Bmhd(int width, int height, int planes, int masking = 0, int compression = 0) {
    return Chunk("BMHD", Word(width) + Word(height) + Word(0) + Word(0) +
                             Bytes({planes, masking, compression, 0}) + Word(0) +
                             Bytes({10, 11}) + Word(width) + Word(height));
}

// Three bytes an entry, with no count stored: the reader has to get it from the chunk's length. An
// odd number of entries makes an odd body, which Chunk pads.
std::string Cmap(const std::vector<Rgb> &colours) {
    std::string s;
    for (const Rgb &c : colours) s += Bytes({c.r, c.g, c.b});
    return Chunk("CMAP", s);
}

// The outer length covers the 4 letters ILBM and the chunks, but not the first 8 bytes of the
// file.
std::string Form(const std::string &chunks) { return "FORM" + Long(4 + chunks.size()) + "ILBM" + chunks; }

// Rows are filled up to whole 16-bit words: 1 pixel takes 2 bytes, and 100 pixels take 2 x (115 /
// 16) = 14.
int Row_Bytes(int width) { return 2 * ((width + 15) / 16); }

// The plane rows of one line of pixel values, plane 0 first, uncompressed.
std::string Plane_Rows(const std::vector<uint32_t> &line, int planes) {
    int row_bytes = Row_Bytes(static_cast<int>(line.size()));
    std::string s;
    // Each plane takes one bit of every pixel value. For values {1, 2} and two planes, the row of
    // plane 0 starts with 80 hex and that of plane 1 with 40 hex. A picture of several lines is
    // made by joining one call for each line.
    for (int p = 0; p < planes; p++) {
        // Starts as zeros, so the bits past the last pixel are clear.
        std::string row(row_bytes, '\0');
        for (size_t x = 0; x < line.size(); x++)
            if ((line[x] >> p) & 1) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        s += row;
    }
    return s;
}

// Byte-run compression of one row, as literal runs of at most 128 bytes.
std::string Literal_Runs(const std::string &row) {
    std::string s;
    // A packet is a count byte and its data, and the count is stored less one: 128 bytes are
    // announced by 127, the highest literal count. A row of 14 bytes becomes 13 and the row
    // itself, 15 bytes.
    for (size_t i = 0; i < row.size(); i += 128) {
        size_t n = std::min<size_t>(128, row.size() - i);
        s.push_back(static_cast<char>(n - 1));
        s += row.substr(i, n);
    }
    return s;
}

// ---------------------------------------------------------------- real pictures

const Rgb C4X3_PALETTE[6] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                             {255, 255, 255}, {0, 0, 0}, {200, 100, 50}};
// Palette indexes line by line, four to a line, top line first. Pixel (1, 2) is at 2 x 4 + 1 = 9,
// which holds 3, white.
const int C4X3_INDEX[12] = {0, 1, 2, 3, 4, 5, 0, 1, 3, 3, 2, 5};

// Red differs for each of the 5 columns and green for each of the 4 lines, so all 20 pixels have
// their own colour. That is why the mapped version of this picture is expected to have 20 entries.
Rgb T5x4(int x, int y) { return Rgb{(x * 60) % 256, (y * 80) % 256, (x * y * 30 + 7) % 256}; }

struct Real_Picture {
    const char *file;
    int width, height;
    int map_size;  // 0: true colour
    std::function<Rgb(int, int)> expected;
};

// The expected map sizes are 6 and 20 as well as powers of two, so the reader has to report the
// entries as stored and not round up to what the planes could index.
TEST(IffReader, PicturesFromPpmtoilbm) {
    auto c4x3 = [](int x, int y) { return C4X3_PALETTE[C4X3_INDEX[y * 4 + x]]; };
    const Rgb wide[4] = {{0, 0, 0}, {255, 255, 0}, {0, 128, 255}, {90, 90, 90}};
    const Real_Picture cases[] = {
        {"c4x3_plain.iff", 4, 3, 6, c4x3},
        {"c4x3_rle.iff", 4, 3, 6, c4x3},
        {"t5x4_map.iff", 5, 4, 20, T5x4},
        {"t5x4_24.iff", 5, 4, 0, T5x4},
        {"t5x4_24plain.iff", 5, 4, 0, T5x4},
        {"all16x16_8.iff", 16, 16, 256,
         [](int x, int y) {
             int i = y * 16 + x;
             return Rgb{i, (i * 7) % 256, 255 - i};
         }},
        {"wide_rle.iff", 2100, 2, 4, [&](int x, int y) { return wide[(x * 3 + y + x / 50) % 4]; }},
    };
    for (const Real_Picture &c : cases) {
        SCOPED_TRACE(c.file);
        Image image = Read_Iff(Picture_Fixture(c.file));
        // ASSERT and not EXPECT for the size, because the loops below read pixels up to it.
        ASSERT_EQ(image.Columns, c.width);
        ASSERT_EQ(image.Lines, c.height);
        EXPECT_EQ(image.Image_Width, c.width);
        EXPECT_EQ(image.Image_Height, c.height);
        EXPECT_EQ(image.Colour_Map_Size, c.map_size);
        // Compares two conditions: the map pointer has to be null exactly when the expected map
        // size is 0.
        EXPECT_EQ(image.Image_Colour_Map == nullptr, c.map_size == 0);
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++)
                ASSERT_EQ(Pixel(image, x, y), c.expected(x, y)) << "at " << x << "," << y;
    }
}

TEST(IffReader, HoldAndModifyFromPpmtoilbm) {
    // ppmtoilbm -ham6 of a 6 x 3 picture; its grey map has entry i = 17 i.
    // The pixel codes in the file are, line by line,
    //   00 02 1F 2A 15 21 | 0F 0D 10 01 14 04 | 02 03 1D 2E 11 00
    // (control in the top two bits: 0 map entry, 1 blue, 2 red, 3 green;
    // the nibble times 17). netpbm's ilbmtoppm reads the same colours but
    // for its scaling of the nibbles.
    const Rgb rows[3][6] = {
        {{0, 0, 0}, {34, 34, 34}, {34, 34, 255}, {170, 34, 255}, {170, 34, 85}, {17, 34, 85}},
        {{255, 255, 255}, {221, 221, 221}, {221, 221, 0}, {17, 17, 17}, {17, 17, 68}, {68, 68, 68}},
        {{34, 34, 34}, {51, 51, 51}, {51, 51, 221}, {238, 51, 221}, {238, 51, 17}, {0, 0, 0}}};
    // Both files must give the same colours. Each line here begins with a map entry code (00, 0F,
    // 02), so nothing depends on the line before; HoldAndModifyControls covers that.
    for (const char *file : {"ham6x3.iff", "ham6x3_plain.iff"}) {
        SCOPED_TRACE(file);
        Image image = Read_Iff(Picture_Fixture(file));
        ASSERT_EQ(image.Columns, 6);
        ASSERT_EQ(image.Lines, 3);
        // The held colours cannot be given as indexes, so the result has to be true colour even
        // though the file has a map.
        EXPECT_EQ(image.Image_Colour_Map, nullptr);
        EXPECT_EQ(image.Colour_Map_Size, 0);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 6; x++) EXPECT_EQ(Pixel(image, x, y), rows[y][x]) << "at " << x << "," << y;
    }
}

// ---------------------------------------------------------------- the format's corners

TEST(IffReader, HundredColumnsMakeRowsOfFourteenBytes) {
    std::vector<uint32_t> line(100);
    // Sets every third pixel, including the last. Pixel 99 lies in byte 12, so the row's data ends
    // there and byte 13 is only padding.
    for (int x = 0; x < 100; x++) line[x] = (x % 3 == 0 || x == 99) ? 1 : 0;
    std::string rows = Plane_Rows(line, 1);
    ASSERT_EQ(rows.size(), 14u);
    const std::vector<Rgb> map = {{1, 2, 3}, {200, 201, 202}};
    for (int compression : {0, 1}) {
        SCOPED_TRACE(compression);
        // Stored plain, then as one literal packet. Both have to give the same pixels.
        std::string body = compression ? Literal_Runs(rows) : rows;
        Image image = Read_Iff(Scratch_File(Form(Bmhd(100, 1, 1, 0, compression) + Cmap(map) +
                                                 Chunk("BODY", body))));
        ASSERT_EQ(image.Columns, 100);
        // Looks at the stored index itself, so a wrong bit cannot be hidden by the colour map.
        for (int x = 0; x < 100; x++) EXPECT_EQ(image.Data.Map_Lines[0][x], line[x]) << x;
    }
}

TEST(IffReader, ByteRunPackets) {
    // One plane, 32 pixels: 4 bytes per row. 128 gives nothing, 255 repeats
    // the next byte twice, 0 copies one byte.
    std::string body = Bytes({128, 255, 0xF0, 128, 0, 0x0F, 0, 0xAA});
    Image image = Read_Iff(Scratch_File(Form(Bmhd(32, 1, 1, 0, 1) + Cmap({{0, 0, 0}, {9, 9, 9}}) +
                                             Chunk("BODY", body))));
    // The row after unpacking. The 128 must use up only itself: if it took the next byte with it,
    // the 255 or the 0 behind it would be lost and the packets would go out of step.
    const int bytes[4] = {0xF0, 0xF0, 0x0F, 0xAA};
    // The top bit of a byte is its leftmost pixel. Pixel 20 is bit 7 - 4 = 3 of byte 2, 0F hex, so
    // it is 1.
    for (int x = 0; x < 32; x++)
        EXPECT_EQ(image.Data.Map_Lines[0][x], (bytes[x / 8] >> (7 - x % 8)) & 1) << x;
}

TEST(IffReader, HoldAndModifyControls) {
    // Six planes, CAMG bit 11. Pixel values: 02h (entry 2), 1Fh (blue 255),
    // 2Ah (red 170), 33h (green 51), then line 2 starts with 15h (blue 85)
    // and keeps red and green from the end of line 1.
    std::vector<Rgb> map(16, Rgb{0, 0, 0});
    // Not black, so that the last check can tell a lookup of entry 0 from a pixel left at zero.
    map[0] = {1, 1, 1};
    map[2] = {10, 20, 30};
    // The upper two of the six bits choose the action and the lower four give the value: 33 hex is
    // control 3 with nibble 3, green 3 x 17 = 51.
    std::string body = Plane_Rows({0x02, 0x1F, 0x2A, 0x33}, 6) + Plane_Rows({0x15, 0x00, 0x00, 0x00}, 6);
    Image image = Read_Iff(Scratch_File(Form(Bmhd(4, 2, 6) + Cmap(map) +
                                             Chunk("CAMG", Long(0x800)) + Chunk("BODY", body))));
    EXPECT_EQ(image.Image_Colour_Map, nullptr);
    EXPECT_EQ(Pixel(image, 0, 0), (Rgb{10, 20, 30}));
    EXPECT_EQ(Pixel(image, 1, 0), (Rgb{10, 20, 255}));
    EXPECT_EQ(Pixel(image, 2, 0), (Rgb{170, 20, 255}));
    EXPECT_EQ(Pixel(image, 3, 0), (Rgb{170, 51, 255}));
    EXPECT_EQ(Pixel(image, 0, 1), (Rgb{170, 51, 85}));
    // A map entry code replaces all three channels, so nothing of the held 170, 51, 85 remains.
    EXPECT_EQ(Pixel(image, 1, 1), (Rgb{1, 1, 1}));
}

TEST(IffReader, OtherChunksAreSkippedWithTheirPadByte) {
    // ANNO has 5 bytes and the DPI chunk 7, both odd and both before chunks the reader needs. If a
    // pad byte were not skipped, the next name would be read one byte too early.
    std::string chunks = Chunk("ANNO", "hello") + Bmhd(2, 1, 1) + Chunk("DPI ", "abcdefg") +
                         Cmap({{5, 5, 5}, {6, 6, 6}}) + Chunk("BODY", Plane_Rows({1, 0}, 1));
    ASSERT_EQ(Chunk("ANNO", "hello").size(), 8u + 5 + 1);
    Image image = Read_Iff(Scratch_File(Form(chunks)));
    EXPECT_EQ(Pixel(image, 0, 0), (Rgb{6, 6, 6}));
    EXPECT_EQ(Pixel(image, 1, 0), (Rgb{5, 5, 5}));
}

TEST(IffReader, KindOfPicture) {
    // 24 planes are true colour even with a CMAP: red in planes 0 to 7,
    // green in 8 to 15, blue in 16 to 23.
    std::string rows = Plane_Rows({0x563412, 0x01EEFF}, 24);
    // The lowest byte of a value is its red: 563412 hex gives 12, 34, 56. The map of one entry
    // must cause neither a lookup nor a range error.
    Image image = Read_Iff(Scratch_File(Form(Bmhd(2, 1, 24) + Cmap({{1, 1, 1}}) + Chunk("BODY", rows))));
    EXPECT_EQ(image.Image_Colour_Map, nullptr);
    EXPECT_EQ(Pixel(image, 0, 0), (Rgb{0x12, 0x34, 0x56}));
    EXPECT_EQ(Pixel(image, 1, 0), (Rgb{0xFF, 0xEE, 0x01}));

    // Without a CMAP each index is its own grey.
    image = Read_Iff(Scratch_File(Form(Bmhd(3, 1, 3) + Chunk("BODY", Plane_Rows({0, 5, 7}, 3)))));
    // Indexes stay as they are and are not spread over the full range: 7, the highest value of
    // three planes, is grey 7 and not 255.
    EXPECT_EQ(image.Image_Colour_Map, nullptr);
    EXPECT_EQ(Pixel(image, 1, 0), (Rgb{5, 5, 5}));
    EXPECT_EQ(Pixel(image, 2, 0), (Rgb{7, 7, 7}));

    // A mask plane after the colour planes is read past.
    std::string masked = Plane_Rows({1, 2}, 2) + Plane_Rows({1, 1}, 1) + Plane_Rows({3, 0}, 2) +
                         Plane_Rows({1, 1}, 1);
    image = Read_Iff(Scratch_File(Form(Bmhd(2, 2, 2, 1) + Cmap({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}) +
                                       Chunk("BODY", masked))));
    // The mask row follows the two colour planes of each line. If it were taken for plane 0 of the
    // next line, the second line would read 3, 1 in place of 3, 0, so the last of these checks
    // depends on it.
    EXPECT_EQ(Pixel(image, 0, 0), (Rgb{1, 1, 1}));
    EXPECT_EQ(Pixel(image, 1, 0), (Rgb{2, 2, 2}));
    EXPECT_EQ(Pixel(image, 0, 1), (Rgb{3, 3, 3}));
    EXPECT_EQ(Pixel(image, 1, 1), (Rgb{0, 0, 0}));

    // A CMAP of 300 entries keeps the 256 an index can reach.
    std::vector<Rgb> long_map(300, Rgb{4, 4, 4});
    // The last entry eight planes can name. It differs from the rest, so cutting the map too short
    // or reading the wrong entry would show.
    long_map[255] = {9, 8, 7};
    image = Read_Iff(Scratch_File(Form(Bmhd(1, 1, 8) + Cmap(long_map) + Chunk("BODY", Plane_Rows({255}, 8)))));
    EXPECT_EQ(image.Colour_Map_Size, 256);
    EXPECT_EQ(Pixel(image, 0, 0), (Rgb{9, 8, 7}));
}

// ---------------------------------------------------------------- broken files

TEST(IffReader, BrokenFilesEndWithAMessage) {
    // For files whose structure or sizes cannot be used. An empty file belongs here too, while the
    // dump reader reports one as a file it cannot open.
    const std::string invalid = "^Invalid IFF file\n$";
    // For files that are well formed but have a pixel that names a colour that is not there: index
    // 2 with a map of two entries, or grey 300, which nine planes can hold but a byte cannot.
    const std::string range = "^Error - IFF Image Map Colour out of range\n$";
    // This map and the body below fit a picture of one pixel and one plane, so a case that uses
    // them differs from a good file only in what its name says.
    const std::string map2 = Cmap({{0, 0, 0}, {1, 1, 1}});
    const std::string body1 = Chunk("BODY", Plane_Rows({1}, 1));
    // The run cases work on rows of 2 or 4 bytes. Count 2 copies 3 bytes into a row of 2; FE hex
    // repeats 257 - 254 = 3 times where one byte is left; and FF hex as the last byte of the body
    // has nothing to repeat.
    struct Case {
        const char *what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"not ILBM", "FORM" + Long(4) + "PBM ", invalid},
        {"empty", "", invalid},
        {"no BODY", Form(Bmhd(1, 1, 1) + map2), invalid},
        {"BODY before BMHD", Form(map2 + body1 + Bmhd(1, 1, 1)), invalid},
        {"zero width", Form(Bmhd(0, 1, 1) + map2 + body1), invalid},
        {"zero height", Form(Bmhd(1, 0, 1) + map2 + body1), invalid},
        {"zero planes", Form(Bmhd(1, 1, 0) + map2 + body1), invalid},
        {"25 planes", Form(Bmhd(1, 1, 25) + Chunk("BODY", Plane_Rows({1}, 25))), invalid},
        {"width over 16 bits signed", Form(Bmhd(40000, 1, 1) + map2 + body1), invalid},
        {"short BMHD", Form(Chunk("BMHD", std::string(10, '\1'))), invalid},
        {"hold and modify of 8 planes",
         Form(Bmhd(1, 1, 8) + map2 + Chunk("CAMG", Long(0x800)) + Chunk("BODY", Plane_Rows({1}, 8))), invalid},
        {"body cut short", Form(Bmhd(16, 2, 1) + map2 + Chunk("BODY", Bytes({0, 0}))), invalid},
        {"literal run past the row",
         Form(Bmhd(16, 1, 1, 0, 1) + map2 + Chunk("BODY", Bytes({2, 1, 2, 3}))), invalid},
        {"repeat run past the row",
         Form(Bmhd(16, 1, 1, 0, 1) + map2 + Chunk("BODY", Bytes({0, 1, 0xFE, 0}))), invalid},
        {"repeat without its byte",
         Form(Bmhd(32, 1, 1, 0, 1) + map2 + Chunk("BODY", Bytes({1, 5, 6, 0xFF}))), invalid},
        {"skipped chunk longer than the file", Form(Bmhd(1, 1, 1) + "ANNO" + Long(1000) + "abc"), invalid},
        {"32767 x 32767 in a small file",
         Form(Bmhd(32767, 32767, 24) + Chunk("BODY", std::string(40, '\0'))), invalid},
        {"index beyond a short palette", Form(Bmhd(1, 1, 2) + map2 + Chunk("BODY", Plane_Rows({2}, 2))), range},
        {"CMAP of no entries", Form(Bmhd(1, 1, 1) + Cmap({}) + Chunk("BODY", Plane_Rows({0}, 1))), range},
        {"grey index beyond its planes",
         Form(Bmhd(1, 1, 9) + Chunk("BODY", Plane_Rows({300}, 9))), range},
        {"hold and modify entry beyond the map",
         Form(Bmhd(1, 1, 6) + map2 + Chunk("CAMG", Long(0x800)) + Chunk("BODY", Plane_Rows({5}, 6))), range},
        {"hold and modify without a map",
         Form(Bmhd(1, 1, 6) + Chunk("CAMG", Long(0x800)) + Chunk("BODY", Plane_Rows({0}, 6))), range},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = Scratch_File(c.bytes, ".iff");
        // Each read runs in a child process that has to exit with code 1, so the remaining cases
        // still run.
        EXPECT_EXIT(Read_Iff(path), ExitedWithCode(1), c.message);
    }
    // Kept out of the table because there is no file to write, and because this message names the
    // path, unlike the two above.
    EXPECT_EXIT(Read_Iff("no/such.iff"), ExitedWithCode(1), 
                "^Cannot open IFF file no/such.iff\n"
                "no/such.iff: No such file or directory \\(looked for no/such.iff\\)\n");
}

}  // namespace
