// A render on several threads must be indistinguishable from one on a
// single thread: every scene below is rendered with ORVO_THREADS 1, 2, 3
// and 8, and the standard output, standard error, exit status and output
// files must agree byte for byte. Each case also checks that its feature
// was really exercised, so that agreement is not that of empty renders.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"
#include "held_output.h"
#include "pty_trace.h"

namespace {

const char *const THREAD_COUNTS[] = {"1", "2", "3", "8"};

const std::string EXAMPLES = EXAMPLES_DIR;

// A camera at the origin looking along +z: pixel (x, y) of a W x H picture
// looks along ((x - W/2) / W, (H/2 - 1 - y) / H, 1).
const std::string CAMERA =
    "VIEW_POINT LOCATION <0 0 0> DIRECTION <0 0 1> UP <0 1 0> RIGHT <1 0 0> END_VIEW_POINT\n";

// A wall of stripes whose colour map has a gap: every ray that meets a
// stripe's right half prints a message. scale_x sets the stripes' width.
std::string Message_Wall(const std::string &scale_x) {
    return CAMERA +
           "OBJECT PLANE <0 0 1> 4 END_PLANE TEXTURE GRADIENT <1 0 0> "
           "COLOUR_MAP [0.0 0.5 COLOUR RED 1.0 COLOUR GREEN 1.0] END_COLOUR_MAP "
           "AMBIENT 1 DIFFUSE 0 SCALE <" + scale_x + " 1 1> END_TEXTURE END_OBJECT\n";
}

// An intersection nested twenty deep: with the queue of the object's own
// test, a ray that reaches it needs 21 queues of the pool's 20.
std::string Too_Deep() {
    std::string s = "SPHERE <0 0 0> 1 END_SPHERE";
    for (int i = 0; i < 20; i++) s = "INTERSECTION " + s + " SPHERE <0 0 0> 2 END_SPHERE END_INTERSECTION";
    return s;
}

struct Render_Case {
    std::string name;
    std::vector<std::string> args;
    std::map<std::string, std::string> files;  // written into the run's directory
    std::vector<std::string> outputs;          // files compared after the run
    std::function<void(const Trace_Run &)> check;  // on the one-thread run
};

Trace_Run Render(const Render_Case &c, const char *threads,
                 const std::map<std::string, std::string> &extra = {}) {
    Trace_Setup setup;
    setup.files = c.files;
    for (const auto &[name, bytes] : extra) setup.files[name] = bytes;
    setup.env["ORVO_THREADS"] = threads;
    return Run_Trace(c.args, setup);
}

// Renders the case at every thread count and compares everything the user
// can see with the one-thread run.
void Expect_Same_At_Every_Count(const Render_Case &c,
                                const std::map<std::string, std::string> &extra = {}) {
    SCOPED_TRACE(c.name);
    Trace_Run one = Render(c, THREAD_COUNTS[0], extra);
    if (c.check) c.check(one);
    for (const std::string &name : c.outputs) EXPECT_TRUE(one.exists(name)) << name;
    for (size_t i = 1; i < std::size(THREAD_COUNTS); i++) {
        SCOPED_TRACE(std::string("ORVO_THREADS=") + THREAD_COUNTS[i]);
        Trace_Run many = Render(c, THREAD_COUNTS[i], extra);
        EXPECT_EQ(many.status, one.status);
        EXPECT_EQ(many.out, one.out);
        EXPECT_EQ(many.err, one.err);
        for (const std::string &name : c.outputs)
            EXPECT_TRUE(many.file(name) == one.file(name)) << name << " differs";
    }
}

// Renders the case on one thread, then rounds times on threads, and
// compares each time.
void Expect_Same_Every_Time(const Render_Case &c, const char *threads, int rounds) {
    SCOPED_TRACE(c.name);
    Trace_Run one = Render(c, "1");
    if (c.check) c.check(one);
    for (int round = 0; round < rounds; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        Trace_Run many = Render(c, threads);
        EXPECT_EQ(many.status, one.status);
        EXPECT_EQ(many.out, one.out);
        EXPECT_EQ(many.err, one.err);
        for (const std::string &name : c.outputs)
            EXPECT_TRUE(many.file(name) == one.file(name)) << name << " differs";
    }
}

std::string Stat_Line(const std::string &out, const std::string &label) {
    size_t at = out.find(label);
    if (at == std::string::npos) return "";
    return out.substr(at, out.find('\n', at) - at);
}

// The number after a label of the statistics block.
long Stat(const std::string &out, const std::string &label) {
    std::string line = Stat_Line(out, label);
    if (line.empty()) return -1;
    return std::strtol(line.c_str() + label.size(), nullptr, 10);
}

void Expect_Clean_End(const Trace_Run &r) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no progress line either: standard error is no terminal
    EXPECT_NE(r.out.find("Statistics"), std::string::npos);
}

