// The PNG writer behind the output handle: channel bytes by the Targa rule,
// the lines kept beside the picture until it is whole and read back from
// there, a pipe given a whole picture, and the PNG pictures the join reads.
#include "pictures/png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include <limits>
#include <string>
#include <vector>

#include "core/settings.h"
#include "png_picture.h"
#include "test_directory.h"

namespace {

using Picture = Png_Picture;

void png_to_string(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string *>(png_get_io_ptr(png))->append(reinterpret_cast<char *>(data), length);
}

// A grey 8-bit RGB PNG made here with libpng, with a band chunk of the
// given text.
std::string Encode_PNG(int width, int rows, const char *band) {
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, png_to_string, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(rows), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_text text{};
    if (band != nullptr) {
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char *>("Trace band");
        text.text = const_cast<char *>(band);
        text.text_length = std::strlen(band);
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    std::vector<unsigned char> row(3 * static_cast<size_t>(width), 100);
    for (int y = 0; y < rows; y++) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

std::string Read_File(const std::string &path) {
    std::string bytes;
    if (FILE *file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
        std::fclose(file);
    }
    return bytes;
}

void Write_File(const std::string &path, const std::string &bytes) {
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

long File_Size(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

class PNGTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = New_Test_Directory("png-test");
        std::snprintf(name, sizeof name, "%s/out.png", dir.c_str());
        handle = Get_PNG_File_Handle();
        ASSERT_NE(handle, nullptr);
        saved_first = First_Line;
        saved_last = Last_Line;
    }
    void TearDown() override {
        if (handle->File_Open) handle->Close_File(handle);
        First_Line = saved_first;
        Last_Line = saved_last;
    }
    int open(int width, int first, int last, int mode = WRITE_MODE, int buffer = 0) {
        First_Line = first;
        Last_Line = last;
        int w = width, h = 100;
        return handle->Open_File(handle, name, &w, &h, buffer, mode);
    }
    std::string dir;
    char name[FILE_NAME_SIZE];
    File_Handle *handle = nullptr;
    int saved_first = 0, saved_last = 0;
};

}  // namespace

TEST_F(PNGTest, HandleCarriesThePNGOperations) {
    EXPECT_STREQ(handle->Default_File_Name(), "data.png");
    EXPECT_EQ(handle->Read_Image, nullptr);
    EXPECT_EQ(handle->File_Open, 0);
}

TEST_F(PNGTest, ChannelBytesAreRedGreenBlueRoundedDown) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Colour> line = {
        {1.0, 0.5, 0.0, 0.0},    // 0.5 x 255 = 127.5 gives 127
        {0.999, 1.0, 0.0, 0.0},  // 254.745 gives 254
        {nan, 0.2, nan, 0.0},    // NaN gives 0; 0.2 x 255 = 51
        {1.0 / 255.0, 2.0 / 255.0, 254.0 / 255.0, 0.0},
    };
    ASSERT_EQ(open(4, 0, 1), 1);
    handle->Write_Line(handle, line.data(), 0);
    handle->Close_File(handle);
    Picture p = Read_PNG_File(name);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.width, 4);
    EXPECT_EQ(p.height, 1);
    EXPECT_EQ(p.rgb, (std::vector<unsigned char>{255, 127, 0, 254, 255, 0, 0, 51, 0, 1, 2, 254}));
}

// The lines go to NAME.part as they are written, a Targa file of them; the
// name itself is not touched until the picture is whole.
TEST_F(PNGTest, LinesGoBesideThePictureUntilItIsWhole) {
    const int width = 5, rows = 4;
    Write_File(name, "old picture");
    ASSERT_EQ(open(width, 0, rows), 1);
    const std::string part = std::string(name) + ".part";
    EXPECT_EQ(File_Size(part.c_str()), 18);
    std::vector<Colour> line(width, Colour{0.2, 0.4, 0.6, 0.0});
    for (int y = 0; y < rows; y++) {
        handle->Write_Line(handle, line.data(), y);
        EXPECT_EQ(File_Size(part.c_str()), 18 + 3L * width * (y + 1));
        EXPECT_EQ(Read_File(name), "old picture");
    }
    handle->Close_File(handle);
    EXPECT_EQ(File_Size(part.c_str()), -1);
    Picture p = Read_PNG_File(name);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.height, rows);
    EXPECT_EQ(p.rgb[0], 51);  // 0.2 x 255
    EXPECT_EQ(p.rgb[p.rgb.size() - 1], 153);
}

