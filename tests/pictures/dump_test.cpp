// The dump format: the bytes written, reading lines back, the open modes,
// and the dump picture reader of image maps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pictures/dump.h"
#include "full_device.h"
#include "picture_test_util.h"

namespace {

using testing::ExitedWithCode;

// A handle and a name that stays put while the handle points at it.
struct Dump_File {
    // The members are built in the order they are declared, so a Dump_File has its handle and its
    // path before a test calls open.
    File_Handle *handle = Get_Dump_File_Handle();
    std::string name = Scratch_File("", ".dis");
    // Puts the mode first and gives the buffer size a default, while Open_File takes the buffer
    // before the mode. Width and height go by pointer because their direction depends on the mode:
    // a write takes them from the caller, a read fills them from the file's header.
    int open(int mode, int *width, int *height, int buffer = 0) {
        return handle->Open_File(handle, name.data(), width, height, buffer, mode);
    }
};

// The operations are compared by address, so a wrapper that behaves the same would still fail
// here. A new handle has to report a closed file.
TEST(DumpOutput, HandleOperations) {
    File_Handle *h = Get_Dump_File_Handle();
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->Default_File_Name(), "data.dis");
    EXPECT_EQ(h->Open_File, &Open_Dump_File);
    EXPECT_EQ(h->Write_Line, &Write_Dump_Line);
    EXPECT_EQ(h->Read_Line, &Read_Dump_Line);
    EXPECT_EQ(h->Read_Image, &Read_Dump_Image);
    EXPECT_EQ(h->Close_File, &Close_Dump_File);
    EXPECT_EQ(h->File_Open, 0);
}

// Runs one write and read back with buffer sizes 0 and 512. The expected bytes are the same for
// both, so the buffer size must not show in the file.
TEST(DumpOutput, TwoByOneWhiteAndBlack) {
    for (int buffer : {0, 512}) {
        SCOPED_TRACE(buffer);
        Dump_File f;
        int w = 2, h = 1;
        ASSERT_EQ(f.open(WRITE_MODE, &w, &h, buffer), 1);
        EXPECT_EQ(f.handle->File_Open, 1);
        Colour line[2] = {{1, 1, 1, 0}, {0, 0, 0, 0}};
        f.handle->Write_Line(f.handle, line, 0);
        f.handle->Close_File(f.handle);
        EXPECT_EQ(f.handle->File_Open, 0);
        // Width 2 and height 1 come first, then line number 0, each as two bytes with the low one
        // first. The colours follow by channel and not by pixel: FF 00 for the reds of white and
        // black, then the same for green and blue, 4 + 2 + 6 = 12 bytes in all.
        EXPECT_EQ(Read_Bytes(f.name),
                  Bytes({0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00}));

        // Cleared so that the 2 and 1 checked below can only come from the header.
        w = h = 0;
        ASSERT_EQ(f.open(READ_MODE, &w, &h), 1);
        EXPECT_EQ(w, 2);
        EXPECT_EQ(h, 1);
        // Start values that the file cannot produce. They show which fields Read_Line sets: the
        // three colours change, while alpha keeps its 0.5.
        Colour back[2] = {{9, 9, 9, 0.5}, {9, 9, 9, 0.5}};
        int number = -1;
        EXPECT_EQ(f.handle->Read_Line(f.handle, back, &number), 1);
        EXPECT_EQ(number, 0);
        EXPECT_EQ(back[0].Red, 1.0);
        EXPECT_EQ(back[0].Green, 1.0);
        EXPECT_EQ(back[0].Blue, 1.0);
        EXPECT_EQ(back[1].Red, 0.0);
        EXPECT_EQ(back[1].Alpha, 0.5);  // untouched
        // The file ends exactly after a line, which gives 0. An end inside a line gives -1, as
        // BrokenLinesAndShortHeaders checks.
        EXPECT_EQ(f.handle->Read_Line(f.handle, back, &number), 0);
        f.handle->Close_File(f.handle);
    }
}