size_t Count(const std::string &text, const std::string &word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) n++;
    return n;
}

// A render that ended cleanly and supersampled some pixels.
void supersampled(const Trace_Run &r) {
    Expect_Clean_End(r);
    EXPECT_GT(Stat(r.out, "# Pixels supersampled:"), 0);
}

}  // namespace

TEST(Threads, ExampleScenesAreTheSameOnAnyNumberOfThreads) {
    const Render_Case cases[] = {
        {"glass, anti-aliased, verbose, Targa",
         {"-i" + EXAMPLES + "/glass.dat", "+w40", "+h30", "+a0.2", "+v", "+ft", "-oout.tga"},
         {},
         {"out.tga"},
         [&](const Trace_Run &r) {
             supersampled(r);
             EXPECT_GT(Stat(r.out, "  Refracted Rays:"), 0);
             EXPECT_EQ(Count(r.out, " supersampled "), 31u);  // the extra line and 30
         }},
        {"fog, dump",
         {"-i" + EXAMPLES + "/fog.dat", "+w37", "+h23", "+fd", "-oout.dis"},
         {},
         {"out.dis"},
         Expect_Clean_End},
        {"colour patterns, anti-aliased, raw files",
         {"-i" + EXAMPLES + "/patterns.dat", "+w31", "+h17", "+a", "+fr", "-oout"},
         {},
         {"out.r8", "out.g8", "out.b8"},
         [&](const Trace_Run &r) {
             supersampled(r);
             EXPECT_GT(Stat(r.out, "  Calls to Noise:"), 0);
         }},
        {"normal perturbation, threshold 0",
         {"-i" + EXAMPLES + "/bumps.dat", "+w23", "+h19", "+a0", "+v", "+ft", "-oout.tga"},
         {},
         {"out.tga"},
         [&](const Trace_Run &r) {
             Expect_Clean_End(r);
             // With T = 0 every pixel of the 20 lines is supersampled once.
             EXPECT_EQ(Stat(r.out, "# Pixels supersampled:"), 20 * 23);
         }},
        {"image maps",
         {"-i" + EXAMPLES + "/imagemap.dat", "-l" + EXAMPLES, "+w36", "+h27", "+a", "+ft",
          "-oout.tga"},
         {},
         {"out.tga"},
         supersampled},
        {"CSG, a band of lines",
         {"-i" + EXAMPLES + "/csg.dat", "+w41", "+h33", "+s6", "+e27", "+a0.1", "+v", "+fd",
          "-oout.dis"},
         {},
         {"out.dis"},
         [&](const Trace_Run &r) {
             supersampled(r);
             EXPECT_NE(r.out.find("Line   5 supersampled"), std::string::npos);
             EXPECT_EQ(r.out.find("Line  27"), std::string::npos);
         }},
        {"demo, with its include file, display without a terminal, early exit enabled",
         {"-i" + EXAMPLES + "/demo.dat", "-l" + EXAMPLES, "+w32", "+h24", "+a", "+d", "+x",
          "+ft", "-oout.tga"},
         {},
         {"out.tga"},
         [&](const Trace_Run &r) {
             supersampled(r);
             EXPECT_NE(r.out.find("Displaying...\n"), std::string::npos);
         }},
        {"quality levels and lights",
         {"-i" + EXAMPLES + "/lights.dat", "+w29", "+h21", "+q5", "+v", "+ft", "-oout.tga"},
         {},
         {"out.tga"},
         [&](const Trace_Run &r) {
             Expect_Clean_End(r);
             EXPECT_GT(Stat(r.out, "  Shadow Ray Tests:"), 0);
         }},
    };
    for (const Render_Case &c : cases) Expect_Same_At_Every_Count(c);
}

