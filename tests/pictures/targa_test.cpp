// The Targa writer and reader behind the output handle: header, pixel
// bytes, commit after each line, reading lines back and refusing files it
// cannot continue.
#include "core/settings.h"
#include "pictures/targa.h"
#include "test_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string temp_dir() {
    return New_Test_Directory("targa-test");
}

// Reads through a stream of its own, so while the handle is still open it sees just what has
// already left the handle's buffer. A file that cannot be opened comes back as an empty string,
// the same as a file of no bytes.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces whatever the file held; the stream closes on return, so the bytes are there for the
// open that follows.
void spit(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Gives a test a new directory, a file name in it and the Targa handle. First_Line is a global
// that ends up in the header, so it is saved here and put back afterwards.
class TargaTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = temp_dir();
        std::snprintf(name, sizeof name, "%s/out.tga", dir.c_str());
        handle = Get_Targa_File_Handle();
        ASSERT_NE(handle, nullptr);
        saved_first_line = First_Line;
    }
    // Some tests end with the file still open, others never open one or have closed it already,
    // hence the check of File_Open.
    void TearDown() override {
        if (handle->File_Open) handle->Close_File(handle);
        First_Line = saved_first_line;
    }
    // The size goes in by address through the members w and h: writing takes it from them, reading
    // replaces them with the size in the file. That is why the reading tests pass 0, 0. A buffer
    // of 0 sends lines out as they are written.
    int open(int width, int height, int mode, int buffer = 0) {
        w = width;
        h = height;
        return handle->Open_File(handle, name, &w, &h, buffer, mode);
    }

    std::string dir;
    char name[FILE_NAME_SIZE];
    File_Handle *handle = nullptr;
    int w = 0, h = 0;
    int saved_first_line = 0;
};

// Zero bytes are kept, since they are pushed one at a time and not taken from a C string. The cast
// keeps the low 8 bits, so 0xFF becomes the byte 0xFF even where char is signed.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

}  // namespace

TEST_F(TargaTest, HandleCarriesTheTargaOperations) {
    EXPECT_STREQ(handle->Default_File_Name(), "data.tga");
    EXPECT_EQ(handle->Read_Image, nullptr);
    EXPECT_EQ(handle->File_Open, 0);
}

TEST_F(TargaTest, HeaderOfA100By100PictureAndItsSize) {
    First_Line = 0;
    ASSERT_EQ(open(100, 100, WRITE_MODE), 1);
    EXPECT_EQ(handle->File_Open, 1);
    std::vector<Colour> line(100, Colour{0, 0, 0, 0});
    for (int y = 0; y < 100; y++) handle->Write_Line(handle, line.data(), y);
    handle->Close_File(handle);
    EXPECT_EQ(handle->File_Open, 0);

    std::string file = slurp(name);
    ASSERT_EQ(file.size(), 18u + 100u * 100u * 3u);
    // Two-byte numbers are stored low byte first: 0x64, 0 is 100, for the width at offset 12 and
    // the height at 14. Type 2 is uncompressed true colour, 0x18 is 24 bits a pixel, and 0x20 puts
    // the top line first.
    EXPECT_EQ(file.substr(0, 18),
              bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x64, 0, 0x64, 0, 0x18, 0x20}));
}

TEST_F(TargaTest, YOriginRecordsTheFirstLine) {
    First_Line = 300;
    // First_Line has to be set before this open, which writes the header. 640 = 2 x 256 + 128
    // becomes 0x80, 0x02 and 480 = 1 x 256 + 224 becomes 0xE0, 0x01.
    ASSERT_EQ(open(640, 480, WRITE_MODE), 1);
    handle->Close_File(handle);
    std::string file = slurp(name);
    ASSERT_EQ(file.size(), 18u);
    // 300 = 1 x 256 + 44.
    EXPECT_EQ(file.substr(10, 6), bytes({44, 1, 0x80, 0x02, 0xE0, 0x01}));
}

