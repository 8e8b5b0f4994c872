// The start-up as a user sees it: the title, the usage text, option words
// from trace.def, ORVOOPT, an option file and the command line, the settings
// printout and every ending of the start-up.
//
// Most runs name a scene file that does not exist, so that the program stops
// right after printing its settings ("Cannot open input file").
#include <gtest/gtest.h>

#include <algorithm>

#include "cli.h"

namespace {

const std::string USAGE =
    "\nUsage:"
    "\n   trace  [+/-] Option1 [+/-] Option2"
    "\n"
    "\n Options:"
    "\n    dx = display in format x"
    "\n    v  = verbose"
    "\n    p  = prompt exit"
    "\n    x  = enable early exit by key hit"
    "\n    fx = write output file in format x"
    "\n         ft - Uncompressed Targa-24  fd - Orvo/QRT Dump  fr - 3 Raw Files"
    "\n    a  = perform antialiasing"
    "\n    c  = continue aborted trace"
    "\n    qx = image quality 0=rough, 9=full"
    "\n    lxxx = library path prefix"
    "\n    wxxx = width of the screen"
    "\n    hxxx = height of the screen"
    "\n    sxxx = start at line number xxx"
    "\n    exxx = end at line number xxx"
    "\n    bxxx = Use xxx kilobytes for output file buffer space"
    "\n    ifilename = input file name"
    "\n    ofilename = output file name"
    "\n\n";

const std::string NO_SCENE = "Cannot open input file\nnone.dat: No such file or directory\n";

// The settings printout of a run whose scene is "none.dat".
std::string settings(const std::string &flags, const std::string &numbers,
                     const std::string &tail = "") {
    return std::string(TITLE) + "Options in effect: " + flags + numbers + "\n-inone.dat " + tail +
           "\n";
}

const std::string DEFAULT_FLAGS = "-c -d -v -f -p -x -a ";
const std::string DEFAULT_NUMBERS = "-q9 -w100 -h100 -s0 -e100";

Trace_Run run(std::vector<std::string> args, Trace_Setup setup = {}) {
    args.insert(args.begin(), "-inone.dat");
    return Run_Trace(args, setup);
}

}  // namespace

TEST(Startup, NoArgumentsPrintsTheUsage) {
    Trace_Run r = Run_Trace({});
    EXPECT_EQ(r.out, std::string(TITLE) + USAGE);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
}

