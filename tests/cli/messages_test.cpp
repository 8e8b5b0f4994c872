// The lines that tell a user what happened and what to do next, each after
// the described lines, which stay as they are: a scene given as an option
// file, the reason a file cannot be opened, where a continued render goes
// on, where a stopped one can be continued, the prompt of +p and the time a
// render took on a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "cli.h"
#include "pty_trace.h"

namespace {

const std::string SCENE = "OBJECT SPHERE <0 0 5> 2 END_SPHERE COLOUR RED 1 END_OBJECT\n";

std::string Words(const std::vector<std::string> &args) {
    std::string words;
    for (const std::string &a : args) words += a + " ";
    return words;
}

Trace_Setup With_Scene(std::map<std::string, std::string> files = {}) {
    Trace_Setup setup;
    setup.files = std::move(files);
    setup.files["scene.dat"] = SCENE;
    return setup;
}

std::string New_Directory() {
    return New_Test_Directory("trace-messages");
}

}  // namespace

// ---------------------------------------------------------------- a scene as an option file

TEST(Messages, ASceneGivenAsAnOptionFileSaysToGiveItWithI) {
    const std::string bad = "\nBad default file format.  Offending char: ";
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> files;
        std::string err;
    } cases[] = {
        {{"scene.dat"},
         {{"scene.dat", SCENE}},
         bad +
             "(O), val: 79.\n"
             "scene.dat is not a file of options: to render it, give the scene with +iscene.dat\n"},
        {{"+w4", "ball.dat"},
         {{"ball.dat", "\n  { a red ball }\n" + SCENE}},
         bad + "({), val: 123.\n"
               "ball.dat is not a file of options: to render it, give the scene with +iball.dat\n"},
        // Words first: an option file with a fault in it, not a scene.
        {{"opts"}, {{"opts", "+w4\nh3\n"}}, bad + "(h), val: 104.\n"},
        // trace.def is not a word of the command line.
        {{"-iscene.dat"}, {{"trace.def", SCENE}}, bad + "(O), val: 79.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Words(c.args));
        Trace_Setup setup;
        setup.files = c.files;
        Trace_Run r = Run_Trace(c.args, setup);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, TITLE);
        EXPECT_EQ(r.err, c.err);
    }
}

// ---------------------------------------------------------------- why a file does not open

TEST(Messages, AnInputFileThatCannotBeOpenedIsNamedWithTheReason) {
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"-inone.dat"}, "none.dat: No such file or directory"},
        {{"-iadir"}, "adir: Is a directory"},
        // The library's directory says more than the file missing here.
        {{"-ilibdir", "-llib"}, "libdir: Is a directory"},
        {{"-ilocked.dat"}, "locked.dat: Permission denied"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Words(c.args));
        Trace_Setup setup =
            With_Scene({{"locked.dat", SCENE}, {"lib/libdir/x", ""}, {"adir/x", ""}});
        std::string dir = New_Directory();
        setup.dir = dir;
        for (const auto &[name, content] : setup.files) Write_File(dir + "/" + name, content);
        setup.files.clear();
        chmod((dir + "/locked.dat").c_str(), 0);
        // Root reads everything: as root the program runs as nobody, in the
        // directory opened to it.
        if (geteuid() == 0) {
            chmod(dir.c_str(), 0755);
            setup.in_child = [] {
                if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                    _exit(125);
            };
        }
        Trace_Run r = Run_Trace(c.args, setup);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Cannot open input file\n" + c.reason + "\n");
        EXPECT_NE(r.out.find("Options in effect: "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Parsing"), std::string::npos) << r.out;
    }
}

TEST(Messages, AnOutputFileThatCannotBeOpenedIsNamedWithTheReason) {
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"+ft", "-onodir/out.tga"}, "nodir/out.tga: No such file or directory"},
        {{"+fd", "-oadir"}, "adir: Is a directory"},
        {{"+fr", "-onodir/out"}, "nodir/out.r8: No such file or directory"},
        {{"+ft", "-omissing.tga", "+c"}, "missing.tga: No such file or directory"},
        {{"+fr", "-omissing", "+c"}, "missing.r8: No such file or directory"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"-iscene.dat", "+w4", "+h3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(Words(args));
        Trace_Run r = Run_Trace(args, With_Scene({{"adir/x", ""}}));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error opening output file\n" + c.reason + "\n");
        EXPECT_NE(r.out.find("Parsing...\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Rendering"), std::string::npos) << r.out;
    }
}

// ---------------------------------------------------------------- continuing

