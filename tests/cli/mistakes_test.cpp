// A user's mistakes, each with the described lines (which stay as they are)
// and the lines added after them that say what went wrong and what to do:
// files that do not open, scene errors with their place and a hint, option
// words that do not do what they look like, a byte-order mark, an empty or
// unlit scene, and the summary before the prompt of +p.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cli.h"
#include "pty_trace.h"

namespace {

// The sphere has no LIGHT_SOURCE and the scene sets no VIEW_POINT, so it renders with the default
// camera. The terminal test needs it unlit to get the LIGHT_SOURCE warning.
const std::string SCENE = "OBJECT SPHERE <0 0 5> 2 END_SPHERE COLOUR RED 1 END_OBJECT\n";
// Built from SCENE during static initialization, which runs from top to bottom within one source
// file, so SCENE has to stay above it. The second sphere carries the scene's one LIGHT_SOURCE.
const std::string LIT_SCENE =
    SCENE + "OBJECT SPHERE <0 5 0> 1 END_SPHERE COLOUR RED 1 LIGHT_SOURCE END_OBJECT\n";
// The closing line expected after a file that cannot be opened, whether an include or a picture.
// It comes last, after the place and the caret.
const std::string PLUS_L = "+l adds a library directory to look in: +lDIRECTORY\n";

// Joins the words with a space after each, so {"+w", "320"} gives "+w 320 ". The result only
// labels a failing case of the option table; nothing compares it.
std::string Words(const std::vector<std::string> &args) {
    std::string words;
    for (const std::string &a : args) words += a + " ";
    return words;
}

// Callers check for an empty string before they use the path, and remove the directory themselves
// with rm -rf once the run is over.
std::string New_Directory() { return New_Test_Directory("trace-mistakes"); }

// The tables fill this by position, so a field that is added or moved has to be matched in each of
// their entries.
struct Scene_Case {
    // Goes to SCOPED_TRACE, so a failed expectation inside the shared loop names the case it came
    // from.
    const char *what;
    // Keys are paths relative to the directory of the run and may have a directory part:
    // "lib/part.inc" puts a file in a library directory, and "p.dis/x" makes p.dis itself a
    // directory.
    std::map<std::string, std::string> files;  // scene.dat among them
    std::vector<std::string> words;            // after -iscene.dat +w2 +h2
    // The whole standard error, compared exactly: an extra, missing or reordered line fails the
    // case.
    std::string err;
};

// Runs trace once for each case with a fresh setup, so no file of one case is there for the next.
// The checks are EXPECT and not ASSERT, so a failing case does not keep the later ones from
// running.
void Expect_Scene_Errors(const std::vector<Scene_Case> &cases) {
    for (const Scene_Case &c : cases) {
        SCOPED_TRACE(c.what);
        Trace_Setup setup;
        setup.files = c.files;
        std::vector<std::string> args = {"-iscene.dat", "+w2", "+h2"};
        // The words of the case follow the fixed ones. For the include case the command line is
        // -iscene.dat +w2 +h2 -llib -linc.
        args.insert(args.end(), c.words.begin(), c.words.end());
        Trace_Run r = Run_Trace(args, setup);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
        // The error has to stop the program while it still reads the scene: "Rendering" on the
        // standard output would mean that it went on to the picture.
        EXPECT_EQ(r.out.find("Rendering"), std::string::npos) << r.out;
    }
}

}  // namespace

// ---------------------------------------------------------------- files that do not open