// With +u the counters count the tests made, and the shadow rays of a
// pixel first test what stopped the pixel's earlier rays: those counts
// must not depend on which thread traced which pixels before.
TEST(Threads, HierarchyCountersAreTheSameOnAnyNumberOfThreads) {
    std::string scene =
        "VIEW_POINT LOCATION <0 4 -10> RIGHT <1.333 0 0> LOOK_AT <0 0.5 0> END_VIEW_POINT\n"
        "OBJECT PLANE <0 1 0> -1 END_PLANE TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 END_TEXTURE "
        "END_OBJECT\n";
    for (const char *light : {"<-6 9 -5>", "<5 6 -7>", "<0 12 4>"})
        scene += std::string("OBJECT SPHERE <0 0 0> 0.4 END_SPHERE TRANSLATE ") + light +
                 " LIGHT_SOURCE COLOUR RED 0.5 GREEN 0.5 BLUE 0.5 END_OBJECT\n";
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 6; j++)
            for (int k = 0; k < 2; k++)
                scene += "OBJECT SPHERE <" + std::to_string(-3.0 + 1.2 * i) + " " +
                         std::to_string(0.2 + 1.5 * k + 0.1 * j) + " " +
                         std::to_string(-2.0 + 1.2 * j) + "> 0.45 END_SPHERE TEXTURE COLOUR RED " +
                         std::to_string(0.2 * (i % 5)) + " GREEN 0.6 BLUE 0.8 REFLECTION " +
                         ((i + j) % 2 ? "0.7" : "0") + " END_TEXTURE END_OBJECT\n";
    for (const char *words : {"+a0.1", "+a0"}) {
        Render_Case c{std::string("+u, ") + words,
                      {"-iscene.dat", "+u", "+w30", "+h20", words, "+ft", "-oout.tga"},
                      {{"scene.dat", scene}},
                      {"out.tga"},
                      [&](const Trace_Run &r) {
                          supersampled(r);
                          EXPECT_GT(Stat(r.out, "  Shadow Ray Tests:"), 0);
                          EXPECT_GT(Stat(r.out, "  Reflected Rays:"), 0);
                      }};
        Expect_Same_At_Every_Count(c);
    }
}

TEST(Threads, MessagesPrintedWhileRenderingKeepTheirPlaces) {
    // Gradient stripes along x with a map that covers only the first half
    // of each: the other half reports every ray that meets it, between the
    // progress lines, and the stripe edges are supersampled, so rays traced
    // for supersamples report too.
    const std::string scene = Message_Wall("0.5");
    // The same nine lines (-1 to 7) without anti-aliasing: the messages of
    // the single rays alone.
    Render_Case plain{"single rays", {"-iscene.dat", "+w24", "+s-1", "+h8", "+v"},
                      {{"scene.dat", scene}}, {}, nullptr};
    size_t single_messages = Count(Render(plain, "1").out, "No colour for value: ");
    ASSERT_GT(single_messages, 0u);

    Render_Case c{"colour-map gap",
                  {"-iscene.dat", "+w24", "+h8", "+a", "+v", "+ft", "-oout.tga"},
                  {{"scene.dat", scene}},
                  {"out.tga"},
                  [&](const Trace_Run &r) {
                      Expect_Clean_End(r);
                      EXPECT_GT(Stat(r.out, "# Pixels supersampled:"), 0);
                      EXPECT_GT(Count(r.out, "No colour for value: "), single_messages);
                  }};
    Expect_Same_At_Every_Count(c);
}

