// Nothing lost, nothing runaway: an output file that is one of the files
// the run reads, a file continued that is not a picture of its format,
// lines asked for outside the picture, outputs that are pipes or devices,
// directories given as files, and a continued file that is already whole.
// Every refused run leaves every file of its directory as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"
#include "held_output.h"

namespace {

// A red ball in the middle of a black picture.
const std::string SCENE = "OBJECT SPHERE <0 0 5> 2 END_SPHERE COLOUR RED 1 END_OBJECT\n";

const std::string PARSED = "Parsing...\n\n";

// A fresh directory holding the files given.
std::string Directory_With(const std::map<std::string, std::string> &files) {
    std::string dir = New_Test_Directory("trace-safety");
    for (const auto &[name, content] : files) Write_File(dir + "/" + name, content);
    return dir;
}

Trace_Run Run_In(const std::string &dir, const std::vector<std::string> &args) {
    Trace_Setup setup;
    setup.dir = dir;
    return Run_Trace(args, setup);
}

// Every file of dir with its bytes (the run's own records of its streams
// are gone once it has ended).
std::map<std::string, std::string> Contents(const std::string &dir) {
    std::map<std::string, std::string> contents;
    std::string list = dir + "/.list";
    std::string command = "cd '" + dir + "' && find . -type f ! -name .list > .list";
    if (std::system(command.c_str()) != 0) return contents;
    std::string names = Read_File(list);
    unlink(list.c_str());
    size_t start = 0;
    while (start < names.size()) {
        size_t end = names.find('\n', start);
        std::string name = names.substr(start + 2, end - start - 2);  // after "./"
        contents[name] = Read_File(dir + "/" + name);
        start = end + 1;
    }
    return contents;
}

void Expect_Refused(const Trace_Run &r, const std::string &message) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(r.out.find("Rendering"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Statistics"), std::string::npos) << r.out;
}

std::string Words(const std::vector<std::string> &args) {
    std::string words;
    for (const std::string &a : args) words += a + " ";
    return words;
}

int byte_at(const std::string &data, size_t at) {
    return at < data.size() ? static_cast<unsigned char>(data[at]) : -1;
}

}  // namespace

// ---------------------------------------------------------------- the output is an input

TEST(Safety, AnOutputThatIsAFileTheRunReadsIsRefusedAndNothingIsWritten) {
    // A dump picture of 1 x 1 for an image map.
    const std::string picture("\x01\x00\x01\x00\x00\x00\x7f\x7f\x7f", 9);
    const std::string mapped =
        "OBJECT PLANE <0 0 1> 5 END_PLANE TEXTURE IMAGEMAP DUMP \"map.dis\" END_TEXTURE "
        "END_OBJECT\n";
    struct Case {
        std::vector<std::string> args;
        std::string output, input;  // as the message names them
        std::string link;           // made as "link:target" (hard) or "symlink:target"
    } cases[] = {
        {{"-iscene.dat", "+ft", "-oscene.dat"}, "scene.dat", "scene.dat", ""},
        {{"-iscene.dat", "+fp", "-oscene.dat"}, "scene.dat", "scene.dat", ""},
        {{"-iscene.dat", "+fd", "-oscene.dat", "+c"}, "scene.dat", "scene.dat", ""},
        {{"-iscene.dat", "+ft", "-o./scene.dat"}, "./scene.dat", "scene.dat", ""},
        {{"-iscene.dat", "+ft", "-ohard.tga"}, "hard.tga", "scene.dat", "link:hard.tga"},
        {{"-iscene.dat", "+ft", "-osoft.tga"}, "soft.tga", "scene.dat", "symlink:soft.tga"},
        {{"-imain.dat", "+fd", "-oinc.dat"}, "inc.dat", "inc.dat", ""},
        {{"-imapped.dat", "+fd", "-omap.dis"}, "map.dis", "map.dis", ""},
        {{"-iscene.dat", "-llib", "+ft", "-olib/lib.dat", "-ilib.dat"},
         "lib/lib.dat",
         "lib.dat",
         ""},
        {{"-ichannel.g8", "+fr", "-ochannel"}, "channel.g8", "channel.g8", ""},
        {{"opts", "-iscene.dat", "+ft", "-oopts"}, "opts", "opts", ""},
        {{"-iscene.dat", "+ft", "-otrace.def"}, "trace.def", "trace.def", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Words(c.args));
        std::string dir = Directory_With({{"scene.dat", SCENE},
                                          {"main.dat", "INCLUDE \"inc.dat\"\n"},
                                          {"inc.dat", SCENE},
                                          {"mapped.dat", mapped},
                                          {"map.dis", picture},
                                          {"lib/lib.dat", SCENE},
                                          {"channel.g8", SCENE},
                                          {"opts", "+w4 +h3\n"},
                                          {"trace.def", "+w4 +h3\n"}});
        ASSERT_FALSE(dir.empty());
        if (!c.link.empty()) {
            std::string kind = c.link.substr(0, c.link.find(':'));
            std::string name = dir + "/" + c.link.substr(c.link.find(':') + 1);
            std::string target = dir + "/scene.dat";
            ASSERT_EQ(kind == "link" ? link(target.c_str(), name.c_str())
                                     : symlink(target.c_str(), name.c_str()),
                      0);
        }
        auto before = Contents(dir);
        Trace_Run r = Run_In(dir, c.args);
        Expect_Refused(r, "The output file " + c.output + " is the input file " + c.input +
                              ": choose another output file\n");
        EXPECT_NE(r.out.find(PARSED), std::string::npos) << r.out;  // refused once it is known
        EXPECT_TRUE(Contents(dir) == before);
    }
}

TEST(Safety, AnOutputThatOnlyHasTheSameContentAsAnInputIsWritten) {
    std::string dir = Directory_With({{"scene.dat", SCENE}, {"copy.tga", SCENE}});
    Trace_Run r = Run_In(dir, {"-iscene.dat", "+ft", "-ocopy.tga", "+w4", "+h3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.file("copy.tga").size(), 18u + 4 * 3 * 3);
    EXPECT_EQ(r.file("scene.dat"), SCENE);
}

// ---------------------------------------------------------------- continuing what is not a picture

TEST(Safety, AFileThatCannotBeAPictureOfItsFormatIsNotContinuedNorTouched) {
    // A whole 4 x 3 render of each format to damage.
    std::string dir = Directory_With({{"scene.dat", SCENE}});
    ASSERT_EQ(Run_In(dir, {"-iscene.dat", "+ft", "-ow.tga", "+w4", "+h3"}).status, 0);
    ASSERT_EQ(Run_In(dir, {"-iscene.dat", "+fd", "-ow.dis", "+w4", "+h3"}).status, 0);
    ASSERT_EQ(Run_In(dir, {"-iscene.dat", "+fr", "-ow", "+w4", "+h3"}).status, 0);
    const std::string tga = Read_File(dir + "/w.tga"), dis = Read_File(dir + "/w.dis"),
                      red = Read_File(dir + "/w.r8");
    ASSERT_EQ(tga.size(), 18u + 3 * 12);
    ASSERT_EQ(dis.size(), 4u + 3 * 14);
    ASSERT_EQ(red.size(), 12u);

    const std::string notes = "Hello world, these are my notes\n";
    const int notes_width = byte_at(notes, 0) | byte_at(notes, 1) << 8,
              notes_height = byte_at(notes, 2) | byte_at(notes, 3) << 8;
    std::string jump = dis, gap = dis, beyond = dis, twice = dis, below = tga;
    jump[4 + 2 * 14] = 3;                               // lines 0, 1, 3
    gap[2] = 5;                                         // ... of a picture of 5 lines
    gap[4 + 2 * 14] = 3;
    beyond[4] = 3;                                      // a line numbered 3 of a picture of 3
    twice[4 + 14] = 0;                                  // line 0, then line 0 again
    below[10] = 3;                                      // the header's first line is the height
    const std::string more = tga + tga.substr(18, 12);  // a fourth line of three
    auto cannot = [](const std::string &name, int w, int h) {
        return "Cannot continue " + name + ": it does not hold the lines of a picture of " +
               std::to_string(w) + " x " + std::to_string(h) + " pixels\n";
    };
    struct Case {
        std::string what, format, name, content, message;
        std::vector<std::string> extra;  // more words
        std::string green = "";          // the raw green file, when not the content
    } cases[] = {
        {"a text as a dump",
         "+fd",
         "notes.txt",
         notes,
         cannot("notes.txt", notes_width, notes_height),
         {}},
        {"dump lines that skip one", "+fd", "x.dis", jump, cannot("x.dis", 4, 3), {}},
        {"dump lines that skip one inside the height", "+fd", "x.dis", gap, cannot("x.dis", 4, 5),
         {}},
        {"a dump line beyond the height", "+fd", "x.dis", beyond, cannot("x.dis", 4, 3), {}},
        {"a dump line given twice", "+fd", "x.dis", twice, cannot("x.dis", 4, 3), {}},
        {"a dump whose only line is cut and numbered 1, not 0",
         "+fd",
         "x.dis",
         dis.substr(0, 4) + std::string("\x01\x00\x07", 3),
         cannot("x.dis", 4, 3),
         {}},
        {"a dump whose only line is cut after a number byte that is not 0",
         "+fd",
         "x.dis",
         dis.substr(0, 4) + std::string("\x02", 1),
         cannot("x.dis", 4, 3),
         {}},
        {"a dump cut after its last line",
         "+fd",
         "x.dis",
         dis + dis.substr(4, 5),
         cannot("x.dis", 4, 3),
         {}},
        {"a Targa file of more lines than its height",
         "+ft",
         "x.tga",
         more,
         cannot("x.tga", 4, 3),
         {}},
        {"a Targa file whose first line is its height",
         "+ft",
         "x.tga",
         below,
         "Cannot continue x.tga: its header gives a first line of 3, not below the height of 3\n"
         "Error opening output file\n",
         {}},
        {"raw files longer than the picture",
         "+fr",
         "x",
         red + red.substr(0, 4),
         cannot("x", 4, 3),
         {"+w4", "+h3"}},
        {"a raw green file longer than its red one",
         "+fr",
         "x",
         red.substr(0, 4),
         cannot("x", 4, 3),
         {"+w4", "+h3"},
         red.substr(0, 6)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = c.name;
        std::map<std::string, std::string> files = {{"scene.dat", SCENE}};
        if (c.format == "+fr") {
            for (const char *ext : {".r8", ".g8", ".b8"}) files[name + ext] = c.content;
        } else {
            files[name] = c.content;
        }
        if (!c.green.empty()) files[name + ".g8"] = c.green;
        std::string case_dir = Directory_With(files);
        auto before = Contents(case_dir);
        std::vector<std::string> args = {"-iscene.dat", c.format, "-o" + name, "+c"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        Trace_Run r = Run_In(case_dir, args);
        Expect_Refused(r, c.message);
        EXPECT_TRUE(Contents(case_dir) == before);
    }
}

TEST(Safety, OnlyARegularFileIsContinued) {
    std::string dir = Directory_With({{"scene.dat", SCENE}});
    ASSERT_EQ(mkdir((dir + "/adir").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir + "/pipe.tga").c_str(), 0644), 0);
    // Reading a pipe would wait for a writer: refused before it is opened.
    for (const char *name : {"adir", "pipe.tga"}) {
        SCOPED_TRACE(name);
        Trace_Run r = Run_In(dir, {"-iscene.dat", "+ft", std::string("-o") + name, "+c"});
        Expect_Refused(r, std::string("Cannot continue ") + name + ": it is not a regular file\n");
    }
}

// ---------------------------------------------------------------- lines outside the picture

TEST(Safety, TheLinesRenderedStayInsideThePicture) {
    std::string dir = Directory_With({{"scene.dat", SCENE}});
    Trace_Run whole = Run_In(dir, {"-iscene.dat", "+ft", "-owhole.tga", "+w16", "+h12"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string picture = whole.file("whole.tga");
    ASSERT_EQ(picture.size(), 18u + 12 * 16 * 3);
    Trace_Run dump = Run_In(dir, {"-iscene.dat", "+fd", "-owhole.dis", "+w16", "+h12"});
    ASSERT_EQ(dump.status, 0) << dump.err;

    // A first line below 0 is held at 0, a last line beyond the height at
    // the height: the whole picture under a header that says so.
    struct Case {
        std::vector<std::string> words;
        std::string settings;
    } cases[] = {
        {{"+s-1"}, "-s0 -e12\n"},
        {{"+s-40000"}, "-s0 -e12\n"},
        {{"+e50"}, "-s0 -e12\n"},
        {{"+s-3", "+e99999"}, "-s0 -e12\n"},
    };
    for (const Case &c : cases) {
        for (const char *format : {"t", "d"}) {
            std::vector<std::string> args = {"-iscene.dat", std::string("+f") + format, "-oout",
                                             "+w16", "+h12"};
            args.insert(args.end(), c.words.begin(), c.words.end());
            SCOPED_TRACE(Words(args));
            Trace_Run r = Run_In(dir, args);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find(c.settings), std::string::npos) << r.out;
            EXPECT_TRUE(r.file("out") == (format[0] == 't' ? picture : dump.file("whole.dis")));
        }
    }

    // A first line at or beyond the height renders nothing but lines below
    // the picture: refused before anything is opened.
    for (const char *first : {"+s12", "+s13", "+s32767"}) {
        SCOPED_TRACE(first);
        std::remove((dir + "/out").c_str());
        Trace_Run r = Run_In(dir, {"-iscene.dat", "+ft", "-oout", "+w16", "+h12", first});
        Expect_Refused(r, "\nThe first line must be below the picture's height of 12, not " +
                              std::string(first + 2) + "\n");
        EXPECT_EQ(r.out, TITLE);
        EXPECT_FALSE(r.exists("out"));
    }
    // The last line of the picture alone is fine.
    Trace_Run last = Run_In(dir, {"-iscene.dat", "+ft", "-oout", "+w16", "+h12", "+s11"});
    ASSERT_EQ(last.status, 0) << last.err;
    EXPECT_EQ(last.file("out").size(), 18u + 16 * 3);

    // Continued, the height is the file's: +e beyond it is held to it.
    std::string cut = picture.substr(0, 18 + 5 * 16 * 3);
    Trace_Setup setup;
    setup.dir = dir;
    setup.files["out"] = cut;
    Trace_Run continued =
        Run_Trace({"-iscene.dat", "+ft", "-oout", "+c", "+e40", "+w3", "+h2"}, setup);
    ASSERT_EQ(continued.status, 0) << continued.err;
    EXPECT_TRUE(continued.file("out") == picture);
    EXPECT_NE(continued.out.find("# Pixels:         112"), std::string::npos) << continued.out;
}

// ---------------------------------------------------------------- outputs that are not files

TEST(Safety, APipeAsTheOutputStaysOpenAndAReaderThatGoesIsAWriteError) {
    std::string dir = Directory_With({{"scene.dat", SCENE}});
    Trace_Run file = Run_In(dir, {"-iscene.dat", "+ft", "-ofile.tga", "+w400", "+h30"});
    ASSERT_EQ(file.status, 0) << file.err;
    const std::string picture = file.file("file.tga");

    // A reader that takes everything gets the whole picture: without a
    // buffer the file is not closed after each line (its reader would see
    // the end of it there).
    for (const char *buffer : {"", "+b1"}) {
        SCOPED_TRACE(buffer);
        Held_Output pipe(dir + "/pipe.tga");
        ASSERT_TRUE(pipe.ok());
        std::thread reader([&] { pipe.Read_To_End(); });
        std::vector<std::string> args = {"-iscene.dat", "+ft", "-opipe.tga", "+w400", "+h30"};
        if (*buffer != '\0') args.push_back(buffer);
        Trace_Run r = Run_In(dir, args);
        reader.join();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(pipe.bytes() == picture);
    }

    // A reader that goes after a line (the picture is larger than the
    // pipe holds): the next write fails, and ends the render with its
    // message, not with a signal.
    auto pipe = std::make_unique<Held_Output>(dir + "/pipe.tga");
    ASSERT_TRUE(pipe->ok());
    ASSERT_LT(pipe->capacity(), picture.size() / 2);
    Trace_Run r;
    std::thread render([&] {
        r = Run_In(dir, {"-iscene.dat", "+ft", "-opipe.tga", "+w400", "+h30"});
    });
    EXPECT_TRUE(pipe->Hold_At(18 + 1200));
    pipe.reset();
    render.join();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error writing output file pipe.tga\n");
    EXPECT_EQ(r.out.find("Statistics"), std::string::npos);

    // A device that takes everything.
    Trace_Run null = Run_In(dir, {"-iscene.dat", "+ft", "-o/dev/null", "+w400", "+h30"});
    EXPECT_EQ(null.status, 0) << null.err;
    EXPECT_EQ(null.err, "");
}

TEST(Safety, AFullDeviceIsAWriteErrorInEveryFormAndBuffer) {
    SKIP_WITHOUT_FULL_DEVICE();
    for (std::vector<std::string> words :
         {std::vector<std::string>{"+ft"}, {"+ft", "+b1"}, {"+fd"}, {"+fd", "+b1"}}) {
        words.insert(words.begin(), {"-iscene.dat", "-o/dev/full", "+w4", "+h2"});
        SCOPED_TRACE(Words(words));
        Trace_Setup setup;
        setup.files["scene.dat"] = SCENE;
        Trace_Run r = Run_Trace(words, setup);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error writing output file /dev/full\n");
        EXPECT_EQ(r.out.find("Statistics"), std::string::npos);
    }
}

// ---------------------------------------------------------------- directories

TEST(Safety, ADirectoryIsNotAFileToRead) {
    std::string dir = Directory_With(
        {{"scene.dat", SCENE}, {"main.dat", "INCLUDE \"adir\"\n" + SCENE}, {"lib/adir", SCENE}});
    ASSERT_EQ(mkdir((dir + "/adir").c_str(), 0755), 0);
    auto before = Contents(dir);

    Trace_Run scene = Run_In(dir, {"-iadir", "+ft", "-oout.tga"});
    Expect_Refused(scene, "Cannot open input file\nadir: Is a directory\n");
    EXPECT_FALSE(scene.exists("out.tga"));

    Trace_Run include = Run_In(dir, {"-imain.dat", "+ft", "-oout.tga"});
    Expect_Refused(include,
                   "Cannot open include file: adir\n"
                   "adir: Is a directory (looked for adir)\n"
                   "main.dat:1:9: named here\n"
                   "  INCLUDE \"adir\"\n"
                   "          ^~~~~~\n"
                   "+l adds a library directory to look in: +lDIRECTORY\n");
    EXPECT_FALSE(include.exists("out.tga"));
    EXPECT_TRUE(Contents(dir) == before);

    // A directory in the way of a library search is passed over.
    Trace_Run found = Run_In(dir, {"-iadir", "-llib", "+ft", "-oout.tga", "+w4", "+h3"});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.file("out.tga").size(), 18u + 4 * 3 * 3);
}

// ---------------------------------------------------------------- nothing left

TEST(Safety, ContinuingAWholeFileSaysThatNothingIsLeftToRender) {
    std::string dir = Directory_With({{"scene.dat", SCENE}});
    for (const char *format : {"t", "d"}) {
        const std::string name = std::string("whole.") + format;
        ASSERT_EQ(
            Run_In(dir, {"-iscene.dat", std::string("+f") + format, "-o" + name, "+w4", "+h8"})
                .status,
            0);
        const std::string whole = Read_File(dir + "/" + name);
        for (std::vector<std::string> words :
             {std::vector<std::string>{}, {"+e5"}, {"+a"}, {"+e8", "+v"}}) {
            words.insert(words.begin(),
                         {"-iscene.dat", std::string("+f") + format, "-o" + name, "+c"});
            SCOPED_TRACE(Words(words));
            Trace_Run r = Run_In(dir, words);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "Nothing left to render: " + name +
                                 " already holds the lines up to line 7\n");
            EXPECT_NE(r.out.find("Statistics"), std::string::npos);
            EXPECT_EQ(r.out.find("Line "), std::string::npos);
            EXPECT_TRUE(Read_File(dir + "/" + name) == whole);
        }
    }
}