TEST_F(TargaTest, PixelBytesAreBlueGreenRedRoundedDown) {
    First_Line = 0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Colour> line = {
        {1.0, 0.5, 0.0, 0.0},    // 0.5 x 255 = 127.5 gives 127
        {0.999, 1.0, 0.0, 0.0},  // 254.745 gives 254
        {nan, 0.2, nan, 0.0},    // NaN gives 0; 0.2 x 255 = 51
        {1.0 / 255.0, 2.0 / 255.0, 254.0 / 255.0, 0.0},
        // Channels outside 0 to 1, as an unclipped line would hold them.
        {7.0, -0.5, -0.0, 0.0},
        {std::nextafter(1.0, 2.0), -inf, inf, 0.0},
    };
    ASSERT_EQ(open(6, 1, WRITE_MODE), 1);
    handle->Write_Line(handle, line.data(), 0);
    handle->Close_File(handle);
    std::string file = slurp(name);
    ASSERT_EQ(file.size(), 18u + 18u);
    // Blue comes first, so (1.0, 0.5, 0.0) is 0x00, 0x7F, 0xFF. The fourth pixel shows that n /
    // 255 gives n again despite the rounding down. In the last two, values above 1 and infinity
    // stop at 0xFF, negative ones at 0x00.
    EXPECT_EQ(file.substr(18), bytes({0x00, 0x7F, 0xFF, 0x00, 0xFF, 0xFE, 0x00, 51, 0x00, 254,
                                      2, 1, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF}));
}

TEST_F(TargaTest, EveryLineIsOnTheDiskOnceWrittenWithoutABuffer) {
    std::vector<Colour> line(10, Colour{0.5, 0.5, 0.5, 0});
    ASSERT_EQ(open(10, 3, WRITE_MODE), 1);
    EXPECT_EQ(slurp(name).size(), 18u);
    handle->Write_Line(handle, line.data(), 0);
    EXPECT_EQ(slurp(name).size(), 18u + 30u);
    handle->Write_Line(handle, line.data(), 1);
    EXPECT_EQ(slurp(name).size(), 18u + 60u);
}

TEST_F(TargaTest, ABufferedFileReceivesItsLinesWhenClosed) {
    std::vector<Colour> line(10, Colour{0.5, 0.5, 0.5, 0});
    ASSERT_EQ(open(10, 3, WRITE_MODE, 4096), 1);
    EXPECT_EQ(handle->Buffer_Size, 4096);
    handle->Write_Line(handle, line.data(), 0);
    handle->Write_Line(handle, line.data(), 1);
    // The header and both lines are 18 + 60 = 78 bytes, well within the 4096 of the buffer, so not
    // even the header has reached the file.
    EXPECT_EQ(slurp(name).size(), 0u);
    handle->Close_File(handle);
    EXPECT_EQ(slurp(name).size(), 18u + 60u);
}

TEST_F(TargaTest, ReadingTakesTheSizeAndNumbersTheLinesFromTheFirstLineRendered) {
    // A 2 x 9 picture begun at line 5 (the y origin), holding two whole
    // lines and then half a line.
    std::string file = bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 5, 0, 2, 0, 9, 0, 24, 0x20});
    file += bytes({0, 0, 255, 51, 102, 153});  // (1, 0, 0), (0.6, 0.4, 0.2)
    file += bytes({255, 255, 255, 0, 0, 0});
    file += bytes({1, 2, 3});
    spit(name, file);

    ASSERT_EQ(open(0, 0, READ_MODE), 1);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 9);
    EXPECT_EQ(handle->Width, 2);
    EXPECT_EQ(handle->Height, 9);

    // Values no byte can produce, so that a channel left unset would show; the alpha checks that
    // reading leaves it alone.
    std::vector<Colour> line(2, Colour{9, 9, 9, 0.25});
    int number = -1;
    ASSERT_EQ(handle->Read_Line(handle, line.data(), &number), 1);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(line[0].Red, 1.0);
    EXPECT_EQ(line[0].Green, 0.0);
    EXPECT_EQ(line[0].Blue, 0.0);
    EXPECT_EQ(line[1].Red, 153 / 255.0);
    EXPECT_EQ(line[1].Green, 102 / 255.0);
    EXPECT_EQ(line[1].Blue, 51 / 255.0);
    EXPECT_EQ(line[1].Alpha, 0.25);  // untouched
    ASSERT_EQ(handle->Read_Line(handle, line.data(), &number), 1);
    EXPECT_EQ(number, 6);
    // Three of the six bytes of a line remain: a line cut short gives -1, while an end between
    // lines gives 0.
    EXPECT_EQ(handle->Read_Line(handle, line.data(), &number), -1);
}

