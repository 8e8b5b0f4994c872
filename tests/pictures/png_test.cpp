// The PNG writer behind the output handle: channel bytes by the Targa rule,
// rows in the file while they are written, a whole picture even when fewer
// lines came than the picture has, and nothing to read back.
#include "pictures/png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <limits>
#include <string>
#include <vector>

#include "core/settings.h"
#include "test_directory.h"

namespace {

struct Picture {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

Picture Read_PNG_File(const std::string &path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    image.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return p;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.ok = true;
    return p;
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

// The picture is not held until the end: the compressed rows reach the file
// while the render goes on.
TEST_F(PNGTest, RowsReachTheFileWhileTheyAreWritten) {
    const int width = 1000, rows = 200;
    ASSERT_EQ(open(width, 0, rows), 1);
    long header = File_Size(name);
    EXPECT_EQ(header, 8 + 25);  // the signature and the header chunk are there at once
    std::vector<Colour> line(width);
    unsigned state = 1;
    for (int y = 0; y < rows; y++) {
        for (Colour &c : line) {  // hard to compress
            state = state * 1103515245u + 12345u;
            c = Colour{(state >> 8 & 255) / 255.0, (state >> 16 & 255) / 255.0,
                       (state >> 24) / 255.0, 0.0};
        }
        handle->Write_Line(handle, line.data(), y);
    }
    EXPECT_GT(File_Size(name), header + 3L * width * rows / 2);
    handle->Close_File(handle);
    Picture p = Read_PNG_File(name);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.height, rows);
    EXPECT_EQ(p.rgb[p.rgb.size() - 1], static_cast<unsigned char>(state >> 24));
}

// A render stopped early: the rows it did not render are black.
TEST_F(PNGTest, RowsNotWrittenAreBlackAndThePictureIsWhole) {
    for (int buffer : {0, 4096}) {
        SCOPED_TRACE(buffer);
        std::vector<Colour> line(3, Colour{1.0, 1.0, 1.0, 0.0});
        ASSERT_EQ(open(3, 10, 14, WRITE_MODE, buffer), 1);  // lines 10 to 13: four rows
        handle->Write_Line(handle, line.data(), 10);
        handle->Close_File(handle);
        Picture p = Read_PNG_File(name);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.height, 4);
        std::vector<unsigned char> expected(3 * 3 * 4, 0);
        for (int i = 0; i < 9; i++) expected[static_cast<size_t>(i)] = 255;
        EXPECT_EQ(p.rgb, expected);
    }
}

TEST_F(PNGTest, NothingIsReadOrAppended) {
    for (int mode : {READ_MODE, APPEND_MODE}) EXPECT_EQ(open(3, 0, 2, mode), 0);
    EXPECT_EQ(handle->File_Open, 0);
    EXPECT_EQ(File_Size(name), -1);
    std::vector<Colour> line(3);
    int number = -1;
    EXPECT_EQ(handle->Read_Line(handle, line.data(), &number), 0);
}
