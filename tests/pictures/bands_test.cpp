// Band files read, checked and joined: what a part says of where it lies,
// every way parts can fail to make one picture, and the bytes of the
// joined file.
#include "pictures/bands.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "picture_test_util.h"

namespace {

// Gives the low byte first, as both band formats store their numbers: 300 (0x012C) becomes 0x2C
// 0x01. The braces build a string of exactly two chars, so zero bytes are kept; bits above the
// sixteenth are dropped.
std::string word(int value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// A line whose every byte tells its picture line and its place in it.
std::string line_bytes(int y, int size) {
    std::string line;
    for (int i = 0; i < size; i++) line += static_cast<char>(y * 16 + i);
    return line;
}

std::string targa_header(int y_origin, int width, int height) {
    // Starting from zeros leaves the id length, colour map and x origin at 0, so only the fields
    // that matter are set below.
    std::string h(18, '\0');
    // Type 2 is uncompressed true colour.
    h[2] = 2;
    h.replace(10, 2, word(y_origin));
    h.replace(12, 2, word(width));
    h.replace(14, 2, word(height));
    h[16] = 24;
    // Bit 0x20 of the descriptor says that the lines run from the top down.
    h[17] = 0x20;
    return h;
}

// A Targa band of lines first .. first + count - 1.
std::string targa_band(int first, int count, int width, int height) {
    // The header carries the height of the whole picture, not of the band, so nothing in it gives
    // count; a reader has to work that out from the file's length.
    std::string file = targa_header(first, width, height);
    // Bytes depend on the line's number in the picture, not in the band, so bands joined correctly
    // equal targa_band(0, height, width, height) byte for byte.
    for (int y = first; y < first + count; y++) file += line_bytes(y, 3 * width);
    return file;
}

// A dump band holding the given lines, in the order given.
std::string dump_band(const std::vector<int> &lines, int width, int height) {
    // A dump has a four-byte header, then for each line a two-byte number and 3 * width bytes of
    // pixels. At width 2 a line takes 8 bytes, which the cut cases below rely on.
    std::string file = word(width) + word(height);
    for (int y : lines) file += word(y) + line_bytes(y, 3 * width);
    return file;
}

// Uses EXPECT because the ASSERT macros return from a void function only. After a failure the
// caller still gets the part, and its own checks run on whatever it holds.
Band_Part read_ok(const std::string &bytes) {
    Band_Part part;
    std::string problem;
    EXPECT_TRUE(Read_Band_Part(Scratch_File(bytes), &part, &problem)) << problem;
    return part;
}

std::string refusal(const std::string &bytes) {
    Band_Part part;
    std::string problem;
    EXPECT_FALSE(Read_Band_Part(Scratch_File(bytes), &part, &problem));
    return problem;
}

// The base name of a raw band whose channel files hold the given bytes.
std::string raw_band(const std::string &red, const std::string &green, const std::string &blue) {
    // Serves as a stem: the channel extensions are appended to the whole name, and that same stem
    // is what Read_Raw_Band_Part takes.
    std::string base = Scratch_File("", ".raw");
    // The first pair is spelled out so that the list's element type can be deduced from it; the
    // bare braces after it cannot supply one. The pairs hold pointers, so the strings are not
    // copied.
    for (auto [extension, bytes] : {std::pair{".r8", &red}, {".g8", &green}, {".b8", &blue}}) {
        std::ofstream out(base + extension, std::ios::binary);
        out << *bytes;
    }
    return base;
}

// Names come in the order readdir gives them, which is unspecified, so callers compare a single
// name or just the count. A directory that cannot be opened gives an empty list.
std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Tests that list the directory after a join count on it having been empty before.
std::string new_dir() {
    return New_Test_Directory("bands-test");
}

}  // namespace

// ---------------------------------------------------------------- reading a part

TEST(Band_Part, TargaBandLiesFromItsYOriginForAsManyLinesAsItHolds) {
    // The file has 18 + 2 * 12 = 42 bytes: the 24 after the header, at 3 * 4 bytes a line, make
    // the 2 lines expected.
    Band_Part part = read_ok(targa_band(3, 2, 4, 10));
    EXPECT_EQ(part.format, Band_Format::TARGA);
    EXPECT_EQ(part.width, 4);
    EXPECT_EQ(part.height, 10);
    EXPECT_EQ(part.first_line, 3);
    EXPECT_EQ(part.line_count, 2);
}

TEST(Band_Part, DumpBandKeepsTheNumbersOfItsLinesInFileOrder) {
    Band_Part part = read_ok(dump_band({5, 2, 3}, 3, 7));
    EXPECT_EQ(part.format, Band_Format::DUMP);
    EXPECT_EQ(part.width, 3);
    EXPECT_EQ(part.height, 7);
    // The order matters because a line's position in this list is also its position in the file,
    // which the plan records as index.
    EXPECT_EQ(part.line_numbers, (std::vector<uint16_t>{5, 2, 3}));
}

// A file that is only a header is a valid band, so a part with no lines must pass here and in
// Plan_Join.
TEST(Band_Part, EmptyBandsHoldNoLines) {
    EXPECT_EQ(read_ok(targa_header(4, 2, 8)).line_count, 0);
    EXPECT_EQ(read_ok(word(2) + word(8)).line_count, 0);
}

TEST(Band_Part, FilesThatAreNotWholeBandsAreRefused) {
    // Each of these four bands differs from a good one in a single byte, so the refusal can only
    // come from that byte.
    std::string wrong_type = targa_band(0, 1, 2, 2);
    wrong_type[2] = 10;  // run-length encoded
    std::string colour_map = targa_band(0, 1, 2, 2);
    // Byte 5 belongs to the colour map's length. The flag in byte 1 stays 0, so looking at the
    // flag alone would not refuse this file.
    colour_map[5] = 1;
    std::string x_origin = targa_band(0, 1, 2, 2);
    x_origin[8] = 1;
    std::string bottom_up = targa_band(0, 1, 2, 2);
    bottom_up[17] = 0;
    struct Case {
        const char *what;
        std::string bytes;
        const char *says;
    } cases[] = {
        {"empty", "", "too short"},
        {"one byte", "\x02", "too short"},
        {"half a Targa header", targa_band(0, 1, 2, 2).substr(0, 10), "too short for a Targa"},
        {"half a dump header", word(2) + "\x01", "too short for a dump"},
        {"Targa of another type", wrong_type, "not an uncompressed 24-bit Targa"},
        {"Targa with a colour map", colour_map, "not an uncompressed 24-bit Targa"},
        {"Targa with an x origin", x_origin, "not an uncompressed 24-bit Targa"},
        {"Targa from the bottom up", bottom_up, "not an uncompressed 24-bit Targa"},
        {"Targa of width 0", targa_header(0, 0, 5), "0 x 5"},
        {"Targa of height 0", targa_header(0, 5, 0), "5 x 0"},
        {"dump of height 0", word(3) + word(0), "3 x 0"},
        {"Targa cut inside a line", targa_band(0, 2, 2, 4).substr(0, 18 + 8), "ends inside a line"},
        {"dump cut inside a line", dump_band({0, 1}, 2, 4).substr(0, 4 + 8 + 3), "ends inside a line"},
        {"dump cut after a line number", dump_band({0}, 2, 4) + word(1), "ends inside a line"},
        {"Targa band below its picture", targa_band(3, 2, 2, 4), "lines 3 to 4, beyond the 4 lines"},
        {"dump line beyond its picture", dump_band({0, 4}, 2, 4), "numbered 4, beyond the 4 lines"},
        {"dump of more lines than its picture", dump_band({0, 1, 0}, 2, 2), "3 lines, more than the 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string problem = refusal(c.bytes);
        // Only a fragment is matched, so the rest of a message may change, but the numbers and
        // words quoted in the table may not.
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    }
}

TEST(Band_Part, MissingFilesDirectoriesAndPipesAreRefused) {
    Band_Part part;
    std::string problem;
    EXPECT_FALSE(Read_Band_Part("/nonexistent/band.tga", &part, &problem));
    EXPECT_NE(problem.find("cannot open /nonexistent/band.tga"), std::string::npos) << problem;
    EXPECT_FALSE(Read_Band_Part(new_dir(), &part, &problem));
    EXPECT_NE(problem.find("not a regular file"), std::string::npos) << problem;
    // A pipe with no writer is refused at once, not waited for.
    std::string fifo = new_dir() + "/band.tga";
    // Must succeed before the read: with no pipe there, the file would be refused for being absent
    // instead.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(Read_Band_Part(fifo, &part, &problem));
    EXPECT_NE(problem.find("not a regular file"), std::string::npos) << problem;
}

TEST(Band_Part, RawBandHoldsTheLinesOfItsChannelFiles) {
    Band_Part part;
    std::string problem;
    // Raw files have no header, so the caller supplies width 3 and height 5. With one byte a
    // pixel, 6 bytes in each channel make 2 lines.
    ASSERT_TRUE(Read_Raw_Band_Part(raw_band("abcdef", "ABCDEF", "uvwxyz"), 3, 5, &part, &problem))
        << problem;
    EXPECT_EQ(part.format, Band_Format::RAW);
    EXPECT_EQ(part.line_count, 2);

    // At width 3, 5 bytes are no whole number of lines; 3 bytes are one whole line, but red and
    // blue have two; 18 bytes are 6 lines, one more than the height given.
    struct Case {
        const char *what;
        std::string red, green, blue;
        const char *says;
    } cases[] = {
        {"red cut inside a line", "abcde", "ABCDEF", "uvwxyz", "ends inside a line of 3"},
        {"green a line short", "abcdef", "ABC", "uvwxyz", "different numbers of lines"},
        {"more lines than the picture", std::string(18, 'r'), std::string(18, 'g'),
         std::string(18, 'b'), "6 lines, more than the 5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Read_Raw_Band_Part(raw_band(c.red, c.green, c.blue), 3, 5, &part, &problem));
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    }
    EXPECT_FALSE(Read_Raw_Band_Part("/nonexistent/band", 3, 5, &part, &problem));
    // With all three channels absent, the message names the red one.
    EXPECT_NE(problem.find("cannot open /nonexistent/band.r8"), std::string::npos) << problem;
}

// ---------------------------------------------------------------- the plan

namespace {

Band_Part targa_part(const char *name, int first, int count, int width = 2, int height = 6) {
    Band_Part part;
    part.name = name;
    part.format = Band_Format::TARGA;
    part.width = width;
    part.height = height;
    part.first_line = first;
    part.line_count = count;
    return part;
}

Band_Part dump_part(const char *name, std::vector<uint16_t> lines, int width = 2, int height = 6) {
    Band_Part part;
    part.name = name;
    part.format = Band_Format::DUMP;
    part.width = width;
    part.height = height;
    // Has to be taken before the next line moves the vector away.
    part.line_count = static_cast<int>(lines.size());
    part.line_numbers = std::move(lines);
    return part;
}

Band_Part raw_part(const char *name, int count, int width = 2, int height = 6) {
    // Every raw part starts with first_line 0, since its files do not say where it lies; Plan_Join
    // works that out from the order of the parts.
    Band_Part part = targa_part(name, 0, count, width, height);
    part.format = Band_Format::RAW;
    return part;
}

}  // namespace

TEST(Plan_Join, LinesComeFromTheirPartsWhateverTheOrderOfTheParts) {
    std::vector<Band_Part> parts = {targa_part("c", 4, 2), targa_part("a", 0, 3),
                                    targa_part("empty", 2, 0), targa_part("b", 3, 1)};
    Join_Plan plan;
    std::string problem;
    ASSERT_TRUE(Plan_Join(parts, &plan, &problem)) << problem;
    // Stops the test here if the size is wrong, as the loop below indexes all six lines.
    ASSERT_EQ(plan.lines.size(), 6u);
    int want[6][2] = {{1, 0}, {1, 1}, {1, 2}, {3, 0}, {0, 0}, {0, 1}};
    for (int y = 0; y < 6; y++) {
        EXPECT_EQ(plan.lines[y].part, want[y][0]) << "line " << y;
        EXPECT_EQ(plan.lines[y].index, want[y][1]) << "line " << y;
    }
}

TEST(Plan_Join, DumpLinesArePlacedByTheirNumbers) {
    std::vector<Band_Part> parts = {dump_part("odd", {5, 1, 3}), dump_part("even", {0, 2, 4})};
    Join_Plan plan;
    std::string problem;
    ASSERT_TRUE(Plan_Join(parts, &plan, &problem)) << problem;
    int want[6][2] = {{1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}, {0, 0}};
    for (int y = 0; y < 6; y++) {
        EXPECT_EQ(plan.lines[y].part, want[y][0]) << "line " << y;
        EXPECT_EQ(plan.lines[y].index, want[y][1]) << "line " << y;
    }
}

TEST(Plan_Join, RawPartsFollowOneAnotherAsGiven) {
    std::vector<Band_Part> parts = {raw_part("top", 4), raw_part("bottom", 2)};
    Join_Plan plan;
    std::string problem;
    ASSERT_TRUE(Plan_Join(parts, &plan, &problem)) << problem;
    // Plan_Join writes to the caller's parts: this was 0 before the call and is now 4, the number
    // of lines in the part above.
    EXPECT_EQ(parts[1].first_line, 4);
    EXPECT_EQ(plan.lines[3].part, 0);
    EXPECT_EQ(plan.lines[4].part, 1);
    EXPECT_EQ(plan.lines[4].index, 0);
}

TEST(Plan_Join, PartsThatDoNotMakeOnePictureAreRefused) {
    struct Case {
        const char *what;
        std::vector<Band_Part> parts;
        const char *says;
    } cases[] = {
        {"nothing", {}, "no parts"},
        {"a band missing in the middle",
         {targa_part("a", 0, 2), targa_part("c", 4, 2)},
         "lines 2 to 3 of the picture are in none of the parts"},
        {"the last line missing",
         {targa_part("a", 0, 3), targa_part("b", 3, 2)},
         "line 5 of the picture is in none"},
        {"the first band missing", {targa_part("b", 3, 3)}, "lines 0 to 2 of the picture"},
        {"bands that overlap",
         {targa_part("a", 0, 4), targa_part("b", 3, 3)},
         "line 3 is in both a and b: the bands overlap"},
        {"one band twice",
         {targa_part("a", 0, 3), targa_part("a", 0, 3)},
         "line 0 is in both a and a"},
        {"a dump line twice in a part",
         {dump_part("d", {0, 1, 2, 1, 3, 4})},
         "line 1 is in d twice"},
        {"different widths",
         {targa_part("a", 0, 3), targa_part("b", 3, 3, 4)},
         "a is 2 pixels wide, b 4"},
        {"different pictures",
         {targa_part("a", 0, 3), targa_part("b", 3, 3, 2, 7)},
         "a is a band of a picture of 6 lines, b of 7"},
        {"different formats",
         {targa_part("a", 0, 3), dump_part("b", {3, 4, 5})},
         "a is a Targa file, b a dump file"},
        {"raw lines missing", {raw_part("a", 2), raw_part("b", 3)}, "hold 5 lines, the picture 6"},
        {"raw lines too many", {raw_part("a", 4), raw_part("b", 3)}, "hold 7 lines, the picture 6"},
        {"a line outside the picture", {targa_part("a", 4, 3)}, "holds line 6, outside"},
    };
    // Not const, because Plan_Join may change the parts it is given.
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        Join_Plan plan;
        std::string problem;
        EXPECT_FALSE(Plan_Join(c.parts, &plan, &problem));
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    }
}

// ---------------------------------------------------------------- the joined file

namespace {

// Joins band files (bytes) of the given kind into dir/out.
bool join(const std::vector<std::string> &bands, const std::string &output,
          std::string *problem) {
    std::vector<Band_Part> parts;
    for (const std::string &bytes : bands) {
        Band_Part part;
        // Stops at the first band that cannot be read, leaving that band's message in problem.
        if (!Read_Band_Part(Scratch_File(bytes), &part, problem)) return false;
        parts.push_back(part);
    }
    Join_Plan plan;
    // The order is needed: the plan is filled before it is used, and a refused plan means that
    // nothing is written.
    return Plan_Join(parts, &plan, problem) && Write_Joined_Picture(parts, plan, output, problem);
}

}  // namespace

TEST(Write_Joined_Picture, TargaHasTheHeaderOfARenderFromLineZero) {
    std::string dir = new_dir();
    std::string problem;
    ASSERT_TRUE(join({targa_band(2, 3, 2, 5), targa_band(0, 2, 2, 5)}, dir + "/out.tga", &problem))
        << problem;
    // Also checks that the y origin is back to 0, though the first band given had 2 there.
    EXPECT_EQ(Read_Bytes(dir + "/out.tga"), targa_band(0, 5, 2, 5));
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"out.tga"});
}

