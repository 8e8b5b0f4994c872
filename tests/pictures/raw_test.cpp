// The raw format: three files of channel bytes named after the output name.
#include <gtest/gtest.h>

#include <string>

#include "picture_test_util.h"
#include "core/settings.h"
#include "pictures/raw.h"

namespace {

// A test opens the handle through open and looks at the disk through channel, both working from
// the one base name, so the bytes compared are those of the files the handle was told to use.
struct Raw_Files {
    File_Handle *handle = Get_Raw_File_Handle();
    std::string name = Scratch_File("", "");  // the base name; the file itself is not used
    int open(int mode, int *width, int *height, int buffer = 0) {
        return handle->Open_File(handle, name.data(), width, height, buffer, mode);
    }
    // The tests call this after Close_File, so bytes still waiting in a buffer have reached the
    // file by then.
    std::string channel(const char *extension) const { return Read_Bytes(name + extension); }
};

TEST(RawOutput, HandleOperations) {
    File_Handle *h = Get_Raw_File_Handle();
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->Default_File_Name(), "data");
    EXPECT_EQ(h->Open_File, &Open_Raw_File);
    EXPECT_EQ(h->Write_Line, &Write_Raw_Line);
    EXPECT_EQ(h->Read_Line, &Read_Raw_Line);
    EXPECT_EQ(h->Read_Image, nullptr);
    EXPECT_EQ(h->Close_File, &Close_Raw_File);
}

TEST(RawOutput, ThreeByTwoWritesThreeFilesOfSixBytes) {
    // The second pass repeats the test with a 512-byte buffer. Six bytes per channel do not fill
    // it, and the files must still come out the same once closed.
    for (int buffer : {0, 512}) {
        SCOPED_TRACE(buffer);
        Raw_Files f;
        int w = 3, h = 2;
        ASSERT_EQ(f.open(WRITE_MODE, &w, &h, buffer), 1);
        EXPECT_EQ(f.handle->File_Open, 1);
        // Bytes are rounded down: 0.5 x 255 = 127.5 gives 127, 0.25 x 255 = 63.75 gives 63 and
        // 0.75 x 255 = 191.25 gives 191.
        Colour line0[3] = {{1, 0, 0.5, 0}, {0.25, 0.75, 0, 0}, {0, 1, 1, 0}};
        // Out-of-range values are clamped: 1.5 gives 255, -1 gives 0 and NaN gives 0.
        Colour line1[3] = {{0.999, 0, 0, 0}, {1.5, -1, NAN, 0}, {0.5, 0.5, 0.5, 0}};
        f.handle->Write_Line(f.handle, line0, 0);
        f.handle->Write_Line(f.handle, line1, 1);
        f.handle->Close_File(f.handle);
        EXPECT_EQ(f.handle->File_Open, 0);
        EXPECT_EQ(f.channel(".r8"), Bytes({255, 63, 0, 254, 255, 127}));
        EXPECT_EQ(f.channel(".g8"), Bytes({0, 191, 255, 0, 0, 127}));
        EXPECT_EQ(f.channel(".b8"), Bytes({127, 0, 255, 0, 0, 127}));
    }
}

TEST(RawOutput, NamesAreTheOutputNameAndAnExtension) {
    std::string dir = Scratch_File("", "");
    std::string base = dir + "pic";
    File_Handle *h = Get_Raw_File_Handle();
    int w = 1, h1 = 1;
    ASSERT_EQ(h->Open_File(h, base.data(), &w, &h1, 0, WRITE_MODE), 1);
    h->Close_File(h);
    for (const char *ext : {".r8", ".g8", ".b8"}) {
        std::ifstream in(base + ext);
        EXPECT_TRUE(in.good()) << base + ext;
    }
    // A name with no room for its extension is not opened.
    std::string long_name(FILE_NAME_SIZE + 10, 'a');
    EXPECT_EQ(h->Open_File(h, long_name.data(), &w, &h1, 0, WRITE_MODE), 0);
}

