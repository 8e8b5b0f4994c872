// scripts/render-bands.sh end to end on this machine: the bands rendered
// side by side on local job slots by GNU parallel, joined, and compared
// with one whole render; and a band that fails.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli.h"

namespace {

// SCRIPT is built from this string, so it has to stay the first of the two: constants in one file
// are initialised in the order they are written.
const std::string EXAMPLES = EXAMPLES_DIR;
const std::string SCRIPT = EXAMPLES + "/../scripts/render-bands.sh";

// The shell's exit status is 0 only when it finds the command, and the output is discarded so that
// the test log stays readable.
bool have_parallel() { return std::system("command -v parallel >/dev/null 2>&1") == 0; }

struct Script_Run {
    int status;
    std::string out, err;
};

// Runs the script in dir with the given words (quoted for the shell).
Script_Run run_script(const std::string &dir, const std::string &words) {
    // Two threads a band: the machine is shared with the other tests.
    std::string command = "cd '" + dir + "' && ORVO_THREADS=2 bash '" + SCRIPT + "' -t '" + TRACE_BINARY + "' " +
                          words + " >script.out 2>script.err </dev/null";
    // The words are pasted in unquoted, so the shell splits them: a case can pass an empty word by
    // writing ''. The result is a wait status, not an exit code.
    int status = std::system(command.c_str());
    // Braced initialisers are evaluated from left to right, and both files are read here, before
    // they are removed below. A shell ended by a signal counts as 128.
    Script_Run r{WIFEXITED(status) ? WEXITSTATUS(status) : 128, Read_File(dir + "/script.out"),
                 Read_File(dir + "/script.err")};
    std::remove((dir + "/script.out").c_str());
    std::remove((dir + "/script.err").c_str());
    return r;
}

}  // namespace

TEST(Render_Bands_Script, FourBandsOnLocalJobSlotsJoinedAreTheWholeRender) {
    if (!have_parallel()) GTEST_SKIP() << "GNU parallel is not installed (Debian: apt-get install parallel)";
    const std::string scene = "-i" + EXAMPLES + "/demo.dat +l" + EXAMPLES + " +w40 +h30 +a";
    for (const char *format : {"t", "d", "r"}) {
        SCOPED_TRACE(std::string("format ") + format);
        // Format t gives joined.tga and d gives joined.dis; r keeps the bare name, to which the
        // three channel suffixes are added.
        std::string output = std::string("joined") + (*format == 't' ? ".tga" : *format == 'd' ? ".dis" : "");
        Trace_Run whole = Run_Trace({"-i" + EXAMPLES + "/demo.dat", "+l" + EXAMPLES, "+w40", "+h30", "+a",
                                     std::string("+f") + format, "-o" + output});
        ASSERT_EQ(whole.status, 0) << whole.err;
        std::vector<std::string> files = *format == 'r'
                                             ? std::vector<std::string>{output + ".r8", output + ".g8", output + ".b8"}
                                             : std::vector<std::string>{output};
        std::vector<std::string> expected;
        for (const std::string &name : files) {
            expected.push_back(whole.file(name));
            // The script writes to these same names, so the whole render is kept in memory and its
            // files removed: the comparison can then pass only on files that the script made.
            std::remove((whole.dir + "/" + name).c_str());
        }

        Script_Run r = run_script(whole.dir, "-n 4 -j 4 -o " + output + " -- " + scene + " +f" + format);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        // 30 lines do not divide evenly by 4, so the bands cannot all have the same height.
        EXPECT_NE(r.out.find("30 lines in 4 bands"), std::string::npos) << r.out;
        for (size_t i = 0; i < files.size(); i++) {
            // Two empty strings would compare equal and prove nothing.
            ASSERT_FALSE(expected[i].empty());
            // Compared inside EXPECT_TRUE so that a failure prints the file's name and not the
            // picture's bytes.
            EXPECT_TRUE(whole.file(files[i]) == expected[i]) << files[i] << " differs from the whole render";
        }
        // The band directory is gone after the join.
        EXPECT_EQ(std::system(("ls -A '" + whole.dir + "' | grep -q render-bands").c_str()) == 0, false);
    }
}

TEST(Render_Bands_Script, FailingBandEndsWithStatusOneAndNoPicture) {
    if (!have_parallel()) GTEST_SKIP() << "GNU parallel is not installed (Debian: apt-get install parallel)";
    // Run only for the directory it leaves, in which no nothing.dat was put.
    Trace_Run dir = Run_Trace({"--version"});
    Script_Run r = run_script(dir.dir, "-n 2 -o out.tga -- -inothing.dat +ft +w8 +h4");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("a band failed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Cannot open input file"), std::string::npos) << r.err;
    EXPECT_FALSE(dir.exists("out.tga"));
}

// Not skipped without GNU parallel: a wrong command line has to be refused whether or not it is
// installed.
TEST(Render_Bands_Script, AWrongCommandLineEndsWithStatusTwo) {
    Trace_Run dir = Run_Trace({"--version"});
    struct Case {
        const char *words, *message;
    } cases[] = {
        {"-n 0 -o out.tga -- +ft", "-n wants a positive number, not 0"},
        {"-n abc -o out.tga -- +ft", "-n wants a positive number, not abc"},
        {"-n 4x -o out.tga -- +ft", "-n wants a positive number, not 4x"},
        {"-n 99999999999999999999 -o out.tga -- +ft",
         "-n wants a positive number, not 99999999999999999999"},
        {"-j 0 -o out.tga -- +ft", "-j wants a positive number, not 0"},
        {"-j '' -o out.tga -- +ft", "-j wants a positive number, not "},
        {"-o out.tga", "no option words after --"},
        {"-n 2 -- +ft", "-o OUTPUT is required"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words);
        Script_Run r = run_script(dir.dir, c.words);
        EXPECT_EQ(r.status, 2);
        // Searching backwards from position 0 can match only at the very start, so the message
        // must be the first line, complete up to its line end.
        EXPECT_EQ(r.err.rfind(std::string("render-bands.sh: ") + c.message + "\n", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("-o OUTPUT -- OPTION-WORD..."), std::string::npos) << r.err;  // the usage
        EXPECT_EQ(r.out, "");
    }
}

TEST(Render_Bands_Script, AnOutputNameStartingWithADashIsAFileName) {
    if (!have_parallel()) GTEST_SKIP() << "GNU parallel is not installed (Debian: apt-get install parallel)";
    Trace_Setup setup;
    setup.files["scene.dat"] = "OBJECT SPHERE <0 0 5> 2 END_SPHERE COLOUR RED 1 END_OBJECT\n";
    Trace_Run whole = Run_Trace({"-iscene.dat", "+w8", "+h6", "+ft", "-owhole.tga"}, setup);
    ASSERT_EQ(whole.status, 0) << whole.err;
    // The script runs in the directory of the whole render, so the relative scene name finds the
    // same file; the two pictures have different names and can both stay.
    Script_Run r = run_script(whole.dir, "-n 2 -o -joined.tga -- +iscene.dat +w8 +h6 +ft");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(whole.file("-joined.tga") == whole.file("whole.tga"));
}
