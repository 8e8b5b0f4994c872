// PNG output (+fp) end to end: the picture read back with libpng has the
// pixels of the Targa picture of the same render and holds the lines
// rendered; a render killed, cut or stopped by a signal is continued to the
// uninterrupted picture, and the name never holds a PNG cut short.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <string>
#include <vector>

#include "cli.h"
#include "png_picture.h"

namespace {

// Coloured, shaded and patterned, so that every channel takes many values.
const char *const SCENE =
    "VIEW_POINT LOCATION <0 0 -5> DIRECTION <0 0 1> UP <0 1 0> RIGHT <1.333 0 0> END_VIEW_POINT\n"
    "OBJECT SPHERE <0 0 0> 1.6 END_SPHERE\n"
    "  TEXTURE CHECKER COLOUR RED 1 GREEN 0.2 BLUE 0.1 COLOUR RED 0.1 GREEN 0.5 BLUE 0.9\n"
    "  SCALE <0.5 0.5 0.5> PHONG 0.7 END_TEXTURE END_OBJECT\n"
    "OBJECT PLANE <0 1 0> -1.6 END_PLANE TEXTURE COLOUR RED 0.2 GREEN 0.9 BLUE 0.3 END_TEXTURE"
    " END_OBJECT\n"
    "OBJECT SPHERE <-30 30 -30> 1 END_SPHERE LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n";

constexpr int WIDTH = 24, HEIGHT = 18;

using Picture = Png_Picture;

// The pixels of an uncompressed top-left Targa file as RGB rows.
std::vector<unsigned char> Targa_RGB(const std::string &bytes) {
    std::vector<unsigned char> rgb;
    for (size_t i = 18; i + 2 < bytes.size(); i += 3) {
        rgb.push_back(static_cast<unsigned char>(bytes[i + 2]));
        rgb.push_back(static_cast<unsigned char>(bytes[i + 1]));
        rgb.push_back(static_cast<unsigned char>(bytes[i]));
    }
    return rgb;
}

Trace_Run Render(std::vector<std::string> options, const Trace_Setup &extra = {}) {
    Trace_Setup setup = extra;
    setup.files["scene.dat"] = SCENE;
    options.insert(options.begin(), {"-iscene.dat", "-w" + std::to_string(WIDTH),
                                     "-h" + std::to_string(HEIGHT)});
    return Run_Trace(options, setup);
}


}  // namespace

TEST(PNG_Cli, PixelsAreThoseOfTheTargaPicture) {
    struct Case {
        std::vector<std::string> options;
        int rows;
    } cases[] = {
        {{}, HEIGHT},
        {{"+a0.1"}, HEIGHT},
        {{"+b4"}, HEIGHT},                // a buffer of its own: written at the end
        {{"+s5", "+e12"}, 7},             // only the lines rendered
        {{"+s5", "+e12", "+a0.1"}, 7},
        {{"+q3"}, HEIGHT},
    };
    for (const Case &c : cases) {
        std::string words;
        for (const auto &o : c.options) words += o + " ";
        SCOPED_TRACE(words);
        std::vector<std::string> png = c.options, targa = c.options;
        png.push_back("+fp");
        targa.push_back("+ft");
        Trace_Run p = Render(png), t = Render(targa);
        ASSERT_EQ(p.status, 0) << p.err;
        ASSERT_EQ(t.status, 0) << t.err;
        EXPECT_EQ(p.err, "");
        EXPECT_NE(p.out.find("+fp "), std::string::npos);
        EXPECT_NE(p.out.find("-odata.png "), std::string::npos);  // the default name

        Picture picture = Read_PNG_Bytes(p.file("data.png"));
        ASSERT_TRUE(picture.ok);
        EXPECT_EQ(picture.bit_depth, 8);
        EXPECT_EQ(picture.colour_type, PNG_COLOR_TYPE_RGB);
        EXPECT_EQ(picture.width, WIDTH);
        EXPECT_EQ(picture.height, c.rows);
        std::vector<unsigned char> expected = Targa_RGB(t.file("data.tga"));
        ASSERT_EQ(expected.size(), static_cast<size_t>(3 * WIDTH * c.rows));
        EXPECT_TRUE(picture.rgb == expected);
        // Many colours: a channel order or row order mistake would show.
        EXPECT_NE(expected[0], expected[3 * WIDTH * (c.rows - 1) + 3 * (WIDTH / 2)]);
    }
}