TEST(Threads, AFatalErrorLeavesTheSameLinesOnDisk) {
    // A 12 x 10 picture whose lines 4 and 5 pass the bound of an object too
    // deeply nested for the queue pool: the first such ray ends the program
    // while line 4 is traced, when lines 0 to 2 are on disk (line 3 waits
    // for line 4).
    Render_Case single{
        "fatal in a single ray",
        {"-iscene.dat", "+w12", "+h10", "+q0", "+v", "+ft", "-oout.tga"},
        {{"scene.dat", CAMERA +
                           "OBJECT PLANE <0 0 1> 30 END_PLANE COLOUR RED 0.5 END_OBJECT\n"
                           "OBJECT " +
                           Too_Deep() +
                           " TRANSLATE <0 -0.3 5> BOUNDED_BY SPHERE <0 -0.3 5> 0.5 END_SPHERE "
                           "END_BOUND COLOUR GREEN 1 END_OBJECT\n"}},
        {"out.tga"},
        [](const Trace_Run &r) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "\nOut of prioqs");
            EXPECT_NE(r.out.find("Line   3\nLine   4"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("Line   5"), std::string::npos);
            EXPECT_EQ(r.out.find("Statistics"), std::string::npos);
            EXPECT_EQ(r.file("out.tga").size(), 18u + 3u * 12u * 3u);
        }};
    Expect_Same_At_Every_Count(single);

    // The same object, small, centred between pixels (4, 4), (5, 4), (4, 5)
    // and (5, 5) of an 8 x 8 picture, where no single ray meets its bound,
    // and an edge between columns 5 and 6: the supersamples of pixel 5 on
    // line 4 reach the bound (a sample of pixel (5, 4) lies within a third
    // of a pixel of the centre), those of lines -1 to 3 do not.
    Render_Case supersample{
        "fatal in a supersample",
        {"-iscene.dat", "+w8", "+h8", "+q0", "+a", "+v", "+ft", "-oout.tga"},
        {{"scene.dat", CAMERA +
                           "OBJECT TRIANGLE <3.75 -1000 20> <3.75 1000 20> <1000 0 20> "
                           "END_TRIANGLE COLOUR RED 1 END_OBJECT\n"
                           "OBJECT " +
                           Too_Deep() +
                           " SCALE <0.1 0.1 0.1> TRANSLATE <0.625 -1.875 10> BOUNDED_BY SPHERE "
                           "<0.625 -1.875 10> 0.55 END_SPHERE END_BOUND COLOUR GREEN 1 "
                           "END_OBJECT\n"}},
        {"out.tga"},
        [](const Trace_Run &r) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "\nOut of prioqs");
            EXPECT_NE(r.out.find("Line   3 supersampled 2 times\nLine   4"), std::string::npos)
                << r.out;
            EXPECT_EQ(r.file("out.tga").size(), 18u + 3u * 8u * 3u);
        }};
    Expect_Same_At_Every_Count(supersample);
}