TEST_F(TargaTest, AFirstLineAtOrBeyondTheHeightIsNotOpened) {
    // Its lines would be numbered below the picture (0x8000 and above are
    // beyond any height).
    for (int first : {3, 4, 0x7FFF, 0x8000, 0xFFFF}) {
        SCOPED_TRACE(first);
        // The y origin is split low byte first: 0x8000 becomes 0, 0x80. With a height of 3 the
        // lines are 0 to 2, so 3 is the smallest origin refused.
        std::string file = bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, first & 0xFF, first >> 8, 2, 0, 3, 0,
                                  24, 0x20});
        file += bytes({1, 2, 3, 4, 5, 6});
        spit(name, file);
        EXPECT_EQ(open(0, 0, READ_MODE), 0);
    }
    std::string last = bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 3, 0, 24, 0x20});
    spit(name, last);
    EXPECT_EQ(open(0, 0, READ_MODE), 1);  // the last line of the picture
}

TEST_F(TargaTest, ReadingEndsCleanlyBetweenLines) {
    std::string file = bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 9, 0, 24, 0x20});
    file += bytes({1, 2, 3, 4, 5, 6});
    spit(name, file);
    ASSERT_EQ(open(0, 0, READ_MODE), 1);
    std::vector<Colour> line(1);
    int number = -1;
    EXPECT_EQ(handle->Read_Line(handle, line.data(), &number), 1);
    EXPECT_EQ(handle->Read_Line(handle, line.data(), &number), 1);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(handle->Read_Line(handle, line.data(), &number), 0);
}

TEST_F(TargaTest, FilesThatCannotBeContinuedAreRefused) {
    struct Case {
        const char *what;
        std::string content;
    };
    const std::string good = bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0x20});
    std::string colour_mapped = good, sixteen_bit = good, bottom_up = good, with_id = good,
                compressed = good;
    // Each of these headers differs from the good one in a single byte, so a refusal can be put
    // down to that byte.
    colour_mapped[1] = 1;
    compressed[2] = 10;
    sixteen_bit[16] = 16;
    bottom_up[17] = 0;
    with_id[0] = 5;
    const Case cases[] = {
        {"10 bytes", std::string(10, '\0')},
        {"17 bytes", good.substr(0, 17)},
        {"dump file", bytes({4, 0, 4, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})},
        {"colour map", colour_mapped},
        {"compressed", compressed},
        {"16 bits", sixteen_bit},
        {"bottom up", bottom_up},
        {"identification field", with_id},
    };
    for (const Case &c : cases) {
        spit(name, c.content);
        // Keeps messages of the refused open out of the test output; the text is dropped, so its
        // wording is not tested.
        testing::internal::CaptureStderr();
        EXPECT_EQ(open(0, 0, READ_MODE), 0) << c.what;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(handle->File_Open, 0) << c.what;
        // A refused file must keep its bytes.
        EXPECT_EQ(slurp(name), c.content) << c.what;
    }
    // The unchanged header opens even with no lines after it, which shows that the refusals above
    // come from the changes.
    spit(name, good);
    EXPECT_EQ(open(0, 0, READ_MODE), 1);
}

TEST_F(TargaTest, AMissingFileCannotBeReadOrAppended) {
    EXPECT_EQ(open(0, 0, READ_MODE), 0);
    // The directory does not exist, so the modes that could create a file fail too.
    std::snprintf(name, sizeof name, "%s/no/such/dir.tga", dir.c_str());
    EXPECT_EQ(open(4, 4, APPEND_MODE), 0);
    EXPECT_EQ(open(4, 4, WRITE_MODE), 0);
}

TEST_F(TargaTest, AppendingAddsLinesAfterTheOldOnesAndKeepsTheHeader) {
    First_Line = 0;
    std::vector<Colour> white(3, Colour{1, 1, 1, 0}), black(3, Colour{0, 0, 0, 0});
    ASSERT_EQ(open(3, 2, WRITE_MODE), 1);
    handle->Write_Line(handle, white.data(), 0);
    handle->Close_File(handle);
    ASSERT_EQ(open(0, 0, APPEND_MODE), 1);
    EXPECT_EQ(handle->Width, 3);  // kept from the earlier open
    handle->Write_Line(handle, black.data(), 1);
    handle->Close_File(handle);
    std::string file = slurp(name);
    ASSERT_EQ(file.size(), 18u + 18u);
    EXPECT_EQ(file.substr(12, 4), bytes({3, 0, 2, 0}));
    EXPECT_EQ(file.substr(18), std::string(9, '\xFF') + std::string(9, '\0'));
}

TEST_F(TargaTest, AnUnknownModeOpensNothing) {
    // The result is 1 although nothing was opened, so here File_Open, not the result, tells
    // whether there is a file to write to.
    EXPECT_EQ(open(4, 4, 7), 1);
    EXPECT_EQ(handle->File_Open, 0);
    EXPECT_NE(access(name, F_OK), 0);
}