TEST(DumpOutput, ChannelBytes) {
    // The largest integer not above channel x 255 of the clipped channel.
    struct Case {
        // The product is cut and not rounded: 0.999 x 255 = 254.745 gives 254, and 0.5 x 255 =
        // 127.5 gives 127. Clipping turns 1.5 into 255 and -0.25 into 0, and NAN has to end as 0
        // too.
        double channel;
        int byte;
    } cases[] = {{0.5, 127}, {0.25, 63}, {0.75, 191}, {1.0, 255}, {0.0, 0},
                 {1.5, 255}, {-0.25, 0}, {NAN, 0},    {0.999, 254}};
    Dump_File f;
    int w = 9, h = 1;
    ASSERT_EQ(f.open(WRITE_MODE, &w, &h), 1);
    Colour line[9];
    // Only red carries the value under test. Green stays 0 and blue stays 1, so a mix-up of the
    // channel blocks would show.
    for (int i = 0; i < 9; i++) line[i] = Colour{cases[i].channel, 0, 1, 0};
    // 300 is 012C hex, so both bytes of the line number are in use. It also lies outside the
    // height of 1, and the writer is expected to store it unchanged.
    f.handle->Write_Line(f.handle, line, 300);
    f.handle->Close_File(f.handle);
    std::string bytes = Read_Bytes(f.name);
    // Header, line number and 9 pixels of 3 bytes. This is an ASSERT because the loop below
    // indexes up to byte 32.
    ASSERT_EQ(bytes.size(), 4u + 2 + 27);
    EXPECT_EQ(bytes.substr(4, 2), Bytes({0x2C, 0x01}));  // line 300
    for (int i = 0; i < 9; i++) {
        SCOPED_TRACE(cases[i].channel);
        // The cast is needed where char is signed: byte 255 would otherwise compare as -1. Reds
        // start at offset 6, greens at 15 and blues at 24.
        EXPECT_EQ(static_cast<unsigned char>(bytes[6 + i]), cases[i].byte);
        EXPECT_EQ(static_cast<unsigned char>(bytes[6 + 9 + i]), 0);
        EXPECT_EQ(static_cast<unsigned char>(bytes[6 + 18 + i]), 255);
    }
}

TEST(DumpOutput, BrokenLinesAndShortHeaders) {
    // Header 2 x 1, then: nothing, a line number only, one byte after it,
    // a whole line and one byte more.
    std::string whole = Bytes({0x05, 0x00, 10, 20, 30, 40, 50, 60});
    struct Case {
        std::string body;
        // What successive Read_Line calls return: 1 for a whole line, 0 for an end between lines,
        // -1 for an end inside one. A lone first byte of a line number already counts as inside.
        std::vector<int> results;
    } cases[] = {
        {"", {0}},
        {Bytes({0x05, 0x00}), {-1}},
        {Bytes({0x05, 0x00, 10}), {-1}},
        {Bytes({0x05}), {-1}},
        {whole + Bytes({0x06}), {1, -1}},
        {whole + whole, {1, 1, 0}},
    };
    for (const Case &c : cases) {
        File_Handle *handle = Get_Dump_File_Handle();
        // The same valid header goes before each body, so opening succeeds and only the line
        // reading is under test. The lines carry number 5 in a picture of height 1, which
        // Read_Line accepts.
        std::string name = Scratch_File(Bytes({2, 0, 1, 0}) + c.body);
        int w = 0, h = 0;
        ASSERT_EQ(handle->Open_File(handle, name.data(), &w, &h, 0, READ_MODE), 1);
        Colour line[2];
        int number;
        for (int expected : c.results) EXPECT_EQ(handle->Read_Line(handle, line, &number), expected);
        handle->Close_File(handle);
    }
    // Headers of 0, 2 and 3 bytes, all short of the four needed. Opening has to fail, leave the
    // caller's width alone and leave the handle closed, so there is no Close_File in this loop.
    for (const std::string &header : {std::string(), Bytes({2, 0}), Bytes({2, 0, 1})}) {
        File_Handle *handle = Get_Dump_File_Handle();
        std::string name = Scratch_File(header);
        int w = 7, h = 7;
        EXPECT_EQ(handle->Open_File(handle, name.data(), &w, &h, 0, READ_MODE), 0);
        EXPECT_EQ(w, 7);
        EXPECT_EQ(handle->File_Open, 0);
    }
}