// A render stopped early keeps its lines beside the old picture; reading
// them back numbers them from the line the render began at, and the lines
// appended after them make the whole band.
TEST_F(PNGTest, AStoppedRenderIsReadBackAndFinished) {
    for (int buffer : {0, 4096}) {
        SCOPED_TRACE(buffer);
        Write_File(name, "old picture");
        std::vector<Colour> white(3, Colour{1.0, 1.0, 1.0, 0.0});
        std::vector<Colour> grey(3, Colour{0.5, 0.5, 0.5, 0.0});
        ASSERT_EQ(open(3, 10, 14, WRITE_MODE, buffer), 1);  // lines 10 to 13: four rows
        handle->Write_Line(handle, white.data(), 10);
        handle->Write_Line(handle, white.data(), 11);
        handle->Close_File(handle);
        EXPECT_EQ(Read_File(name), "old picture");

        ASSERT_EQ(open(3, 0, 14, READ_MODE), 1);
        std::vector<Colour> line(3);
        int number = -1;
        EXPECT_EQ(handle->Read_Line(handle, line.data(), &number), 1);
        EXPECT_EQ(number, 10);
        EXPECT_EQ(handle->Read_Line(handle, line.data(), &number), 1);
        EXPECT_EQ(number, 11);
        EXPECT_EQ(line[2].Red, 1.0);
        EXPECT_EQ(handle->Read_Line(handle, line.data(), &number), 0);
        handle->Close_File(handle);
        EXPECT_EQ(Read_File(name), "old picture");

        ASSERT_EQ(open(3, 12, 14, APPEND_MODE), 1);
        handle->Write_Line(handle, grey.data(), 12);
        handle->Write_Line(handle, grey.data(), 13);
        handle->Close_File(handle);
        Picture p = Read_PNG_File(name);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.height, 4);
        std::vector<unsigned char> expected(3 * 3 * 4, 127);
        for (int i = 0; i < 18; i++) expected[static_cast<size_t>(i)] = 255;
        EXPECT_EQ(p.rgb, expected);
        EXPECT_EQ(File_Size((std::string(name) + ".part").c_str()), -1);

        // The band says which lines of which picture it holds, and reads
        // back as it was written.
        FILE *file = std::fopen(name, "rb");
        ASSERT_NE(file, nullptr);
        PNG_Picture picture;
        std::string problem;
        EXPECT_TRUE(Read_PNG_Picture(file, true, &picture, &problem)) << problem;
        std::fclose(file);
        EXPECT_EQ(picture.first_line, 10);
        EXPECT_EQ(picture.rows, 4);
        EXPECT_EQ(picture.height, 100);
        EXPECT_EQ(picture.rgb, expected);
    }
}

// An output that is not a regular file gets the PNG as it is rendered;
// stopped early, the rows not rendered are black, so that its reader still
// gets a whole picture.
TEST_F(PNGTest, APipeGetsTheRowsAndBlackForThoseNotRendered) {
    ASSERT_EQ(mkfifo(name, 0600), 0);
    // A second name of the pipe lets a reader go that nothing wrote to.
    const std::string keep = dir + "/pipe.keep";
    ASSERT_EQ(link(name, keep.c_str()), 0);
    std::string received;
    std::thread reader([&] { received = Read_File(name); });
    std::vector<Colour> line(3, Colour{1.0, 1.0, 1.0, 0.0});
    EXPECT_EQ(open(3, 0, 4), 1);
    if (handle->File_Open) {
        handle->Write_Line(handle, line.data(), 0);
        handle->Close_File(handle);
    }
    int writer = ::open(keep.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
    reader.join();
    EXPECT_EQ(File_Size((std::string(name) + ".part").c_str()), -1);
    Picture p = Read_PNG_Bytes(received);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.height, 4);
    std::vector<unsigned char> expected(3 * 3 * 4, 0);
    for (int i = 0; i < 9; i++) expected[static_cast<size_t>(i)] = 255;
    EXPECT_EQ(p.rgb, expected);
    // A pipe keeps no lines: there is nothing to read back.
    EXPECT_EQ(open(3, 0, 4, READ_MODE), 0);
}

TEST_F(PNGTest, NothingToReadBackIsAFailedOpen) {
    for (int mode : {READ_MODE, APPEND_MODE}) EXPECT_EQ(open(3, 0, 2, mode), 0);
    EXPECT_EQ(handle->File_Open, 0);
    EXPECT_EQ(File_Size(name), -1);
    EXPECT_EQ(File_Size((std::string(name) + ".part").c_str()), -1);
}

// What the join reads of a PNG: only pictures as this program writes them,
// and a band chunk that agrees with the picture.
TEST(PNG_Picture_Reading, OnlyPicturesAsThisProgramWritesThemAreRead) {
    struct Case {
        const char *what;
        int rows;
        const char *band;  // text of the band chunk; null for none
        bool read;
        int first_line, height;
    } cases[] = {
        {"a whole picture", 3, nullptr, true, 0, 3},
        {"a band", 3, "lines 4 to 6 of 9", true, 4, 9},
        {"a band of other rows", 3, "lines 4 to 7 of 9", false, 0, 0},
        {"a band beyond its picture", 3, "lines 7 to 9 of 9", false, 0, 0},
        {"words after the band", 3, "lines 4 to 6 of 9 and more", false, 0, 0},
        {"a band of no picture", 3, "lines 0 to 2 of 0", false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = Encode_PNG(2, c.rows, c.band);
        FILE *file = fmemopen(bytes.data(), bytes.size(), "rb");
        ASSERT_NE(file, nullptr);
        PNG_Picture picture;
        std::string problem;
        EXPECT_EQ(Read_PNG_Picture(file, true, &picture, &problem), c.read) << problem;
        std::fclose(file);
        if (!c.read) continue;
        EXPECT_EQ(picture.first_line, c.first_line);
        EXPECT_EQ(picture.height, c.height);
        EXPECT_EQ(picture.rgb.size(), 2u * 3u * static_cast<size_t>(c.rows));
    }
    std::string bytes = "not a PNG at all";
    FILE *file = fmemopen(bytes.data(), bytes.size(), "rb");
    PNG_Picture picture;
    std::string problem;
    EXPECT_FALSE(Read_PNG_Picture(file, false, &picture, &problem));
    EXPECT_EQ(problem, "is not a PNG picture");
    std::fclose(file);
}