TEST(Messages, AContinuedRenderSaysFromWhichLineItGoesOn) {
    Trace_Run whole = Run_Trace({"-iscene.dat", "+ft", "-oout.tga", "+w4", "+h6"}, With_Scene());
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string tga = whole.file("out.tga");
    Trace_Run raw = Run_Trace({"-iscene.dat", "+fr", "-oout", "+w4", "+h6", "+s2"}, With_Scene());
    ASSERT_EQ(raw.status, 0) << raw.err;
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::map<std::string, std::string> files;
        std::string err;
    } cases[] = {
        {"three lines",
         {"+ft", "-oout.tga"},
         {{"out.tga", tga.substr(0, 18 + 3 * 12)}},
         "Continuing from line 3\n"},
        {"no line",
         {"+ft", "-oout.tga"},
         {{"out.tga", tga.substr(0, 18)}},
         "Continuing from line 0\n"},
        {"a cut line",
         {"+ft", "-oout.tga"},
         {{"out.tga", tga.substr(0, 18 + 3 * 12 + 5)}},
         "Error reading aborted data file\nContinuing from line 3\n"},
        {"raw files of a render begun at line 2",
         {"+fr", "-oout", "+w4", "+h6", "+s2"},
         {{"out.r8", raw.file("out.r8").substr(0, 4)},
          {"out.g8", raw.file("out.g8").substr(0, 4)},
          {"out.b8", raw.file("out.b8").substr(0, 4)}},
         "Continuing from line 3\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"-iscene.dat", "+c", "+v"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Trace_Run r = Run_Trace(args, With_Scene(c.files));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        EXPECT_NE(r.out.find("Line   5\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Statistics"), std::string::npos);
    }
}

// ---------------------------------------------------------------- on a terminal

namespace {

// Starts trace on a terminal with a key typed before it starts rendering:
// the scene is a pipe, and the program waits for it while the key is
// typed; the key reaches the terminal (it is echoed) before the scene is
// given. Early exit then sees it at the first pixel.
struct Key_Before_Render {
    std::string dir = New_Directory();
    std::unique_ptr<Pty_Trace> trace;

    bool Start(const std::vector<std::string> &args) {
        if (dir.empty() || mkfifo((dir + "/scene.dat").c_str(), 0644) != 0) return false;
        std::vector<std::string> words = {"-iscene.dat"};
        words.insert(words.end(), args.begin(), args.end());
        trace = std::make_unique<Pty_Trace>(dir, words);
        if (!trace->started()) return false;
        trace->Type("~");
        if (!trace->Wait_For_Text("~")) return false;
        int fd = open((dir + "/scene.dat").c_str(), O_WRONLY);
        if (fd < 0) return false;
        bool written = write(fd, SCENE.data(), SCENE.size()) == static_cast<ssize_t>(SCENE.size());
        close(fd);
        return written;
    }
};

}  // namespace

TEST(Messages, ARenderStoppedByAKeySaysWhereToContinueIt) {
    const std::string tail = ": continue it with +c and the same options\r\n";
    struct Case {
        std::vector<std::string> args;
        std::string message;  // "" for none
    } cases[] = {
        {{"+x", "+ft", "-oout.tga", "+w4", "+h6"}, "Stopped at line 0 of 6" + tail},
        {{"+x", "+ft", "-oout.tga", "+w4", "+h6", "+s4"}, "Stopped at line 4 of 6" + tail},
        {{"+x", "+ft", "-oout.tga", "+w4", "+h6", "+e3"}, "Stopped at line 0 of 3" + tail},
        // The extra line traced above the first with anti-aliasing.
        {{"+x", "+ft", "-oout.tga", "+w4", "+h6", "+a"}, "Stopped at line 0 of 6" + tail},
        // Below the progress line of +v that the stop cut short.
        {{"+x", "+fd", "-oout.dis", "+w4", "+h6", "+v"},
         "Line   0\r\nStopped at line 0 of 6" + tail},
        // A PNG keeps its lines beside the picture until it is whole.
        {{"+x", "+fp", "-oout.png", "+w4", "+h6"},
         "Stopped at line 0 of 6: continue it with +c and the same options (the lines so far are "
         "in out.png.part)\r\n"},
        // Nothing to continue without an output file.
        {{"+x", "+w4", "+h6"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Words(c.args));
        Key_Before_Render run;
        ASSERT_TRUE(run.Start(c.args));
        EXPECT_EQ(run.trace->Finish(), 0) << run.trace->output();
        const std::string &out = run.trace->output();
        EXPECT_EQ(out.find("Statistics"), std::string::npos) << out;
        if (c.message.empty())
            EXPECT_EQ(out.find("Stopped"), std::string::npos) << out;
        else
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        std::system(("rm -rf " + run.dir).c_str());
    }
}

// Ctrl-C at a terminal while the progress line is shown: the line is
// erased, one line says where the render got to and how to go on, and the
// program ends by the signal with the lines so far in its file.
TEST(Messages, CtrlCErasesTheProgressLineAndSaysWhereToContinue) {
    const std::string dir = New_Directory();
    ASSERT_FALSE(dir.empty());
    const std::string examples = EXAMPLES_DIR;
    const int width = 1000, height = 3000;
    Pty_Trace run(dir,
                  {"-i" + examples + "/demo.dat", "+l" + examples, "+ft", "-oout.tga",
                   "+w" + std::to_string(width), "+h" + std::to_string(height), "+a0.0"},
                  {{"ORVO_THREADS", "2"}});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.Wait_For_Text(" lines ")) << run.output();
    run.Type("\x03");
    EXPECT_EQ(run.Finish(), 130) << run.output();
    const std::string &out = run.output();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m,
                                  std::regex("\r +\rStopped at line ([0-9]+) of 3000: continue it "
                                             "with \\+c and the same options\r\n$")))
        << out;
    // The lines up to the one it names are in the file, whole.
    const long size = static_cast<long>(Read_File(dir + "/out.tga").size());
    EXPECT_EQ(size, 18 + 3L * width * std::stol(m[1]));
    EXPECT_EQ(out.find("Statistics"), std::string::npos);
    std::system(("rm -rf " + dir).c_str());
}