TEST(Write_Joined_Picture, DumpLinesAreWrittenInPictureOrder) {
    std::string dir = new_dir();
    std::string problem;
    ASSERT_TRUE(join({dump_band({3, 1}, 2, 4), dump_band({0, 2}, 2, 4)}, dir + "/out.dis",
                     &problem))
        << problem;
    // Each line keeps its number in front of it, so the joined dump is itself a band that holds
    // every line, now in rising order.
    EXPECT_EQ(Read_Bytes(dir + "/out.dis"), dump_band({0, 1, 2, 3}, 2, 4));
}

TEST(Write_Joined_Picture, RawChannelsAreJoinedEachIntoItsFile) {
    std::string dir = new_dir();
    // Read directly, as join() above handles only formats that describe themselves. At width 2 the
    // parts hold 1 and 2 lines, which fill the height of 3.
    std::vector<Band_Part> parts(2);
    std::string problem;
    ASSERT_TRUE(Read_Raw_Band_Part(raw_band("ab", "cd", "ef"), 2, 3, &parts[0], &problem));
    ASSERT_TRUE(Read_Raw_Band_Part(raw_band("ghij", "klmn", "opqr"), 2, 3, &parts[1], &problem));
    Join_Plan plan;
    ASSERT_TRUE(Plan_Join(parts, &plan, &problem)) << problem;
    // For raw output the name is a stem again, to which the three channel extensions are added.
    ASSERT_TRUE(Write_Joined_Picture(parts, plan, dir + "/pic", &problem)) << problem;
    EXPECT_EQ(Read_Bytes(dir + "/pic.r8"), "abghij");
    EXPECT_EQ(Read_Bytes(dir + "/pic.g8"), "cdklmn");
    EXPECT_EQ(Read_Bytes(dir + "/pic.b8"), "efopqr");
    EXPECT_EQ(names_in(dir).size(), 3u);
}