TEST(Mistakes, AMissingIncludeOrPictureSaysWhyWhereItWasLookedForAndAboutL) {
    // The picture name stands on the second line after 22 characters, a space and "TEXTURE
    // IMAGEMAP GIF " among them, which gives the place 2:23 expected below.
    const std::string part =
        "OBJECT SPHERE <0 0 0> 1 END_SPHERE\n"
        " TEXTURE IMAGEMAP GIF \"pic.gif\" END_TEXTURE END_OBJECT\n";
    // The name is tried as given first and then in the library directories in the order of their
    // options, hence colours.inc, lib/colours.inc, inc/colours.inc. The caret and its tildes cover
    // the quotes too: 13 characters for "colours.inc" in its quotes. The IFF and dump scenes break
    // off after the name, since reading stops there and the unfinished object is not reported.
    Expect_Scene_Errors({
        {"include, two library directories",
         {{"scene.dat", "\nINCLUDE \"colours.inc\"\n"}},
         {"-llib", "-linc"},
         "Cannot open include file: colours.inc\n"
         "colours.inc: No such file or directory (looked for colours.inc, lib/colours.inc and "
         "inc/colours.inc)\n"
         "scene.dat:2:9: named here\n"
         "  INCLUDE \"colours.inc\"\n"
         "          ^~~~~~~~~~~~~\n" +
             PLUS_L},
        // The place is in the included file, at the path it was found at.
        {"picture named in an included file",
         {{"scene.dat", "INCLUDE \"part.inc\"\n"}, {"lib/part.inc", part}},
         {"-llib"},
         "Cannot open GIF file pic.gif\n"
         "pic.gif: No such file or directory (looked for pic.gif and lib/pic.gif)\n"
         "lib/part.inc:2:23: named here\n"
         "   TEXTURE IMAGEMAP GIF \"pic.gif\" END_TEXTURE END_OBJECT\n"
         "                        ^~~~~~~~~\n" +
             PLUS_L},
        {"IFF picture",
         {{"scene.dat", "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE IMAGEMAP IFF \"p.iff\"\n"}},
         {},
         "Cannot open IFF file p.iff\n"
         "p.iff: No such file or directory (looked for p.iff)\n"
         "scene.dat:1:57: named here\n"
         "  OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE IMAGEMAP IFF \"p.iff\"\n"
         "                                                          ^~~~~~~\n" +
             PLUS_L},
        // A directory of that name is not the file.
        {"dump picture that is a directory",
         {{"scene.dat", "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE IMAGEMAP DUMP \"p.dis\"\n"},
          {"p.dis/x", ""}},
         {},
         "Cannot open dump file p.dis\n"
         "p.dis: Is a directory (looked for p.dis)\n"
         "scene.dat:1:58: named here\n"
         "  OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE IMAGEMAP DUMP \"p.dis\"\n"
         "                                                           ^~~~~~~\n" +
             PLUS_L},
    });
}

// ---------------------------------------------------------------- scene errors