TEST(PNG_Cli, ANamedOutputFileAndTheUpperCaseLetter) {
    Trace_Run r = Render({"+fP", "-opicture.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(r.exists("data.png"));
    Picture picture = Read_PNG_Bytes(r.file("picture.png"));
    EXPECT_TRUE(picture.ok);
    EXPECT_EQ(picture.height, HEIGHT);
}

// ---------------------------------------------------------------- stopped and continued

// A run in which a watcher beside the program sends it a signal once the
// file of its lines holds at least cut bytes and, for a PNG render, notes
// in .watch any moment at which the picture held something that is neither
// its old bytes nor a whole PNG.
Trace_Setup Stopped_At(long cut, int signal_number, const std::string &lines,
                       const std::string &png = "") {
    Trace_Setup setup;
    if (!png.empty()) setup.files[png] = "the old picture";
    setup.env["ORVO_THREADS"] = "1";
    setup.in_child = [cut, signal_number, lines, png] {
        const pid_t trace = getpid();
        if (fork() != 0) return;
        while (getppid() == trace) {
            struct stat st;
            if (!png.empty()) {
                std::string held = Read_File(png);
                if (held != "the old picture" && !Read_PNG_Bytes(held).ok) {
                    Write_File(".watch", "unreadable");
                    break;
                }
            }
            if (stat(lines.c_str(), &st) == 0 && st.st_size >= cut) {
                kill(trace, signal_number);
                break;
            }
            usleep(200);
        }
        _exit(0);
    };
    return setup;
}

// Slow enough that a line takes a few milliseconds on one thread.
std::vector<std::string> Slow_Render() {
    const std::string examples = EXAMPLES_DIR;
    return {"-i" + examples + "/demo.dat", "+l" + examples, "+w200", "+h60", "+a0.0"};
}

Trace_Run Run_In(const std::string &dir, std::vector<std::string> words,
                 const std::vector<std::string> &more) {
    words.insert(words.end(), more.begin(), more.end());
    Trace_Setup setup;
    setup.dir = dir;
    setup.env["ORVO_THREADS"] = "1";
    return Run_Trace(words, setup);
}

TEST(PNG_Cli, AKilledRenderIsContinuedToTheUninterruptedPicture) {
    Trace_Run whole = Run_Trace(
        [] {
            auto w = Slow_Render();
            w.push_back("+fp");
            return w;
        }(),
        {});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const Picture expected = Read_PNG_Bytes(whole.file("data.png"));
    ASSERT_TRUE(expected.ok);
    const long line = 3 * 200;
    int killed = 0;
    // The header alone, inside a line, and later lines.
    for (long cut : {18L, 18 + 5 * line + line / 2, 18 + 20 * line, 18 + 41 * line + 7}) {
        SCOPED_TRACE(cut);
        std::vector<std::string> words = Slow_Render();
        words.push_back("+fp");
        Trace_Run stopped =
            Run_Trace(words, Stopped_At(cut, SIGKILL, "data.png.part", "data.png"));
        EXPECT_FALSE(stopped.exists(".watch"));
        if (stopped.status == 128 + SIGKILL) {
            killed++;
            EXPECT_EQ(stopped.file("data.png"), "the old picture");
            EXPECT_TRUE(stopped.exists("data.png.part"));
        } else {
            EXPECT_EQ(stopped.status, 0) << stopped.err;  // done before the cut
        }
        Trace_Run continued = Run_In(stopped.dir, words, {"+c"});
        EXPECT_EQ(continued.status, 0) << continued.err;
        Picture picture = Read_PNG_Bytes(continued.file("data.png"));
        ASSERT_TRUE(picture.ok);
        EXPECT_TRUE(picture.rgb == expected.rgb);
        EXPECT_FALSE(continued.exists("data.png.part"));
    }
    EXPECT_GT(killed, 0) << "every render ended before its cut";
}

// What a kill leaves at any byte: the lines file cut there. Continued, it
// gives the uninterrupted picture, for a whole picture and for a band.
TEST(PNG_Cli, TheLinesFileCutAnywhereIsContinued) {
    for (std::vector<std::string> range : {std::vector<std::string>{}, {"+s5", "+e12"}}) {
        std::vector<std::string> targa = range, png = range;
        targa.push_back("+ft");
        png.push_back("+fp");
        Trace_Run lines = Render(targa), whole = Render(png);
        ASSERT_EQ(whole.status, 0) << whole.err;
        const std::string all = lines.file("data.tga");
        const std::string expected = whole.file("data.png");
        const long line = 3 * WIDTH;
        for (long cut : {18L, 18L + 5, 18 + line, 18 + 2 * line + 5,
                         static_cast<long>(all.size()) - 1,
                         static_cast<long>(all.size())}) {
            SCOPED_TRACE(std::to_string(cut) + (range.empty() ? "" : " of a band"));
            Trace_Setup setup;
            setup.files["data.png.part"] = all.substr(0, static_cast<size_t>(cut));
            std::vector<std::string> words = png;
            words.push_back("+c");
            Trace_Run r = Render(words, setup);
            EXPECT_EQ(r.status, 0) << r.err;
            bool broken = (cut - 18) % line != 0;
            EXPECT_EQ(r.err.find("Error reading aborted data file\n") == 0, broken) << r.err;
            // Made by the same libpng from the same rows: the same bytes.
            EXPECT_TRUE(r.file("data.png") == expected);
            EXPECT_FALSE(r.exists("data.png.part"));
        }
    }
}

// Ctrl-C, SIGTERM and SIGHUP stop the render at its next pixel: one line
// says at which line and how to go on, the lines are kept, and the program
// ends by the signal. On several threads the pixel is the next one
// committed.
TEST(PNG_Cli, ASignalStopsTheRenderWithALineThatSaysHowToContinue) {
    for (const char *threads : {"1", "4"}) {
        int stops = 0;
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
            for (const char *format : {"+fp", "+ft"}) {
                SCOPED_TRACE(std::string(format) + " " + strsignal(signal_number) + " on " +
                             threads + " threads");
                const bool png = format[2] == 'p';
                const std::string name = png ? "data.png" : "data.tga";
                const std::string lines_file = png ? "data.png.part" : "data.tga";
                std::vector<std::string> words = Slow_Render();
                words.push_back(format);
                Trace_Setup setup =
                    Stopped_At(18 + 10 * 600, signal_number, lines_file, png ? name : "");
                setup.env["ORVO_THREADS"] = threads;
                Trace_Run stopped = Run_Trace(words, setup);
                if (stopped.status == 0) continue;  // done before the cut
                stops++;
                EXPECT_EQ(stopped.status, 128 + signal_number) << stopped.err;
                long size = static_cast<long>(stopped.file(lines_file).size());
                ASSERT_EQ((size - 18) % 600, 0);
                const long next = (size - 18) / 600;
                std::string says = "Stopped at line " + std::to_string(next) +
                                   " of 60: continue it with +c and the same options";
                if (png) says += " (the lines so far are in data.png.part)";
                EXPECT_EQ(stopped.err, says + "\n");
                if (png) {
                    EXPECT_EQ(stopped.file("data.png"), "the old picture");
                }
            }
        }
        EXPECT_GT(stops, 0) << "every render on " << threads << " threads ended before its cut";
    }
}

TEST(PNG_Cli, EmptyRangeAndUnwritableFile) {
    Trace_Run empty = Render({"+fp", "+s4", "+e4"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err,
              "A PNG picture needs at least one line: +s4 +e4 render none\nError opening output file\n");
    EXPECT_FALSE(empty.exists("data.png"));

    Trace_Run missing = Render({"+fp", "-onowhere/picture.png"});
    EXPECT_EQ(missing.status, 1);
    // The lines file is made first; the picture goes beside it.
    EXPECT_EQ(missing.err,
              "Error opening output file\nnowhere/picture.png.part: No such file or directory\n");

    // A finished render: the picture is there, its lines file gone.
    Trace_Run finished = Render({"+fp"});
    Trace_Setup done;
    done.dir = finished.dir;
    std::string picture = finished.file("data.png");
    Trace_Run again = Run_Trace({"-iscene.dat", "+fp", "+c"}, done);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "Nothing left to render: data.png is a whole picture (there is no "
                         "data.png.part)\n");
    EXPECT_TRUE(again.file("data.png") == picture);

    // Nothing to continue: no lines file beside the picture.
    Trace_Setup old;
    old.files["data.png"] = "kept";
    Trace_Run none = Render({"+fp", "+c"}, old);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "Error opening output file\ndata.png.part: No such file or directory\n");
    EXPECT_EQ(none.file("data.png"), "kept");

    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // As with Targa: the header cannot be put on the disk, or, behind a
    // buffer, the lines cannot; either is a failed write of a file that did
    // open.
    Trace_Run full = Render({"+fp", "-o/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "Error writing output file /dev/full\n");
    Trace_Run buffered = Render({"+fp", "+b1", "-o/dev/full"});
    EXPECT_EQ(buffered.status, 1);
    EXPECT_EQ(buffered.err, "Error writing output file /dev/full\n");
    EXPECT_EQ(buffered.out.find("Statistics"), std::string::npos);
}

// A band's lines file continued without the band's +s: the lines appended
// from line 0 do not follow on from line 5, and no picture is made of them.
TEST(PNG_Cli, LinesAppendedFromAnotherLineMakeNoPicture) {
    Trace_Run band = Render({"+ft", "+s5", "+e12"});
    Trace_Setup setup;
    setup.files["data.png.part"] = band.file("data.tga").substr(0, 18);
    setup.files["data.png"] = "the old picture";
    Trace_Run r = Render({"+fp", "+e12", "+c"}, setup);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("data.png.part holds 12 lines from line 5, not the lines 5 to 11: "
                         "data.png is not written\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.file("data.png"), "the old picture");
    EXPECT_TRUE(r.exists("data.png.part"));
}