TEST(Messages, ThePromptOfPSaysThatItWaitsForAKey) {
    std::string dir = New_Directory();
    Write_File(dir + "/scene.dat", SCENE);
    Pty_Trace run(dir, {"-iscene.dat", "+w4", "+h3", "+p"});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.Wait_For_Text("Press a key to finish\r\n")) << run.output();
    run.Type("k");
    EXPECT_EQ(run.Finish(), 0);
    const std::string &out = run.output();
    size_t bells = out.find("\a\a"), prompt = out.find("Press a key"),
           stats = out.find("Statistics");
    EXPECT_LT(bells, prompt) << out;
    EXPECT_LT(prompt, stats) << out;

    // Without a terminal there is no key to wait for, and nothing to say.
    Trace_Run quiet = Run_Trace({"-iscene.dat", "+w4", "+h3", "+p"}, With_Scene());
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_NE(quiet.out.find("\a\a"), std::string::npos);
    std::system(("rm -rf " + dir).c_str());
}

TEST(Messages, ARenderOnATerminalEndsWithItsTimeSpeedAndThreads) {
    const std::regex summary(
        "Transmitted Rays: +[0-9]+\r\nRendered in [0-9]+\\.[0-9][0-9] s: [0-9]+ rays a second on "
        "([0-9]+) threads?\r\n$");
    struct Case {
        std::vector<std::string> args;
        const char *threads;  // ORVO_THREADS
        std::string used;     // "" for no line
    } cases[] = {
        {{"+w8", "+h6"}, "2", "2"},
        {{"+w8", "+h6", "+ft", "-oout.tga"}, "3", "3"},
        {{"+w8", "+h6"}, "1", "1"},
        // Rendered on one thread whatever the setting.
        {{"+w2", "+h2", "+z"}, "2", "1"},
        // More threads than lines: one a line.
        {{"+w8", "+h2"}, "4", "2"},
        // With +v the lines and the statistics say it all.
        {{"+w8", "+h6", "+v"}, "2", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Words(c.args) + "ORVO_THREADS=" + c.threads);
        std::string dir = New_Directory();
        Write_File(dir + "/scene.dat", SCENE);
        std::vector<std::string> args = {"-iscene.dat"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Pty_Trace run(dir, args, {{"ORVO_THREADS", c.threads}});
        ASSERT_TRUE(run.started());
        EXPECT_EQ(run.Finish(), 0);
        const std::string &out = run.output();
        std::smatch match;
        if (c.used.empty()) {
            EXPECT_EQ(out.find("Rendered in"), std::string::npos) << out;
            EXPECT_NE(out.find("Transmitted Rays:"), std::string::npos) << out;
        } else {
            ASSERT_TRUE(std::regex_search(out, match, summary)) << out;
            EXPECT_EQ(match[1].str(), c.used);
            EXPECT_EQ(out.find("Rendered in"), out.rfind("Rendered in"));  // once
        }
        std::system(("rm -rf " + dir).c_str());
    }

    // Standard error that is not a terminal gets nothing.
    Trace_Run file = Run_Trace({"-iscene.dat", "+w8", "+h6"}, With_Scene());
    EXPECT_EQ(file.status, 0);
    EXPECT_EQ(file.err, "");
}