TEST(Threads, TheLastLinesCutIntoSegmentsAreTheSame) {
    // The last lines of a render (two per thread) are traced, and
    // supersampled ahead, in segments of at least 16 pixels, up to 8 a
    // line: at 128 pixels wide every segment boundary has edges across it,
    // so that the foresight between segments is exercised.
    const Render_Case cases[] = {
        {"glass, 128 wide",
         {"-i" + EXAMPLES + "/glass.dat", "+w128", "+h20", "+a0.2", "+v", "+ft", "-oout.tga"},
         {},
         {"out.tga"},
         supersampled},
        {"patterns, 70 wide (4 segments of 17 and 18 pixels)",
         {"-i" + EXAMPLES + "/patterns.dat", "+w70", "+h12", "+a0.1", "+fd", "-oout.dis"},
         {},
         {"out.dis"},
         supersampled},
        {"lights, no anti-aliasing",
         {"-i" + EXAMPLES + "/lights.dat", "+w100", "+h9", "+v", "+ft", "-oout.tga"},
         {},
         {"out.tga"},
         Expect_Clean_End},
    };
    for (const Render_Case &c : cases) Expect_Same_At_Every_Count(c);

    // Each ray of the right half prints a message (a gap in the colour
    // map): in segments, the messages must still come out pixel by pixel.
    const std::string scene = Message_Wall("0.5");
    Render_Case messages{"messages, 64 wide",
                         {"-iscene.dat", "+w64", "+h6", "+a", "+v", "+ft", "-oout.tga"},
                         {{"scene.dat", scene}},
                         {"out.tga"},
                         [](const Trace_Run &r) {
                             Expect_Clean_End(r);
                             EXPECT_GT(Count(r.out, "No colour for value: "), 64u);
                         }};
    Expect_Same_At_Every_Count(messages);
}

TEST(Threads, SegmentsSplitBetweenThreadsAreTheSame) {
    // 640 pixels wide and a few lines high, so that the threads run out of
    // lines early and split the running segments of every pass (their far
    // halves taken by others, at any pixel): the supersamples foreseen on
    // either side of a cut, the messages of each pixel and a fatal error in
    // a segment that was split must come out as on one thread.
    const std::string messages_scene = Message_Wall("0.05");
    const std::string fatal_scene =
        CAMERA + "OBJECT PLANE <0 0 1> 30 END_PLANE COLOUR RED 0.5 END_OBJECT\nOBJECT " +
        Too_Deep() +
        " TRANSLATE <2 -0.3 5> BOUNDED_BY SPHERE <2 -0.3 5> 0.5 END_SPHERE END_BOUND COLOUR "
        "GREEN 1 END_OBJECT\n";
    auto many_supersampled = [](const Trace_Run &r) {
        Expect_Clean_End(r);
        EXPECT_GT(Stat(r.out, "# Pixels supersampled:"), 1000);
    };
    const Render_Case cases[] = {
        {"glass",
         {"-i" + EXAMPLES + "/glass.dat", "+w640", "+h24", "+a0.1", "+v", "+ft", "-oout.tga"},
         {},
         {"out.tga"},
         many_supersampled},
        {"patterns",
         {"-i" + EXAMPLES + "/patterns.dat", "+w640", "+h16", "+a0.1", "+fd", "-oout.dis"},
         {},
         {"out.dis"},
         many_supersampled},
        {"messages",
         {"-iscene.dat", "+w640", "+h6", "+a", "+v", "+ft", "-oout.tga"},
         {{"scene.dat", messages_scene}},
         {"out.tga"},
         [](const Trace_Run &r) {
             Expect_Clean_End(r);
             EXPECT_GT(Count(r.out, "No colour for value: "), 640u);
         }},
        {"fatal",
         {"-iscene.dat", "+w640", "+h10", "+q0", "+v", "+ft", "-oout.tga"},
         {{"scene.dat", fatal_scene}},
         {"out.tga"},
         [](const Trace_Run &r) {
             EXPECT_EQ(r.status, 1);
             EXPECT_EQ(r.err, "\nOut of prioqs");
             EXPECT_EQ(r.out.find("Statistics"), std::string::npos);
         }},
    };
    for (const Render_Case &c : cases) Expect_Same_At_Every_Count(c);
}