TEST(Mistakes, ASceneErrorShowsItsLineWithACaretAndAHint) {
    const std::string parser = "Error in file scene.dat line ";
    Expect_Scene_Errors({
        {"lower-case keyword at the top level",
         {{"scene.dat", "sphere <0 0 0> 1\n"}},
         {},
         parser + "0\nOBJECT expected but IDENTIFIER found instead\n"
                  "scene.dat:1:1: at the word sphere\n"
                  "  sphere <0 0 0> 1\n"
                  "  ^~~~~~\n"
                  "Keywords are upper case: write SPHERE\n"},
        {"a word close to no keyword",
         {{"scene.dat", "DECLARE A = 1\nbanana\n"}},
         {},
         parser + "1\nOBJECT expected but IDENTIFIER found instead\n"
                  "scene.dat:2:1: at the word banana\n"
                  "  banana\n"
                  "  ^~~~~~\n"
                  "Keywords are upper case: banana is read as an identifier\n"},
        {"lower-case keyword in a camera block",
         {{"scene.dat", "VIEW_POINT\n  LOCATION <0 0 -5>\n  look_at <0 0 0>\nEND_VIEW_POINT\n"}},
         {},
         parser + "2\nUndeclared identifier look_at\n"
                  "scene.dat:3:3: at the word look_at\n"
                  "    look_at <0 0 0>\n"
                  "    ^~~~~~~\n"
                  "Keywords are upper case: write LOOK_AT\n"},
        {"keyword with a letter missing",
         {{"scene.dat", "VIEW_POINT LOCATION <0 0 -5> LOOKAT <0 0 0> END_VIEW_POINT\n"}},
         {},
         parser + "0\nUndeclared identifier LOOKAT\n"
                  "scene.dat:1:30: at the word LOOKAT\n"
                  "  VIEW_POINT LOCATION <0 0 -5> LOOKAT <0 0 0> END_VIEW_POINT\n"
                  "                               ^~~~~~\n"
                  "Did you mean LOOK_AT?\n"},
        // A tab stays a tab under it, so that the caret stands where the word does.
        {"misspelt end after a tab",
         {{"scene.dat", "OBJECT\n\tSPHERE <0 0 0> 1 END_SPHER\nEND_OBJECT\n"}},
         {},
         parser + "1\nEND_SPHERE expected but IDENTIFIER found instead\n"
                  "scene.dat:2:19: at the word END_SPHER\n"
                  "  \tSPHERE <0 0 0> 1 END_SPHER\n"
                  "  \t                 ^~~~~~~~~\n"
                  "Did you mean END_SPHERE?\n"},
        {"two letters swapped",
         {{"scene.dat", "VIEW_POINT PU <0 1 0> END_VIEW_POINT\n"}},
         {},
         parser + "0\nUndeclared identifier PU\n"
                  "scene.dat:1:12: at the word PU\n"
                  "  VIEW_POINT PU <0 1 0> END_VIEW_POINT\n"
                  "             ^~\n"
                  "Did you mean UP?\n"},
        {"a declared name in the wrong case",
         {{"scene.dat",
           "DECLARE Red_Ball = SPHERE <0 0 0> 1 END_SPHERE\nOBJECT red_ball END_OBJECT\n"}},
         {},
         parser + "1\nUndeclared identifier red_ball\n"
                  "scene.dat:2:8: at the word red_ball\n"
                  "  OBJECT red_ball END_OBJECT\n"
                  "         ^~~~~~~~\n"
                  "Did you mean Red_Ball?\n"},
        // A declared name is no value of a declaration.
        {"a declared name as a value",
         {{"scene.dat", "DECLARE R = 3\nDECLARE S = R\n"}},
         {},
         parser + "1\nOBJECT expected but IDENTIFIER found instead\n"
                  "scene.dat:2:13: at the word R\n"
                  "  DECLARE S = R\n"
                  "              ^\n"
                  "R is declared as a float, which cannot stand here\n"},
        {"identifier of the wrong kind",
         {{"scene.dat", "DECLARE R = 3\nVIEW_POINT LOCATION R END_VIEW_POINT\n"}},
         {},
         parser + "1\nIdentifier R is the wrong type\n"
                  "scene.dat:2:21: at the word R\n"
                  "  VIEW_POINT LOCATION R END_VIEW_POINT\n"
                  "                      ^\n"
                  "R is declared as a float\n"},
        {"the end of the scene",
         {{"scene.dat", "OBJECT SPHERE <0 0 0> 1 END_SPHERE\n"}},
         {},
         parser + "0\nEND_OBJECT expected but End of File found instead\n"
                  "scene.dat:1:35: the scene ends here\n"
                  "  OBJECT SPHERE <0 0 0> 1 END_SPHERE\n"
                  "                                    ^\n"},
        {"a number where a keyword ends a block",
         {{"scene.dat", "OBJECT SPHERE <0 0 0> 1 2.5 END_SPHERE END_OBJECT\n"}},
         {},
         parser + "0\nEND_SPHERE expected but FLOAT found instead\n"
                  "scene.dat:1:25: at the number 2.5\n"
                  "  OBJECT SPHERE <0 0 0> 1 2.5 END_SPHERE END_OBJECT\n"
                  "                          ^~~\n"},
        {"a message of the parser's own",
         {{"scene.dat", "OBJECT SPHERE <0 0 0> 0 END_SPHERE END_OBJECT\n"}},
         {},
         parser + "0\nA sphere's radius must not be 0\n"
                  "scene.dat:1:23: here\n"
                  "  OBJECT SPHERE <0 0 0> 0 END_SPHERE END_OBJECT\n"
                  "                        ^\n"},
        // Columns count characters, not bytes.
        {"after a word of two-byte letters",
         {{"scene.dat", "{ caf\xC3\xA9 } sphere\n"}},
         {},
         parser + "0\nOBJECT expected but IDENTIFIER found instead\n"
                  "scene.dat:1:10: at the word sphere\n"
                  "  { caf\xC3\xA9 } sphere\n"
                  "           ^~~~~~\n"
                  "Keywords are upper case: write SPHERE\n"},
        // A long line is shown around the place: 40 characters before it, 120 in all.
        {"far into a long line",
         {{"scene.dat", std::string(1, '{') + std::string(150, 'x') + "} sphere {" +
                            std::string(100, 'y') + "}\n"}},
         {},
         parser + "0\nOBJECT expected but IDENTIFIER found instead\n"
                  "scene.dat:1:154: at the word sphere\n"
                  "  ..." + std::string(38, 'x') + "} sphere {" + std::string(72, 'y') +
             "...\n" + std::string(45, ' ') + "^~~~~~\nKeywords are upper case: write SPHERE\n"},
        {"a comment that does not close",
         {{"scene.dat", "OBJECT { open { nested }\n still open\n"}},
         {},
         "Error in scene.dat line 2\nNo closing comment found\n\n"
         "scene.dat:1:8: the comment opens here\n"
         "  OBJECT { open { nested }\n"
         "         ^\n"},
        {"a word too long",
         {{"scene.dat", "DECLARE A = 1\nDECLARE " + std::string(40, 'w') + " = 1\n"}},
         {},
         "Error in scene.dat line 1\nString too long\n\n"
         "scene.dat:2:9: here\n"
         "  DECLARE " + std::string(40, 'w') + " = 1\n"
         "          ^\n"},
    });
}