TEST(DumpOutput, AppendAfterReadingBack) {
    Dump_File f;
    int w = 1, h = 3;
    ASSERT_EQ(f.open(WRITE_MODE, &w, &h), 1);
    Colour grey[1] = {{0.5, 0.5, 0.5, 0}};
    f.handle->Write_Line(f.handle, grey, 0);
    f.handle->Close_File(f.handle);

    // Cleared so that the append below works with the size found in the file and not with the one
    // given to the writer.
    w = h = 0;
    ASSERT_EQ(f.open(READ_MODE, &w, &h), 1);
    Colour line[1];
    int number;
    EXPECT_EQ(f.handle->Read_Line(f.handle, line, &number), 1);
    EXPECT_EQ(f.handle->Read_Line(f.handle, line, &number), 0);
    f.handle->Close_File(f.handle);
    ASSERT_EQ(f.open(APPEND_MODE, &w, &h), 1);
    EXPECT_EQ(f.handle->Mode, APPEND_MODE);
    // Write_Line is given no pixel count, so the handle has to hold the right width before a line
    // is appended.
    EXPECT_EQ(f.handle->Width, 1);
    Colour white[1] = {{1, 1, 1, 0}};
    f.handle->Write_Line(f.handle, white, 1);
    f.handle->Close_File(f.handle);
    EXPECT_EQ(Read_Bytes(f.name), Bytes({1, 0, 3, 0, 0, 0, 127, 127, 127, 1, 0, 255, 255, 255}));
}

TEST(DumpOutput, OtherModesAndMissingFiles) {
    File_Handle *handle = Get_Dump_File_Handle();
    // The directory is missing, so not even WRITE_MODE can create the file. It is an array and not
    // a literal because Open_File takes a plain char pointer.
    char name[] = "/no/such/dir/x.dis";
    int w = 1, h = 1;
    // A mode that is none of the three returns 1 although nothing is opened. A caller can tell
    // this from a real success only by File_Open, which stays 0.
    EXPECT_EQ(handle->Open_File(handle, name, &w, &h, 0, 7), 1);
    EXPECT_EQ(handle->File_Open, 0);
    EXPECT_EQ(handle->Open_File(handle, name, &w, &h, 0, WRITE_MODE), 0);
    EXPECT_EQ(handle->Open_File(handle, name, &w, &h, 0, READ_MODE), 0);
    EXPECT_EQ(handle->Open_File(handle, name, &w, &h, 0, APPEND_MODE), 0);
    EXPECT_EQ(handle->File_Open, 0);
}

// ---------------------------------------------------------------- image-map pictures

Image Read_Dump(const std::string &path) {
    Image image{};
    // A copy that can be changed, because the reader takes a plain char pointer and path is const.
    std::string name = path;
    Read_Dump_Image(&image, name.data());
    return image;
}

// Builds one line record by channel, as the writer lays it out. Number 3 with pixels {1, 2, 3} and
// {4, 5, 6} gives 3 0, then 1 4, 2 5, 3 6.
std::string Dump_Line(int number, std::vector<Rgb> pixels) {
    std::string s = Bytes({number & 0xFF, number >> 8});
    for (const Rgb &p : pixels) s.push_back(static_cast<char>(p.r));
    for (const Rgb &p : pixels) s.push_back(static_cast<char>(p.g));
    for (const Rgb &p : pixels) s.push_back(static_cast<char>(p.b));
    return s;
}

TEST(DumpPicture, LinesAtTheirNumbersAndTheRestBlack) {
    // 2 x 4: lines 3 and 0 given out of order, line 1 twice (the later
    // wins), a line 9 that is not in the picture, line 2 missing.
    std::string file = Bytes({2, 0, 4, 0}) + Dump_Line(3, {{1, 2, 3}, {4, 5, 6}}) +
                       Dump_Line(0, {{10, 20, 30}, {40, 50, 60}}) +
                       Dump_Line(1, {{7, 7, 7}, {8, 8, 8}}) + Dump_Line(9, {{99, 99, 99}, {9, 9, 9}}) +
                       Dump_Line(1, {{70, 71, 72}, {80, 81, 82}});
    Image image = Read_Dump(Scratch_File(file));
    EXPECT_EQ(image.Columns, 2);
    EXPECT_EQ(image.Lines, 4);
    EXPECT_EQ(image.Image_Width, 2.0);
    EXPECT_EQ(image.Image_Height, 4.0);
    EXPECT_EQ(image.Colour_Map_Size, 0);
    EXPECT_EQ(image.Image_Colour_Map, nullptr);
    // Rows in picture order, not in file order. Row 2 has no record in the file and has to come
    // out black.
    const Rgb expected[4][2] = {{{10, 20, 30}, {40, 50, 60}},
                                {{70, 71, 72}, {80, 81, 82}},
                                {{0, 0, 0}, {0, 0, 0}},
                                {{1, 2, 3}, {4, 5, 6}}};
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 2; x++) EXPECT_EQ(Pixel(image, x, y), expected[y][x]) << x << "," << y;
}