// --help: the usage text as it is, then a line for each addition to it.
TEST(Startup, HelpAndVersion) {
    Trace_Run r = Run_Trace({"--help"});
    std::string head = std::string(TITLE) + USAGE;
    ASSERT_EQ(r.out.substr(0, head.size()), head);
    std::string additions = r.out.substr(head.size());
    EXPECT_EQ(additions.rfind(" Additions:\n", 0), 0u) << additions;
    for (const char *line : {"\n    u = ", "\n    fp = ", "\n    dT = ", "\n    --join OUTPUT PART... = ",
                             "\n    --join +wW +hH OUTPUT PART... = ",
                             "\n    --import MODEL [OUTPUT] = ", "\n    --import ... --name NAME = ",
                             "\n    --import ... --smooth = ", "\n    --import ... --flat = ",
                             "\n    --import ... --fit S = ",
                             "\n    --exact-band = ", "\n    --help = ", "\n    --version = ",
                             "\n    ORVO_THREADS=n = "})
        EXPECT_NE(additions.find(line), std::string::npos) << line << "\n" << additions;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    r = Run_Trace({"+v", "--version"});
    EXPECT_EQ(r.out, "Orvo Ray Trace   Version 2.12\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Startup, DefaultsPrintAndNoFileIsWritten) {
    Trace_Run r = run({});
    EXPECT_EQ(r.out, settings(DEFAULT_FLAGS, DEFAULT_NUMBERS));
    EXPECT_EQ(r.err, NO_SCENE);
    EXPECT_EQ(r.status, 1);
}

TEST(Startup, OptionWordsShowInTheSettings) {
    struct Case {
        std::vector<std::string> args;
        std::string flags, numbers, tail;
    } cases[] = {
        {{"+v"}, "-c -d +v -f -p -x -a ", DEFAULT_NUMBERS, ""},
        {{"+c", "+p", "+x"}, "+c -d -v -f +p +x -a ", DEFAULT_NUMBERS, ""},
        {{"+d"}, "-c +d0 -v -f -p -x -a ", DEFAULT_NUMBERS, ""},
        {{"+dg"}, "-c +dG -v -f -p -x -a ", DEFAULT_NUMBERS, ""},
        {{"+f"}, "-c -d -v +ft -p -x -a ", DEFAULT_NUMBERS, "-odata.tga "},
        {{"+fT"}, "-c -d -v +ft -p -x -a ", DEFAULT_NUMBERS, "-odata.tga "},
        {{"+fD"}, "-c -d -v +fd -p -x -a ", DEFAULT_NUMBERS, "-odata.dis "},
        {{"+fr", "-opic"}, "-c -d -v +fr -p -x -a ", DEFAULT_NUMBERS, "-opic "},
        {{"+a"}, "-c -d -v -f -p -x +a0.300000 ", DEFAULT_NUMBERS, ""},
        // -a with a number sets the threshold and turns anti-aliasing off
        {{"-a0.5"}, DEFAULT_FLAGS, DEFAULT_NUMBERS, ""},
        {{"-a0.5", "+a"}, "-c -d -v -f -p -x +a0.500000 ", DEFAULT_NUMBERS, ""},
        {{"+z"}, "-c -d -v -f -p -x -a +z ", DEFAULT_NUMBERS, ""},
        // the hierarchy shows only when on; -u switches it off
        {{"+u"}, "-c -d -v -f -p -x -a +u ", DEFAULT_NUMBERS, ""},
        {{"+U", "+z"}, "-c -d -v -f -p -x -a +z +u ", DEFAULT_NUMBERS, ""},
        {{"+u", "-u"}, DEFAULT_FLAGS, DEFAULT_NUMBERS, ""},
        {{"+v", "-v"}, DEFAULT_FLAGS, DEFAULT_NUMBERS, ""},
        // one word: the rest after the letter is ignored
        {{"+v-a"}, "-c -d +v -f -p -x -a ", DEFAULT_NUMBERS, ""},
        {{"+V"}, "-c -d +v -f -p -x -a ", DEFAULT_NUMBERS, ""},
        {{"+q5", "+w60", "+h50", "+s3", "+e7"}, DEFAULT_FLAGS, "-q5 -w60 -h50 -s3 -e7", ""},
        // without e the height is shown as the end line
        {{"+h40"}, DEFAULT_FLAGS, "-q9 -w100 -h40 -s0 -e40", ""},
        // a number that cannot be read leaves the value
        {{"+wx", "+q"}, DEFAULT_FLAGS, DEFAULT_NUMBERS, ""},
        {{"+b0"}, DEFAULT_FLAGS + "-b0 ", DEFAULT_NUMBERS, ""},
        {{"+b"}, DEFAULT_FLAGS + "-b0 ", DEFAULT_NUMBERS, ""},
        {{"+b31"}, DEFAULT_FLAGS + "-b31 ", DEFAULT_NUMBERS, ""},
        // 32 x 1024 does not fit a signed 16-bit field: 512 bytes
        {{"+b32"}, DEFAULT_FLAGS + "-b0 ", DEFAULT_NUMBERS, ""},
        // a bare b takes the current byte count as its number: 4096 x 1024 wraps to 0
        {{"+b4", "+b"}, DEFAULT_FLAGS + "-b0 ", DEFAULT_NUMBERS, ""},
        // a minus sign adds a library directory too
        {{"-llib", "+lother"}, DEFAULT_FLAGS, DEFAULT_NUMBERS, "-llib -lother "},
    };
    for (const Case &c : cases) {
        Trace_Run r = run(c.args);
        std::string joined;
        for (const auto &a : c.args) joined += a + " ";
        EXPECT_EQ(r.out, settings(c.flags, c.numbers, c.tail)) << joined;
        // A number that cannot be read is warned of (see the test of mistakes).
        EXPECT_EQ(r.err.substr(r.err.find("Cannot open input file")), NO_SCENE) << joined;
        EXPECT_EQ(r.status, 1) << joined;
    }
}

TEST(Startup, InvalidOptionOnlyWarns) {
    Trace_Run r = run({"+k3", "+v"});
    EXPECT_EQ(r.out, settings("-c -d +v -f -p -x -a ", DEFAULT_NUMBERS));
    EXPECT_EQ(r.err, "\nInvalid option: +k3\n\nWarning: --help lists the options\n" + NO_SCENE);
}

TEST(Startup, CommandLineOverridesEnvironmentOverridesDefaultsFile) {
    Trace_Setup setup;
    setup.files["trace.def"] = "+w10 +h11\n+q3\n";
    setup.env["ORVOOPT"] = "+w20\t+v";
    EXPECT_EQ(run({}, setup).out, settings("-c -d +v -f -p -x -a ", "-q3 -w20 -h11 -s0 -e11"));
    EXPECT_EQ(run({"+w30", "-v"}, setup).out, settings(DEFAULT_FLAGS, "-q3 -w30 -h11 -s0 -e11"));
    setup.env.clear();
    EXPECT_EQ(run({}, setup).out, settings(DEFAULT_FLAGS, "-q3 -w10 -h11 -s0 -e11"));
}

TEST(Startup, BadCharacterInAnOptionLineEndsTheProgram) {
    Trace_Setup setup;
    setup.files["trace.def"] = "+w10\nv\n";
    Trace_Run r = run({}, setup);
    EXPECT_EQ(r.out, TITLE);
    EXPECT_EQ(r.err, "\nBad default file format.  Offending char: (v), val: 118.\n");
    EXPECT_EQ(r.status, 1);

    Trace_Setup env;
    env.env["ORVOOPT"] = "+v x";
    r = run({}, env);
    EXPECT_EQ(r.err, "\nBad default file format.  Offending char: (x), val: 120.\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Startup, OptionFileIsReadAndOnlyOneIsAllowed) {
    Trace_Setup setup;
    setup.files["opts"] = "+h7\n  +w9";
    Trace_Run r = run({"opts"}, setup);
    EXPECT_EQ(r.out, settings(DEFAULT_FLAGS, "-q9 -w9 -h7 -s0 -e7"));

    // a missing option file changes nothing; a warning says so
    const std::string missing =
        "Warning: missing is named as a file of options, and it cannot be opened (No such file or "
        "directory); to render a scene, give it with +i, as in +imissing\n";
    r = run({"missing"}, setup);
    EXPECT_EQ(r.out, settings(DEFAULT_FLAGS, DEFAULT_NUMBERS));
    EXPECT_EQ(r.err, missing + NO_SCENE);

    // the second file name ends the program even when the first is missing
    r = run({"missing", "opts"}, setup);
    EXPECT_EQ(r.out, TITLE);
    EXPECT_EQ(r.err, missing + "\nOnly 1 file names are allowed in a command line.");
    EXPECT_EQ(r.status, 1);
}

TEST(Startup, LongDefaultsLinesAreTakenInPieces) {
    // A piece boundary at 255 characters ends a word: "+w" then "12".
    std::string line = std::string(253, ' ') + "+w12" + "\n";
    Trace_Setup setup;
    setup.files["trace.def"] = line;
    Trace_Run r = run({}, setup);
    EXPECT_EQ(r.err,
              "Warning: +w needs its number right after the letter: +w320 (the width stays 100)\n"
              "\nBad default file format.  Offending char: (1), val: 49.\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Startup, EndingsOfTheStartup) {
    Trace_Run r = run({"+fx"});
    EXPECT_EQ(r.out, TITLE);
    EXPECT_EQ(r.err, "Unrecognized output file format x\n");
    EXPECT_EQ(r.status, 1);

    std::vector<std::string> many;
    for (int i = 0; i < 11; i++) many.push_back("+ldir" + std::to_string(i));
    r = run(many);
    EXPECT_EQ(r.out, TITLE);
    EXPECT_EQ(r.err, "Too many library directories specified\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Startup, OverlongNamesAndWordsAreRefused) {
    std::string name149(149, 'n'), name150(150, 'n');
    Trace_Run r = Run_Trace({"-i" + name149});
    // fits: the scene simply does not exist
    EXPECT_EQ(r.err, "Cannot open input file\n" + name149 + ": No such file or directory\n");
    for (const std::string &word : {"-i" + name150, "-o" + name150, "-l" + name150}) {
        r = run({word});
        EXPECT_EQ(r.status, 1) << word;
        EXPECT_NE(r.err.find("too long"), std::string::npos) << word;
        EXPECT_EQ(r.out, TITLE) << word;
    }
    Trace_Setup setup;
    setup.files["trace.def"] = "+i" + std::string(100, 'x') + "\n";
    r = run({}, setup);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("too long"), std::string::npos);
}

TEST(Startup, PictureSizeMustBePositive) {
    for (const char *word : {"+w0", "+h-5", "+w40000"}) {
        Trace_Setup setup;
        setup.files["none.dat"] = "";
        Trace_Run r = run({word, "+f"}, setup);
        EXPECT_EQ(r.status, 1) << word;
        EXPECT_EQ(r.out, TITLE) << word;
        EXPECT_NE(r.err.find("pixels wide and high"), std::string::npos) << word;
        EXPECT_FALSE(r.exists("data.tga")) << word;
    }
}

TEST(Startup, LibraryDirectoriesAreSearchedForTheScene) {
    Trace_Setup setup;
    setup.files["scenes/s.dat"] = "";
    Trace_Run r = Run_Trace({"-is.dat", "+lnowhere", "+lscenes", "+w2", "+h1"}, setup);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Parsing...\n"), std::string::npos);
}