TEST(Threads, AFatalErrorInASegmentLeavesTheSameOutput) {
    // A 48 x 10 picture (the last lines in three segments of 16 pixels on
    // 8 threads) whose line 4 passes, in its middle segment only, the
    // bound of an object too deeply nested for the queue pool; every ray
    // prints a message, so the segment after the failing one has printed
    // too and its text must not appear.
    const std::string scene =
        CAMERA +
        "OBJECT PLANE <0 0 1> 30 END_PLANE TEXTURE GRADIENT <1 0 0> "
        "COLOUR_MAP [0.0 0.5 COLOUR RED 1.0 COLOUR GREEN 1.0] END_COLOUR_MAP "
        "AMBIENT 1 DIFFUSE 0 SCALE <0.5 1 1> END_TEXTURE END_OBJECT\n"
        "OBJECT " +
        Too_Deep() +
        " TRANSLATE <0 0 5> BOUNDED_BY SPHERE <0 0 5> 0.3 END_SPHERE END_BOUND COLOUR GREEN 1 "
        "END_OBJECT\n";
    for (const char *antialias : {"-a", "+a"}) {
        Render_Case c{std::string("fatal in a segment ") + antialias,
                      {"-iscene.dat", "+w48", "+h10", antialias, "+v", "+ft", "-oout.tga"},
                      {{"scene.dat", scene}},
                      {"out.tga"},
                      [&](const Trace_Run &r) {
                          EXPECT_EQ(r.status, 1);
                          EXPECT_EQ(r.err, "\nOut of prioqs");
                          // The failing line: 4, or 3 with anti-aliasing
                          // (the supersamples of line 3 reach the bound).
                          const char *failing = antialias[0] == '+' ? "Line   3" : "Line   4";
                          size_t at = r.out.find(failing);
                          ASSERT_NE(at, std::string::npos) << r.out;
                          EXPECT_EQ(r.out.find("Line", at + 1), std::string::npos) << r.out;
                          // It printed messages before it failed.
                          EXPECT_NE(r.out.find("No colour for value: ", at), std::string::npos);
                          size_t lines_written = antialias[0] == '+' ? 2 : 3;
                          EXPECT_EQ(r.file("out.tga").size(), 18u + 3u * 48u * lines_written);
                      }};
        Expect_Same_At_Every_Count(c);
    }
}

TEST(Threads, TinyPicturesOnManyThreadsAgree) {
    // More threads than lines, lines of one pixel, pictures of one line:
    // every line is committed by whichever thread finishes it, and the
    // threads end together; rendered many times over, as a race shows only
    // now and then (the fastest, +q0, the likeliest).
    const std::string scene =
        CAMERA +
        "OBJECT SPHERE <0 0 3> 1 END_SPHERE TEXTURE MARBLE TURBULENCE 0.5 END_TEXTURE "
        "END_OBJECT\n"
        "OBJECT SPHERE <0 0 0> 1 END_SPHERE TRANSLATE <0 10 -10> LIGHT_SOURCE "
        "COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n";
    const char *sizes[][2] = {{"+w1", "+h1"}, {"+w3", "+h1"}, {"+w1", "+h4"}, {"+w4", "+h3"},
                              {"+w5", "+h2"}};
    for (const auto &size : sizes) {
        for (const char *antialias : {"-a", "+a", "+a0"}) {
            for (const char *quality : {"+q9", "+q0"}) {
                std::vector<std::string> args = {"-iscene.dat", size[0], size[1], antialias,
                                                 quality,       "+v",    "+ft",   "-oout.tga"};
                Render_Case c{std::string(size[0]) + size[1] + antialias + quality, args,
                              {{"scene.dat", scene}}, {"out.tga"}, Expect_Clean_End};
                Expect_Same_Every_Time(c, "8", 8);
            }
        }
    }
}