TEST(DumpPicture, RoundTripThroughTheWriter) {
    Dump_File f;
    int w = 3, h = 2;
    ASSERT_EQ(f.open(WRITE_MODE, &w, &h), 1);
    Colour line0[3] = {{1, 0, 0, 0}, {0.5, 0.25, 0.75, 0}, {0, 0, 1, 0}};
    Colour line1[3] = {{0.75, 0.75, 0.75, 0}, {0, 1, 0, 0}, {1, 1, 1, 0}};
    f.handle->Write_Line(f.handle, line1, 1);
    f.handle->Write_Line(f.handle, line0, 0);
    f.handle->Close_File(f.handle);
    Image image = Read_Dump(f.name);
    const Rgb expected[2][3] = {{{255, 0, 0}, {127, 63, 191}, {0, 0, 255}},
                                {{191, 191, 191}, {0, 255, 0}, {255, 255, 255}}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) EXPECT_EQ(Pixel(image, x, y), expected[y][x]);
}

// Both sizes are 7FFF hex = 32767. At 3 bytes a pixel the full picture would take over 3 GB, while
// the one line present takes about 98 KB.
TEST(DumpPicture, HugeHeaderWithOneLineReadsInLittleMemory) {
    std::vector<Rgb> pixels(32767, Rgb{5, 6, 7});
    std::string file = Bytes({0xFF, 0x7F, 0xFF, 0x7F}) + Dump_Line(32766, pixels);
    Image image = Read_Dump(Scratch_File(file));
    // The last pixel of the last line, the only line in the file. The check after it falls on a
    // line without data.
    EXPECT_EQ(Pixel(image, 32766, 32766), (Rgb{5, 6, 7}));
    EXPECT_EQ(Pixel(image, 0, 0), (Rgb{0, 0, 0}));
}

TEST(DumpPicture, BrokenFilesEndWithAMessage) {
    struct Case {
        const char *what;
        std::string bytes;
        // A file shorter than its header fails while it is being opened, hence "Cannot open".
        // Files with a whole header get as far as the later messages.
        const char *message;  // followed by the file's name
    } cases[] = {
        {"empty", "", "Cannot open dump file "},
        {"half a header", Bytes({2, 0, 1}), "Cannot open dump file "},
        {"zero width", Bytes({0, 0, 1, 0}), "Invalid dump file "},
        {"zero height", Bytes({1, 0, 0, 0}) + Dump_Line(0, {{1, 1, 1}}), "Invalid dump file "},
        {"cut inside a line", Bytes({2, 0, 1, 0}) + Dump_Line(0, {{1, 1, 1}, {2, 2, 2}}).substr(0, 5),
         "Invalid dump file "},
        {"65535 x 65535 in 64 bytes", Bytes({0xFF, 0xFF, 0xFF, 0xFF}) + std::string(60, '\0'),
         "Cannot allocate memory for picture: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = Scratch_File(c.bytes);
        // The reader ends the process, so each case runs in a child process and the loop goes on.
        // The anchors at both ends allow no other text on the error output.
        EXPECT_EXIT(Read_Dump(path), ExitedWithCode(1), std::string("^") + c.message + path + "\n$");
    }
    // When the file itself cannot be opened, the system's reason and the name looked for follow
    // the first line. The brackets are escaped because the text is a regular expression.
    EXPECT_EXIT(Read_Dump("no/such.dis"), ExitedWithCode(1), 
                "^Cannot open dump file no/such.dis\n"
                "no/such.dis: No such file or directory \\(looked for no/such.dis\\)\n");
}

}  // namespace

namespace {

// On Linux /dev/full can be opened for writing, but writes to it fail for lack of space. So the
// open must succeed, and the error has to come from Write_Line itself, before any Close_File.
TEST(DumpOutput, AFailedWriteIsReported) {
    // A full disk: the line cannot be committed.
    SKIP_WITHOUT_FULL_DEVICE();
    File_Handle *handle = Get_Dump_File_Handle();
    char name[] = "/dev/full";
    int w = 1, h = 1;
    ASSERT_EQ(handle->Open_File(handle, name, &w, &h, 0, WRITE_MODE), 1);
    Colour line[1] = {{1, 1, 1, 0}};
    EXPECT_EXIT(handle->Write_Line(handle, line, 0), testing::ExitedWithCode(1),
                "^Error writing output file /dev/full\n$");
}

}  // namespace