// The reader takes the file in pieces of 64 KiB: a word cut by the end of a
// piece is still found where it is.
TEST(Mistakes, TheCaretFindsAWordAcrossTheEndOfAPieceRead) {
    // Each line is 14 bytes, and 4681 of them make 65534, two short of 64 KiB (65536). The lines
    // are valid declarations, so the first error is the word that follows them.
    std::string lines;
    for (int i = 0; i < 4681; i++) lines += "DECLARE A = 1\n";  // 65534 bytes
    // The spaces move the word across the boundary. With 0 the piece ends after "sp", with 1 after
    // "s", with 2 the word starts exactly at the new piece, and with 3 to 7 it starts inside it.
    for (int spaces = 0; spaces <= 7; spaces++) {
        SCOPED_TRACE(spaces);
        Trace_Setup setup;
        // The word is on the line after the 4681 declarations: 4681 when counted from 0, 4682 when
        // counted from 1. Its column is one more than the number of spaces.
        setup.files["scene.dat"] = lines + std::string(spaces, ' ') + "sphere\n";
        Trace_Run r = Run_Trace({"-iscene.dat"}, setup);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error in file scene.dat line 4681\n"
                         "OBJECT expected but IDENTIFIER found instead\n"
                         "scene.dat:4682:" + std::to_string(spaces + 1) + ": at the word sphere\n"
                         "  " + std::string(spaces, ' ') + "sphere\n"
                         "  " + std::string(spaces, ' ') + "^~~~~~\n"
                         "Keywords are upper case: write SPHERE\n");
    }
}

// The message and hint match those of the first scene error case, a lower-case sphere at the top
// level, but the three lines with the place, the text and the caret are absent.
TEST(Mistakes, ASceneThatIsNotAFileShowsNoLine) {
    // A pipe cannot be read a second time (and opening it again would wait
    // for a writer): the described lines and the hint, no place.
    std::string dir = New_Directory();
    ASSERT_FALSE(dir.empty());
    std::string fifo = dir + "/scene.dat";
    // The pipe takes the name scene.dat in a directory made by the test, so trace opens it by the
    // same option as an ordinary scene. It has to exist before the run starts.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    Trace_Setup setup;
    setup.dir = dir;
    // Opening a pipe for writing blocks until some process opens it for reading. The writer
    // therefore gets a process of its own; without the fork the open would wait here for a reader
    // that could not come. The path is captured by value, so the lambda does not depend on the
    // local variable.
    setup.in_child = [fifo] {
        if (fork() == 0) {
            int fd = open(fifo.c_str(), O_WRONLY);
            // The 7 bytes are the six letters and the newline. Closing the only writing end gives
            // the reader its end of file.
            if (fd >= 0 && write(fd, "sphere\n", 7) == 7) close(fd);
            // _exit and not exit: the forked copy must not run the exit handlers or flush the
            // buffered output it inherited.
            _exit(0);
        }
    };
    Trace_Run r = Run_Trace({"-iscene.dat"}, setup);
    // The directory can go before the checks, because r already holds the status and the error
    // text.
    std::system(("rm -rf " + dir).c_str());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error in file scene.dat line 0\n"
                     "OBJECT expected but IDENTIFIER found instead\n"
                     "Keywords are upper case: write SPHERE\n");
}