TEST(Threads, ContinuingIsTheSameOnAnyNumberOfThreads) {
    // A whole render on one thread, then its file cut after 11 lines and a
    // part of the 12th, continued on every count.
    struct Format {
        const char *letter;
        const char *file;
        size_t header, line;  // bytes
    };
    const int W = 20, H = 16;
    const Format formats[] = {
        {"t", "out.tga", 18, 3 * W},
        {"d", "out.dis", 4, 2 + 3 * W},
    };
    for (const Format &f : formats) {
        for (const char *antialias : {"-a", "+a"}) {
            std::vector<std::string> args = {"-i" + EXAMPLES + "/glass.dat", "+w20", "+h16",
                                             antialias, "+v", std::string("+f") + f.letter,
                                             std::string("-o") + f.file};
            Render_Case whole{std::string(f.letter) + antialias, args, {}, {f.file}, nullptr};
            Trace_Run full = Render(whole, "1");
            ASSERT_EQ(full.status, 0) << full.err;
            std::string bytes = full.file(f.file);
            ASSERT_EQ(bytes.size(), f.header + H * f.line);

            std::string cut = bytes.substr(0, f.header + 11 * f.line + f.line / 2);
            args.push_back("+c");
            Render_Case c{std::string("continued ") + f.letter + antialias, args, {}, {f.file},
                          [&](const Trace_Run &r) {
                              EXPECT_EQ(r.status, 0) << r.err;
                              EXPECT_EQ(r.err,
                                        "Error reading aborted data file\nContinuing from line 11\n");
                              EXPECT_EQ(r.file(f.file).size(), bytes.size());
                              EXPECT_NE(r.out.find(std::string("Line  ") +
                                                   (antialias[0] == '+' ? "10" : "11")),
                                        std::string::npos);
                              // Without anti-aliasing the lines do not depend on
                              // where the render started.
                              if (antialias[0] == '-') {
                                  EXPECT_TRUE(r.file(f.file) == bytes);
                              }
                          }};
            Expect_Same_At_Every_Count(c, {{f.file, cut}});
        }
    }
}

TEST(Threads, OrderDependentScenesStillAgree) {
    // Randomness draws from the one generator pixel by pixel, and +z prints
    // from inside every ray: both are rendered on one thread whatever the
    // setting, so the results still agree.
    const Render_Case cases[] = {
        {"randomness",
         {"-iscene.dat", "+w16", "+h12", "+a", "+ft", "-oout.tga"},
         {{"scene.dat", CAMERA +
                            "OBJECT SPHERE <0 0 0> 1000 END_SPHERE LIGHT_SOURCE COLOUR RED 1 "
                            "GREEN 1 BLUE 1 END_OBJECT\n"
                            "OBJECT SPHERE <0 0 5> 1.5 END_SPHERE TEXTURE 0.6 COLOUR RED 1 GREEN "
                            "1 BLUE 1 END_TEXTURE END_OBJECT\n"
                            "OBJECT SPHERE <0 0 0> 1 END_SPHERE TRANSLATE <-10 10 -10> "
                            "LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n"}},
         {"out.tga"},
         Expect_Clean_End},
        {"debug output",
         {"-i" + EXAMPLES + "/patterns.dat", "+w6", "+h4", "+a", "+z", "+ft", "-oout.tga"},
         {},
         {"out.tga"},
         [](const Trace_Run &r) {
             EXPECT_EQ(r.status, 0) << r.err;
             EXPECT_NE(r.out.find("Calculating intersections level 0\n"), std::string::npos);
         }},
    };
    for (const Render_Case &c : cases) Expect_Same_At_Every_Count(c);
}

// ---------------------------------------------------------------- a write that fails

namespace {

struct Shell_Run {
    std::string out, err, file;
    int status = -1;
};

// Runs trace in a new directory under bash with the file size limited to
// 1024 bytes and SIGXFSZ ignored: the output file's writes fail once it is
// full, in the middle of the render.
Shell_Run Run_With_File_Limit(const std::string &args, const char *threads) {
    Shell_Run r;
    std::string dir = New_Test_Directory("trace-threads");
    std::string command = "cd " + dir + " && bash -c \"ulimit -f 1; trap '' XFSZ; ORVO_THREADS=" +
                          threads + " exec " + TRACE_BINARY + " " + args +
                          "\" > out.txt 2> err.txt";
    int result = std::system(command.c_str());
    r.status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    r.out = Read_File(dir + "/out.txt");
    r.err = Read_File(dir + "/err.txt");
    r.file = Read_File(dir + "/out.tga");
    std::system(("rm -rf " + dir).c_str());
    return r;
}

bool Have_Bash() { return std::system("bash -c true >/dev/null 2>&1") == 0; }

}  // namespace