TEST(RawOutput, ReadingBackNumbersLinesInFileOrder) {
    Raw_Files f;
    int w = 2, h = 2;
    ASSERT_EQ(f.open(WRITE_MODE, &w, &h), 1);
    Colour line0[2] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
    Colour line1[2] = {{0, 0, 1, 0}, {1, 1, 1, 0}};
    // The numbers 5 and 9 leave no trace in the files, which is why the lines come back below as 0
    // and 1.
    f.handle->Write_Line(f.handle, line0, 5);
    f.handle->Write_Line(f.handle, line1, 9);
    f.handle->Close_File(f.handle);

    // Reading keeps the size it is given: the files have no header.
    w = 2, h = 40;
    ASSERT_EQ(f.open(READ_MODE, &w, &h), 1);
    EXPECT_EQ(h, 40);
    // The 9s must be overwritten by the reader. Alpha has no file of its own, so its 0.5 must
    // survive.
    Colour back[2] = {{9, 9, 9, 0.5}, {9, 9, 9, 0.5}};
    int number = -1;
    ASSERT_EQ(f.handle->Read_Line(f.handle, back, &number), 1);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(back[0].Red, 1.0);
    EXPECT_EQ(back[1].Green, 1.0);
    EXPECT_EQ(back[1].Blue, 0.0);
    EXPECT_EQ(back[1].Alpha, 0.5);
    ASSERT_EQ(f.handle->Read_Line(f.handle, back, &number), 1);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(back[0].Blue, 1.0);
    EXPECT_EQ(f.handle->Read_Line(f.handle, back, &number), 0);
    f.handle->Close_File(f.handle);

    // Reopened, the count starts again; then appending adds a third line.
    ASSERT_EQ(f.open(READ_MODE, &w, &h), 1);
    ASSERT_EQ(f.handle->Read_Line(f.handle, back, &number), 1);
    EXPECT_EQ(number, 0);
    f.handle->Close_File(f.handle);
    // The appended line adds two bytes to each channel. In red these are 255 and 0, after the four
    // bytes already there.
    ASSERT_EQ(f.open(APPEND_MODE, &w, &h), 1);
    f.handle->Write_Line(f.handle, line0, 2);
    f.handle->Close_File(f.handle);
    EXPECT_EQ(f.channel(".r8"), Bytes({255, 0, 0, 255, 255, 0}));
}

TEST(RawOutput, ShortChannelFilesGiveABrokenLine) {
    // Each case gives the three channel files and the results of successive Read_Line calls at
    // width 2. A channel that runs out while another still has bytes gives -1, even where it ends
    // exactly between two lines, as the two blue bytes of the second case do. When all three are
    // empty, the result is the ordinary end, 0.
    struct Case {
        std::string red, green, blue;
        std::vector<int> results;
    } cases[] = {
        {Bytes({1, 2, 3, 4}), Bytes({1, 2, 3}), Bytes({1, 2, 3, 4}), {1, -1}},
        {Bytes({1, 2, 3, 4}), Bytes({1, 2, 3, 4}), Bytes({1, 2}), {1, -1}},
        {Bytes({1, 2, 3}), Bytes({1, 2, 3, 4}), Bytes({1, 2, 3, 4}), {1, -1}},
        {"", "", "", {0}},
    };
    for (const Case &c : cases) {
        std::string base = Scratch_File("", "");
        // The unnamed stream is destroyed at the end of the statement, so the file is closed and
        // complete before Open_File reads it.
        std::ofstream(base + ".r8", std::ios::binary) << c.red;
        std::ofstream(base + ".g8", std::ios::binary) << c.green;
        std::ofstream(base + ".b8", std::ios::binary) << c.blue;
        File_Handle *h = Get_Raw_File_Handle();
        int w = 2, height = 2;
        ASSERT_EQ(h->Open_File(h, base.data(), &w, &height, 0, READ_MODE), 1);
        Colour line[2];
        int number;
        for (int expected : c.results) EXPECT_EQ(h->Read_Line(h, line, &number), expected);
        h->Close_File(h);
    }
}

TEST(RawOutput, MissingFilesAndOtherModes) {
    File_Handle *h = Get_Raw_File_Handle();
    char name[] = "/no/such/dir/pic";
    int w = 1, height = 1;
    EXPECT_EQ(h->Open_File(h, name, &w, &height, 0, READ_MODE), 0);
    EXPECT_EQ(h->Open_File(h, name, &w, &height, 0, WRITE_MODE), 0);
    EXPECT_EQ(h->File_Open, 0);
    // Mode 3 returns 1 even for a directory that does not exist, yet File_Open stays 0. A result
    // of 1 alone therefore does not mean that a file is open.
    EXPECT_EQ(h->Open_File(h, name, &w, &height, 0, 3), 1);
    EXPECT_EQ(h->File_Open, 0);
}

}  // namespace