// ---------------------------------------------------------------- a byte-order mark

TEST(Mistakes, AByteOrderMarkAtTheStartOfAFileIsSkipped) {
    // The three bytes of the UTF-8 byte-order mark.
    const std::string mark = "\xEF\xBB\xBF";
    // The same scene without a mark gives the reference picture, made with the same options as the
    // runs compared with it.
    Trace_Setup plain;
    plain.files["scene.dat"] = LIT_SCENE;
    Trace_Run expected = Run_Trace({"-iscene.dat", "+w4", "+h3", "+ft", "-oout.tga"}, plain);
    // ASSERT, because without a good reference picture the comparisons below would say nothing.
    ASSERT_EQ(expected.status, 0) << expected.err;

    // The mark is skipped at the start of each file read, not just of the first: the second case
    // has it at the start of s.inc, which is opened while scene.dat is being read.
    struct Case {
        const char *what;
        std::map<std::string, std::string> files;
    } cases[] = {
        {"the scene", {{"scene.dat", mark + LIT_SCENE}}},
        {"an included file", {{"scene.dat", "INCLUDE \"s.inc\"\n"}, {"s.inc", mark + LIT_SCENE}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Trace_Setup setup;
        setup.files = c.files;
        Trace_Run r = Run_Trace({"-iscene.dat", "+w4", "+h3", "+ft", "-oout.tga"}, setup);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // The pictures have to be equal byte for byte, so the mark changes neither the objects nor
        // the settings of the scene.
        EXPECT_EQ(r.file("out.tga"), expected.file("out.tga"));
    }

    // Only at the start: elsewhere its bytes are illegal characters, as any such byte.
    Trace_Setup inside;
    inside.files["scene.dat"] = "\n" + mark + LIT_SCENE;
    Trace_Run r = Run_Trace({"-iscene.dat", "+w4", "+h3"}, inside);
    // Illegal characters are reported and passed over: the run still ends with status 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Error in scene.dat line 1\nIllegal character in input file, value is ef\n"
                     "Error in scene.dat line 1\nIllegal character in input file, value is bb\n"
                     "Error in scene.dat line 1\nIllegal character in input file, value is bf\n");

    // The columns of the first line do not count it.
    Trace_Setup error;
    // Both the column and the line shown leave the mark out: sphere is at 1:1 although three bytes
    // come before it in the file.
    error.files["scene.dat"] = mark + "sphere\n";
    r = Run_Trace({"-iscene.dat"}, error);
    EXPECT_EQ(r.err, "Error in file scene.dat line 0\n"
                     "OBJECT expected but IDENTIFIER found instead\n"
                     "scene.dat:1:1: at the word sphere\n"
                     "  sphere\n"
                     "  ^~~~~~\n"
                     "Keywords are upper case: write SPHERE\n");
}

// ---------------------------------------------------------------- option words

TEST(Mistakes, OptionWordsThatDoNotDoWhatTheyLookLikeAreWarnedOf) {
    // Filled by position as well. The height in the expected texts is 2 because +h2 is given
    // before the words of the case; the width of 100 is the default, seen where +w gets no usable
    // number.
    struct Case {
        std::vector<std::string> args;  // after -iscene.dat +h2 unless they name no scene
        std::string err;
        int status;
        // Looked for as a piece of the standard output. The space or newline at the end closes the
        // number, so "-w100 " does not match a width of 1000.
        std::string settings;  // a part of the settings line, "" for none
    } cases[] = {
        {{"+w", "320"},
         "Warning: +w needs its number right after the letter: +w320 (the width stays 100)\n", 0,
         "-w100 "},
        {{"+wabc"},
         "Warning: +wabc is not read: +w needs a whole number right after the letter, as in "
         "+w320 (the width stays 100)\n",
         0, "-w100 "},
        {{"+w4", "+e"},
         "Warning: +e needs its number right after the letter: +e20 (the last line stays the "
         "height's)\n",
         0, "-e2\n"},
        // The name is not taken as a file of options that is not there.
        {{"+w4", "-o", "picture.png"},
         "Warning: -o needs its file name right after the letter: -opicture.png\n", 0, ""},
        {{"+w4", "+l", "lib"}, "Warning: +l needs its directory right after the letter: +llib\n", 0,
         "-l "},
        {{"+w4", "+q12"},
         "Warning: +q12: the quality goes from 0 (rough) to 9 (full); 12 is taken as it is\n", 0,
         "-q12 "},
        {{"+w4", "+q-1"},
         "Warning: +q-1: the quality goes from 0 (rough) to 9 (full); -1 is taken as it is\n", 0,
         "-q-1 "},
        {{"+w4", "-onew.png"}, "Warning: no output file is written: add +fp to write new.png\n", 0,
         ""},
        {{"+w4", "+f", "-onew.png"},
         "Warning: new.png is written as a Targa file (+ft); for a PNG file give +fp\n", 0,
         "+ft "},
        {{"+w4", "+fp", "-onew.jpg"},
         "Warning: new.jpg is written as a PNG file (+fp): trace writes Targa (+ft), dump (+fd), "
         "raw (+fr) and PNG (+fp)\n",
         0, ""},
        {{"+w4", "-h"},
         "Warning: -h needs its number right after the letter: -h240 (the height stays 2)\n"
         "Warning: -h sets the height; for the list of options, give --help\n",
         0, ""},
        {{"+w4", "-help"},
         "Warning: -help is not read: -h needs a whole number right after the letter, as in "
         "-h240 (the height stays 2)\n"
         "Warning: -h sets the height; for the list of options, give --help\n",
         0, ""},
        {{"+w4", "--hlep"}, "\nInvalid option: --hlep\n\nWarning: did you mean --help?\n", 0, ""},
        {{"+w4", "+?"}, "\nInvalid option: +?\n\nWarning: --help lists the options\n", 0, ""},
        // The second number is a second file name, which ends the program.
        {{"+w", "320", "+h", "200"},
         "Warning: +w needs its number right after the letter: +w320 (the width stays 100)\n"
         "Warning: +h needs its number right after the letter: +h200 (the height stays 2)\n"
         "\nOnly 1 file names are allowed in a command line.",
         1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Words(c.args));
        Trace_Setup setup;
        setup.files["scene.dat"] = LIT_SCENE;
        std::vector<std::string> args = {"-iscene.dat", "+h2"};
        // The words of the case come after +h2, so a bare +h or -h finds the height already at 2
        // and leaves it there.
        args.insert(args.end(), c.args.begin(), c.args.end());
        Trace_Run r = Run_Trace(args, setup);
        EXPECT_EQ(r.err, c.err);
        // A warning alone does not change the status: it stays 0 and the picture is still
        // rendered. Of these cases only the one with two file names expects 1.
        EXPECT_EQ(r.status, c.status);
        // An empty string would be found in any output, so there is nothing to check for such a
        // case.
        if (!c.settings.empty()) {
            EXPECT_NE(r.out.find(c.settings), std::string::npos) << r.out;
        }
    }
}

// Two runs differ in one word. With -onew.png alone no file appears; adding a bare +f writes one,
// in Targa format in spite of the .png ending.
TEST(Mistakes, AnOutputFileIsWrittenAsItsFormatLetterSaysWhateverItsName) {
    Trace_Setup setup;
    setup.files["scene.dat"] = LIT_SCENE;
    Trace_Run none = Run_Trace({"-iscene.dat", "+w4", "+h2", "-onew.png"}, setup);
    EXPECT_FALSE(none.exists("new.png"));
    Trace_Run targa = Run_Trace({"-iscene.dat", "+w4", "+h2", "+f", "-onew.png"}, setup);
    // A Targa header: image type 2, 4 x 2 pixels of 24 bits.
    std::string bytes = targa.file("new.png");
    // 18 bytes of header and 4 * 2 pixels of 3 bytes make 42, with nothing after the pixels.
    // ASSERT, because the lines below index into the string.
    ASSERT_EQ(bytes.size(), 18u + 4 * 2 * 3);
    // Byte 2 holds the image type, and 2 is uncompressed true colour. Width and height are
    // two-byte numbers, low byte first, at 12 and 14, so for sizes this small the low byte is
    // enough.
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(bytes[12], 4);
    EXPECT_EQ(bytes[14], 2);
}

// The file present is first.dat and the word given is frist.dat. A word without an option letter
// is taken as a file of options; failing to open it only warns, and the run goes on to the default
// scene, object.dat. That is missing too, which gives the last two lines and the status 1.
TEST(Mistakes, AnOptionFileThatIsNotThereSaysToGiveTheSceneWithI) {
    Trace_Setup setup;
    setup.files["first.dat"] = LIT_SCENE;
    Trace_Run r = Run_Trace({"frist.dat"}, setup);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Warning: frist.dat is named as a file of options, and it cannot be opened (No such "
              "file or directory); to render a scene, give it with +i, as in +ifrist.dat\n"
              "Cannot open input file\nobject.dat: No such file or directory\n");
}

// ---------------------------------------------------------------- on a terminal

TEST(Mistakes, AnEmptyOrUnlitSceneIsWarnedOfOnATerminal) {
    struct Case {
        const char *what;
        std::string scene;
        // Ends in \r\n and not \n, because the terminal turns each newline written to it into a
        // carriage return and a newline.
        std::string warning;  // "" for none
    } cases[] = {
        {"no object", "", "Warning: the scene has no OBJECT: the picture is black\r\n"},
        {"no object, fog", "FOG COLOUR RED 1 10 END_FOG\n",
         "Warning: the scene has no OBJECT: every pixel is the colour of the fog\r\n"},
        {"no light", SCENE,
         "Warning: the scene has no LIGHT_SOURCE: its objects show only their AMBIENT light\r\n"},
        {"a light", LIT_SCENE, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = New_Directory();
        ASSERT_FALSE(dir.empty());
        Write_File(dir + "/scene.dat", c.scene);
        Pty_Trace run(dir, {"-iscene.dat", "+w4", "+h3"});
        ASSERT_TRUE(run.started());
        // Finish comes before the output is read, so that the text searched below is that of the
        // whole run.
        EXPECT_EQ(run.Finish(), 0);
        const std::string &out = run.output();
        // A lit scene must give no warning of any kind, so the search is for the bare word.
        if (c.warning.empty()) {
            EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
        } else {
            // After the scene is read, before the render.
            size_t warning = out.find(c.warning);
            EXPECT_NE(warning, std::string::npos) << out;
            // If "Parsing..." were missing, find would return npos, the largest size_t, and this
            // comparison would fail as well.
            EXPECT_LT(out.find("Parsing..."), warning) << out;
            EXPECT_LT(warning, out.find("Rendering...")) << out;
        }
        std::system(("rm -rf " + dir).c_str());
    }
    // Not on a terminal: a scene lit by ambient light alone may be meant.
    Trace_Setup setup;
    setup.files["scene.dat"] = SCENE;
    EXPECT_EQ(Run_Trace({"-iscene.dat", "+w4", "+h3"}, setup).err, "");
}

// The order expected in the terminal's output is the summary, the two bells, the prompt and, after
// the key is pressed, the statistics.
TEST(Mistakes, ThePromptOfPComesAfterTheRenderSummary) {
    std::string dir = New_Directory();
    ASSERT_FALSE(dir.empty());
    Write_File(dir + "/scene.dat", LIT_SCENE);
    Pty_Trace run(dir, {"-iscene.dat", "+w4", "+h3", "+p"});
    ASSERT_TRUE(run.started());
    // The key is typed only after the prompt has been seen, so it answers the prompt and is not
    // sent while the picture is still being made. ASSERT, because without the prompt there is
    // nothing to answer.
    ASSERT_TRUE(run.Wait_For_Text("Press a key to finish\r\n")) << run.output();
    run.Type("k");
    EXPECT_EQ(run.Finish(), 0);
    const std::string &out = run.output();
    size_t summary = out.find("Rendered in"), bells = out.find("\a\a"),
           prompt = out.find("Press a key"), stats = out.find("Statistics");
    // Checked first, since the count at the end compares the first and the last place of this
    // text, and these would also be equal if it were absent.
    ASSERT_NE(summary, std::string::npos) << out;
    EXPECT_LT(summary, bells) << out;
    // The standard output keeps its order: the bells, then the statistics.
    EXPECT_LT(bells, prompt) << out;
    EXPECT_LT(prompt, stats) << out;
    EXPECT_EQ(out.find("Rendered in"), out.rfind("Rendered in"));  // once
    std::system(("rm -rf " + dir).c_str());
}