TEST(Threads, AWriteThatFailsMidwayLeavesTheSameOutput) {
    // The lines are written to the file apart from the commits on many
    // threads: the failure must still come after the same text, with the
    // same lines in the file.
    if (!Have_Bash()) GTEST_SKIP() << "bash is not installed";
    for (const char *antialias : {"-a", "+a"}) {
        SCOPED_TRACE(antialias);
        const std::string args = "-i" + EXAMPLES + "/glass.dat +w40 +h30 " + antialias +
                                 " +v +ft -oout.tga";
        Shell_Run one = Run_With_File_Limit(args, "1");
        ASSERT_EQ(one.status, 1) << one.err;
        EXPECT_EQ(one.err, "Error writing output file out.tga\n");
        EXPECT_EQ(one.file.size(), 1024u);  // the header and a part of line 8
        EXPECT_NE(one.out.find("Line   8"), std::string::npos);
        EXPECT_EQ(one.out.find("Statistics"), std::string::npos);
        for (const char *threads : {"2", "3", "8"}) {
            SCOPED_TRACE(std::string("ORVO_THREADS=") + threads);
            Shell_Run many = Run_With_File_Limit(args, threads);
            EXPECT_EQ(many.status, one.status);
            EXPECT_EQ(many.out, one.out);
            EXPECT_EQ(many.err, one.err);
            EXPECT_TRUE(many.file == one.file);
        }
    }
}

// ---------------------------------------------------------------- the progress line

TEST(Threads, TheProgressLineIsDrawnOnlyOnATerminal) {
    // No terminal: nothing on standard error (the cases above check every
    // run). On a terminal the line is first drawn once a quarter of a
    // second has passed: the render is held in the write of its line 5 for
    // a second, so it cannot end before that on any machine. With +v the
    // terminal gets the progress lines of +v instead.
    for (bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "+v" : "no +v");
        const std::string dir = New_Test_Directory("trace-threads");
        Held_Output held(dir + "/out.tga");
        ASSERT_TRUE(held.ok());
        const size_t width = held.capacity() / 3 + 16, line = 3 * width;
        ASSERT_LE(width, 32767u) << "a pipe of " << held.capacity() << " bytes";
        std::vector<std::string> args = {"-i" + EXAMPLES + "/glass.dat", "+w" + std::to_string(width),
                                         "+h48", "+a0.05", "+ft", "-oout.tga"};
        if (verbose) args.push_back("+v");
        Pty_Trace run(dir, args, {{"ORVO_THREADS", "2"}});
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(held.Hold_At(18 + 5 * line));
        if (!verbose) std::this_thread::sleep_for(std::chrono::seconds(1));
        held.Read_To_End();
        ASSERT_EQ(run.Finish(), 0) << run.output();
        EXPECT_EQ(held.bytes().size(), 18 + 48 * line);
        std::string text = run.output();
        std::system(("rm -rf " + dir).c_str());

        if (verbose) {
            EXPECT_EQ(text.find(" elapsed"), std::string::npos);
            EXPECT_NE(text.find("Line  47 supersampled"), std::string::npos);
            continue;
        }
        size_t drawn = text.find(" elapsed");
        ASSERT_NE(drawn, std::string::npos) << text;
        EXPECT_NE(text.find("% "), std::string::npos);
        EXPECT_NE(text.find(" left"), std::string::npos);
        // Redrawn in place and blanked before the statistics.
        size_t statistics = text.find("Statistics");
        ASSERT_NE(statistics, std::string::npos);
        EXPECT_LT(text.rfind(" elapsed"), statistics);
        std::string between = text.substr(text.rfind(" elapsed"), statistics - text.rfind(" elapsed"));
        EXPECT_NE(between.find("\r"), std::string::npos);
        EXPECT_NE(between.find("      \r"), std::string::npos) << between;
    }
}