TEST(Write_Joined_Picture, JoinedFileReplacesAnOldOneWithTheUsualPermissions) {
    std::string dir = new_dir();
    std::string output = dir + "/out.tga";
    { std::ofstream old(output); old << "old picture"; }
    std::string problem;
    ASSERT_TRUE(join({targa_band(0, 2, 1, 2)}, output, &problem)) << problem;
    EXPECT_EQ(Read_Bytes(output), targa_band(0, 2, 1, 2));
    struct stat st;
    ASSERT_EQ(stat(output.c_str(), &st), 0);
    // The mask can be read only by setting it, so it is set to 0 and put back at once. A file
    // created between the two calls would get the wrong permissions.
    mode_t mask = umask(0);
    umask(mask);
    // With a mask of 022, for example, the file must have mode 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(Write_Joined_Picture, PartChangedAfterTheCheckLeavesTheOutputAsItWas) {
    // The shortened Targa runs out of bytes after 1 of its 3 planned lines. The renumbered dump
    // keeps its length, so only comparing the line numbers again while writing can reveal the
    // change.
    struct Case {
        const char *what;
        std::string band, changed;
        const char *says;
    } cases[] = {
        {"Targa band cut short", targa_band(0, 3, 2, 3), targa_band(0, 1, 2, 3), "cut short"},
        {"dump lines renumbered", dump_band({0, 1, 2}, 2, 3), dump_band({0, 2, 1}, 2, 3),
         "changed while it was being joined"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = new_dir();
        std::string output = dir + "/out";
        { std::ofstream old(output); old << "old picture"; }
        std::string path = Scratch_File(c.band);
        std::vector<Band_Part> parts(1);
        std::string problem;
        ASSERT_TRUE(Read_Band_Part(path, &parts[0], &problem)) << problem;
        Join_Plan plan;
        ASSERT_TRUE(Plan_Join(parts, &plan, &problem)) << problem;
        { std::ofstream now(path, std::ios::binary); now << c.changed; }
        // The inner block has closed the stream by now, so the changed bytes are in the file while
        // parts and plan still describe the old ones.
        EXPECT_FALSE(Write_Joined_Picture(parts, plan, output, &problem));
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        // The old picture must survive a join that fails partway, so the output may be replaced
        // only once the new file is complete.
        EXPECT_EQ(Read_Bytes(output), "old picture");
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"out"});  // no temporary file left
    }
}

TEST(Write_Joined_Picture, OutputInADirectoryThatDoesNotExistIsRefused) {
    std::string problem;
    // The band is a whole picture of one line, so reading and planning succeed and the refusal
    // comes from the writing step.
    EXPECT_FALSE(join({targa_band(0, 1, 1, 1)}, "/nonexistent/out.tga", &problem));
    EXPECT_NE(problem.find("cannot create a file beside /nonexistent/out.tga"), std::string::npos)
        << problem;
}
