// trace --join and --exact-band as a user runs them: a picture rendered
// whole and in bands, the bands joined, the joined file compared byte for
// byte with the whole; and every refusal, which leaves nothing behind.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cli.h"

namespace {

const std::string EXAMPLES = EXAMPLES_DIR;
const std::string DEMO = "-i" + EXAMPLES + "/demo.dat";

// A white bar across the top three lines of a 20 x 20 picture and a white
// stripe down it that falls between two pixel columns: single rays miss the
// stripe, nine-ray samples catch some of it. Below the bar the whole
// render supersamples the two columns line after line, each pixel because
// the one above it was: a chain from line 3 down to the bottom.
const std::string STRIPE =
    "OBJECT UNION\n"
    " TRIANGLE <0.05 -100 10> <0.45 -100 10> <0.45 100 10> END_TRIANGLE\n"
    " TRIANGLE <0.05 -100 10> <0.05 100 10> <0.45 100 10> END_TRIANGLE\n"
    "END_UNION COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n"
    "OBJECT UNION\n"
    " TRIANGLE <-100 3.25 10> <100 3.25 10> <100 100 10> END_TRIANGLE\n"
    " TRIANGLE <-100 3.25 10> <-100 100 10> <100 100 10> END_TRIANGLE\n"
    "END_UNION COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n";

// Every name in dir, hidden ones too (a temporary file would be one).
std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string extension(char format) {
    return format == 't' ? ".tga" : format == 'd' ? ".dis" : format == 'p' ? ".png" : "";
}

// The bytes of a picture: for raw output, its three files one after another.
std::string picture(const Trace_Run &r, const std::string &name, char format) {
    if (format != 'r') return r.file(name);
    return r.file(name + ".r8") + r.file(name + ".g8") + r.file(name + ".b8");
}

struct Scene {
    const char *name;
    std::vector<std::string> words;  // the scene and its size
    std::map<std::string, std::string> files;
};

const Scene DEMO_32 = {"demo", {DEMO, "+l" + EXAMPLES, "+w32", "+h24"}, {}};
const Scene STRIPE_20 = {"stripe", {"-istripe.dat", "+q0", "+w20", "+h20"}, {{"stripe.dat", STRIPE}}};

class Bands {
public:
    explicit Bands(const Scene &scene, const std::map<std::string, std::string> &env = {})
        : scene_(scene) {
        setup_.files = scene.files;
        setup_.env = env;
        Trace_Run r = Run_Trace({"--version"}, setup_);  // makes the directory
        setup_.dir = r.dir;
        setup_.files.clear();
    }

    Trace_Run run(std::vector<std::string> args) { return Run_Trace(args, setup_); }

    // A render of the scene with more words; fails the test when it fails.
    Trace_Run render(const std::vector<std::string> &words) {
        std::vector<std::string> args = scene_.words;
        args.insert(args.end(), words.begin(), words.end());
        Trace_Run r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }

    // Renders lines starts[k] .. starts[k + 1] - 1 into band-k and returns
    // the band names (base names for raw).
    std::vector<std::string> render_bands(char format, const std::vector<int> &starts,
                                          const std::vector<std::string> &words) {
        std::vector<std::string> names;
        for (size_t k = 0; k + 1 < starts.size(); k++) {
            std::string name = "band-" + std::to_string(k) + extension(format);
            std::vector<std::string> args = words;
            args.insert(args.end(), {std::string("+f") + format, "+s" + std::to_string(starts[k]),
                                     "+e" + std::to_string(starts[k + 1]), "-o" + name});
            render(args);
            names.push_back(name);
        }
        return names;
    }

    const std::string &dir() const { return setup_.dir; }

private:
    const Scene scene_;
    Trace_Setup setup_;
};

}  // namespace

// ---------------------------------------------------------------- whole = joined bands

TEST(Join, FourBandsJoinedAreTheWholePictureInEveryFormat) {
    // The joined PNG is made as the whole render's is, by the same libpng:
    // its bytes are the same too.
    for (char format : {'t', 'd', 'r', 'p'}) {
        SCOPED_TRACE(std::string("format ") + format);
        Bands bands(DEMO_32);
        std::string whole_name = "whole" + extension(format);
        Trace_Run whole = bands.render({std::string("+f") + format, "-o" + whole_name});
        std::vector<std::string> parts = bands.render_bands(format, {0, 6, 12, 18, 24}, {});

        // Targa and dump bands in any order; raw bands in picture order.
        std::vector<std::string> args = {"--join"};
        if (format == 'r') {
            args.insert(args.end(), {"+w32", "+h24", "joined"});
            args.insert(args.end(), parts.begin(), parts.end());
        } else {
            args.insert(args.end(), {"joined" + extension(format), parts[2], parts[0], parts[3],
                                     parts[1]});
        }
        Trace_Run join = bands.run(args);
        EXPECT_EQ(join.status, 0) << join.err;
        EXPECT_EQ(join.out, "");
        EXPECT_EQ(join.err, "");
        std::string expected = picture(whole, whole_name, format);
        std::string joined = picture(join, "joined" + extension(format), format);
        if (format == 'p')
            ASSERT_EQ(expected.substr(1, 3), "PNG");
        else
            ASSERT_EQ(expected.size(), format == 't'   ? 18u + 32 * 24 * 3
                                       : format == 'd' ? 4u + 24 * (2 + 32 * 3)
                                                       : 3u * 32 * 24);
        EXPECT_TRUE(joined == expected) << "the joined picture differs from the whole render";
        if (format == 't') {
            // Band 2 began at line 12; the joined picture, like the whole,
            // at line 0.
            EXPECT_EQ(join.file(parts[2]).substr(10, 2), std::string("\x0C\x00", 2));
            EXPECT_EQ(joined.substr(10, 2), std::string("\0\0", 2));
        }
    }
}

TEST(Join, ExactAntialiasedBandsJoinedAreTheWholePicture) {
    struct Case {
        const Scene &scene;
        const char *threshold;
        std::vector<int> starts;
        const char *threads;
    } cases[] = {
        {DEMO_32, "+a", {0, 6, 12, 18, 24}, "1"},
        {DEMO_32, "+a", {0, 1, 11, 23, 24}, "4"},  // bands of one line at either end
        {DEMO_32, "+a0.05", {0, 5, 13, 24}, "4"},
        {DEMO_32, "+a0.0", {0, 12, 24}, "2"},  // every pixel supersampled
        {STRIPE_20, "+a", {0, 5, 10, 15, 20}, "1"},
        {STRIPE_20, "+a", {0, 4, 9, 20}, "4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.scene.name) + " " + c.threshold + " on " + c.threads +
                     " threads, first band ends at " + std::to_string(c.starts[1]));
        for (char format : {'t', 'd'}) {
            Bands bands(c.scene, {{"ORVO_THREADS", c.threads}});
            std::string whole_name = "whole" + extension(format);
            Trace_Run whole = bands.render({c.threshold, std::string("+f") + format, "-o" + whole_name});
            std::vector<std::string> parts =
                bands.render_bands(format, c.starts, {c.threshold, "--exact-band"});
            std::vector<std::string> args = {"--join", "joined" + extension(format)};
            args.insert(args.end(), parts.rbegin(), parts.rend());
            Trace_Run join = bands.run(args);
            ASSERT_EQ(join.status, 0) << join.err;
            EXPECT_TRUE(join.file("joined" + extension(format)) == whole.file(whole_name))
                << "format " << format << ": the joined picture differs from the whole render";
        }
    }
}

TEST(Join, ExactRawBandsJoinedAreTheWholePicture) {
    Bands bands(STRIPE_20);
    Trace_Run whole = bands.render({"+a", "+fr", "-owhole"});
    std::vector<std::string> parts = bands.render_bands('r', {0, 7, 14, 20}, {"+a", "--exact-band"});
    std::vector<std::string> args = {"--join", "+h20", "+w20", "joined"};
    args.insert(args.end(), parts.begin(), parts.end());
    Trace_Run join = bands.run(args);
    ASSERT_EQ(join.status, 0) << join.err;
    EXPECT_TRUE(picture(join, "joined", 'r') == picture(whole, "whole", 'r'));
}

// Without the word a band render is the one described: the line above its
// first is traced afresh (compared with nothing above it) and its last line
// is never compared with a line below. The stripe's chain of supersampled
// pixels is then missing from a band that starts below its top, and the
// demo's top band keeps line 24 as it is before line 25 is traced.
TEST(Join, AntialiasedBandsWithoutTheWordAreRenderedAsDescribed) {
    Bands stripe(STRIPE_20);
    Trace_Run whole = stripe.render({"+a", "+ft", "-owhole.tga"});
    Trace_Run band = stripe.render({"+a", "+ft", "+s10", "+e20", "-oband.tga"});
    auto red = [](const std::string &tga, int y_in_file, int x) {
        return static_cast<unsigned char>(tga[18 + (y_in_file * 20 + x) * 3 + 2]);
    };
    std::string w = whole.file("whole.tga"), b = band.file("band.tga");
    ASSERT_EQ(b.size(), 18u + 10 * 20 * 3);
    for (int y = 10; y < 20; y++) {
        SCOPED_TRACE("line " + std::to_string(y));
        // Samples of pixel 10 reach x = 0.05 .. 0.45 only on their right
        // column: three of nine white, or six when the jitter puts more in.
        EXPECT_TRUE(red(w, y, 10) == 84 || red(w, y, 10) == 169) << int(red(w, y, 10));
        EXPECT_EQ(red(b, y - 10, 10), 0);
    }

    Bands demo({"demo", {DEMO, "+l" + EXAMPLES, "+w80", "+h60"}, {}});
    whole = demo.render({"+a", "+ft", "-owhole.tga"});
    Trace_Run top = demo.render({"+a", "+ft", "+s0", "+e25", "-otop.tga"});
    w = whole.file("whole.tga");
    std::string t = top.file("top.tga");
    ASSERT_EQ(t.size(), 18u + 25 * 80 * 3);
    size_t line_24 = 18 + 24 * 80 * 3;
    EXPECT_EQ(t.substr(18, line_24 - 18), w.substr(18, line_24 - 18));
    EXPECT_NE(t.substr(line_24), w.substr(line_24, 80 * 3));
}

// ---------------------------------------------------------------- refusals

namespace {

struct Refusal {
    const char *what;
    std::vector<std::string> args;  // after --join
    const char *says;
};

// trace --join with the words after it, among the bands.
Trace_Run run_join(Bands &bands, const std::vector<std::string> &words) {
    std::vector<std::string> args = {"--join"};
    args.insert(args.end(), words.begin(), words.end());
    return bands.run(args);
}

// Bands of a 16 x 8 picture in every format, and files that are not bands.
Bands &refusal_bands() {
    static Bands *bands = [] {
        static const Scene scene = {"demo", {DEMO, "+l" + EXAMPLES, "+w16", "+h8"}, {}};
        Bands *b = new Bands(scene);
        for (char format : {'t', 'd', 'r', 'p'}) {
            std::string e = extension(format);
            for (auto [s, end, name] : {std::tuple{0, 4, "top"}, {4, 8, "bottom"}, {2, 6, "middle"}})
                b->render({std::string("+f") + format, "+s" + std::to_string(s),
                           "+e" + std::to_string(end), "-o" + std::string(name) + e});
        }
        b->render({"+ft", "+w17", "+s4", "+e8", "-owide.tga"});
        b->render({"+ft", "+h9", "+s4", "+e8", "-otall.tga"});
        Trace_Setup setup;
        setup.dir = b->dir();
        setup.files["text.tga"] = "this is not a picture\n";
        setup.files["old.tga"] = "the old picture";
        std::string top = Read_File(b->dir() + "/top.tga");
        setup.files["cut.tga"] = top.substr(0, top.size() - 5);
        std::string png = Read_File(b->dir() + "/top.png");
        setup.files["cut.png"] = png.substr(0, png.size() - 20);
        setup.files["empty.dis"] = std::string("\0\0\x08\0", 4);
        setup.files["adir/kept"] = "";
        Run_Trace({"--version"}, setup);
        const std::string d = b->dir() + "/";
        for (const char *e : {".r8", ".g8", ".b8"})
            EXPECT_EQ(symlink((d + "top" + e).c_str(), (d + "again" + e).c_str()), 0);
        EXPECT_EQ(link((d + "top.tga").c_str(), (d + "linked.tga").c_str()), 0);
        return b;
    }();
    return *bands;
}

}  // namespace

TEST(Join, PartsThatDoNotMakeOnePictureAreRefusedAndNothingIsWritten) {
    const Refusal cases[] = {
        {"a missing band", {"out.tga", "top.tga"}, "lines 4 to 7 of the picture are in none of the parts"},
        {"a missing first band", {"out.tga", "bottom.tga"}, "lines 0 to 3 of the picture are in none"},
        {"overlapping bands", {"out.tga", "top.tga", "middle.tga", "bottom.tga"},
         "line 2 is in both top.tga and middle.tga: the bands overlap"},
        {"a band twice", {"out.dis", "top.dis", "bottom.dis", "top.dis"},
         "top.dis and top.dis are the same file: a part is given twice"},
        {"a missing dump band", {"out.dis", "bottom.dis"}, "lines 0 to 3 of the picture"},
        {"another width", {"out.tga", "top.tga", "wide.tga"}, "top.tga is 16 pixels wide, wide.tga 17"},
        {"another picture height", {"out.tga", "top.tga", "tall.tga"},
         "top.tga is a band of a picture of 8 lines, tall.tga of 9"},
        {"mixed formats", {"out.tga", "top.tga", "bottom.dis"}, "top.tga is a Targa file, bottom.dis a dump file"},
        {"a missing PNG band", {"out.png", "top.png"}, "lines 4 to 7 of the picture are in none of the parts"},
        {"overlapping PNG bands", {"out.png", "top.png", "middle.png", "bottom.png"},
         "line 2 is in both top.png and middle.png: the bands overlap"},
        {"PNG and Targa", {"out.png", "top.png", "bottom.tga"}, "top.png is a PNG file, bottom.tga a Targa file"},
        {"a PNG cut short", {"out.png", "cut.png", "bottom.png"}, "cut.png"},
        {"a dump of width 0", {"out.dis", "empty.dis"},
         "empty.dis is not an uncompressed 24-bit Targa file as this program writes them, and as a "
         "dump file it would be a picture of 0 x 8 pixels"},
        {"a raw band twice under two names", {"+w16", "+h8", "out", "top", "again"},
         "top and again are the same file: a part is given twice"},
        {"the output as a part", {"top.tga", "top.tga", "bottom.tga"},
         "the output top.tga is the part top.tga: choose another output file"},
        {"the output as a part under another name", {"linked.tga", "top.tga", "bottom.tga"},
         "the output linked.tga is the part top.tga"},
        {"a directory as the output", {"adir", "top.tga", "bottom.tga"},
         "adir is a directory: give the name of the picture file"},
        {"a name that ends in /", {"adir/", "top.tga", "bottom.tga"},
         "adir/ ends in /: give the name of the picture file"},
        {"a file that is no picture", {"out.tga", "top.tga", "text.tga"}, "text.tga"},
        {"a band cut inside a line", {"out.tga", "cut.tga", "bottom.tga"}, "cut.tga ends inside a line"},
        {"a band that does not exist", {"out.tga", "top.tga", "nothing.tga"}, "cannot open nothing.tga"},
        {"a raw band missing", {"+w16", "+h8", "out", "top"}, "the parts hold 4 lines, the picture 8: a band is missing"},
        {"raw bands overlapping", {"+w16", "+h8", "out", "top", "middle", "bottom"},
         "the parts hold 12 lines, the picture 8: the bands overlap"},
        {"raw bands of another width", {"+w15", "+h8", "out", "top", "bottom"}, "top.r8 ends inside a line of 15"},
        {"raw bands without +w", {"out", "top", "bottom"},
         "cannot open top: No such file or directory (raw bands are joined with +wWIDTH +hHEIGHT"},
        {"Targa bands with +w and +h", {"+w16", "+h8", "out.tga", "top.tga"},
         "cannot open top.tga.r8: No such file or directory (with +w and +h the parts are the base names"},
    };
    Bands &bands = refusal_bands();
    const std::vector<std::string> before = names_in(bands.dir());
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.what);
        Trace_Run r = run_join(bands, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("trace --join: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // Nothing under the output name, and no temporary file.
        EXPECT_EQ(names_in(bands.dir()), before);
    }
}

TEST(Join, RefusedJoinLeavesAnOldOutputAsItWas) {
    Bands &bands = refusal_bands();
    Trace_Run r = bands.run({"--join", "old.tga", "bottom.tga"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.file("old.tga"), "the old picture");
    r = bands.run({"--join", "old.tga", "bottom.tga", "top.tga"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.file("old.tga").size(), 18u + 16 * 8 * 3);
}

TEST(Join, WrongCommandLinesShowTheUsage) {
    const Refusal cases[] = {
        {"no words", {}, "no OUTPUT"},
        {"no parts", {"out.tga"}, "no PART to join"},
        {"only sizes", {"+w16", "+h8"}, "no OUTPUT"},
        {"+w without +h", {"+w16", "out", "top"}, "raw bands need both +wWIDTH and +hHEIGHT"},
        {"+h without +w", {"+h8", "out", "top"}, "raw bands need both"},
        {"an unknown word", {"+a", "out.tga", "top.tga"}, "unknown word +a"},
        {"a width of 0", {"+w0", "+h8", "out", "top"}, "+w0: the width must be 1 to 32767"},
        {"a height that is no number", {"+w16", "+hx", "out", "top"}, "+hx: the height must be"},
        {"a width beyond the limit", {"+w40000", "+h8", "out", "top"}, "the width must be 1 to 32767"},
    };
    Bands &bands = refusal_bands();
    const std::vector<std::string> before = names_in(bands.dir());
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.what);
        Trace_Run r = run_join(bands, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("\nUsage: trace --join OUTPUT PART...\n"), std::string::npos) << r.err;
        EXPECT_EQ(names_in(bands.dir()), before);
    }
}

// A texture's randomness draws from the one generator, pixel after pixel:
// a band render starts it where a whole render starts it, at the top of the
// picture. The first band is then the whole render's first lines (with +a
// too, when --exact-band traces the line below it in the whole render's
// order); a later band draws other numbers, and its grainy pixels differ.
TEST(Join, BandsOfARandomTextureAreTheWholeRenderOnlyInTheFirstBand) {
    const Scene grain = {"grain",
                         {"-igrain.dat", "+w20", "+h20"},
                         {{"grain.dat",
                           "OBJECT SPHERE <0 0 0> 0.5 END_SPHERE TRANSLATE <-20 30 -30>\n"
                           "  LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n"
                           "OBJECT PLANE <0 0 -1> -5 END_PLANE\n"
                           "  TEXTURE COLOUR RED 0.8 GREEN 0.8 BLUE 0.8 0.5 END_TEXTURE END_OBJECT\n"}}};
    for (std::vector<std::string> words : {std::vector<std::string>{}, {"+a", "--exact-band"}}) {
        SCOPED_TRACE(words.empty() ? "without anti-aliasing" : "with +a --exact-band");
        Bands bands(grain);
        words.insert(words.end(), {"+ft", "-owhole.tga"});
        std::string whole = bands.render(words).file("whole.tga");
        words.pop_back();
        std::vector<std::string> parts = bands.render_bands('t', {0, 10, 20}, words);
        std::string top = Read_File(bands.dir() + "/" + parts[0]);
        std::string bottom = Read_File(bands.dir() + "/" + parts[1]);
        const size_t half = 10 * 20 * 3;
        ASSERT_EQ(whole.size(), 18 + 2 * half);
        ASSERT_EQ(top.size(), 18 + half);
        ASSERT_EQ(bottom.size(), 18 + half);
        EXPECT_TRUE(top.substr(18) == whole.substr(18, half));
        for (int y = 0; y < 10; y++) {
            size_t at = static_cast<size_t>(y) * 60;
            EXPECT_NE(bottom.substr(18 + at, 60), whole.substr(18 + half + at, 60)) << "line " << 10 + y;
        }
    }
}

// The lines traced around an exact band are taken in one order whatever
// the threads trace ahead: the progress lines and the statistics, like
// the picture, are the same on one thread and on several.
TEST(Join, ExactBandSaysTheSameOnAnyNumberOfThreads) {
    for (const Scene *scene : {&DEMO_32, &STRIPE_20}) {
        SCOPED_TRACE(scene->name);
        std::string out[2], picture[2];
        for (int i = 0; i < 2; i++) {
            Bands bands(*scene, {{"ORVO_THREADS", i == 0 ? "1" : "4"}});
            Trace_Run r = bands.render({"+a", "+v", "--exact-band", "+s9", "+e14", "+ft", "-oband.tga"});
            out[i] = r.out;
            picture[i] = r.file("band.tga");
        }
        EXPECT_EQ(out[0], out[1]);
        EXPECT_NE(out[0].find("Line   9 supersampled"), std::string::npos) << out[0];
        EXPECT_EQ(out[0].find("Line   8"), std::string::npos) << out[0];  // nothing above is shown
        EXPECT_TRUE(picture[0] == picture[1]);
        EXPECT_EQ(picture[0].size(), 18u + 5 * 3 * (scene == &DEMO_32 ? 32 : 20));
    }
}

// ---------------------------------------------------------------- where the joined picture goes

// A pipe is written through: its reader gets the picture and the pipe stays
// a pipe. A symbolic link is followed: the file it names gets the picture
// and the link stays a link, also when that file is not there yet.
TEST(Join, APipeIsWrittenThroughAndALinkIsFollowed) {
    Bands &bands = refusal_bands();
    const std::string d = bands.dir() + "/";
    Trace_Run whole = bands.render({"+ft", "-owhole.tga"});
    const std::string expected = whole.file("whole.tga");
    ASSERT_EQ(expected.size(), 18u + 16 * 8 * 3);

    ASSERT_EQ(mkfifo((d + "pipe.tga").c_str(), 0600), 0);
    // A second name of the pipe, so that a reader left waiting by a join
    // that replaced it can be let go.
    ASSERT_EQ(link((d + "pipe.tga").c_str(), (d + "pipe.keep").c_str()), 0);
    std::string received;
    std::thread reader([&] { received = Read_File(d + "pipe.tga"); });
    Trace_Run piped = run_join(bands, {"pipe.tga", "top.tga", "bottom.tga"});
    int writer = open((d + "pipe.keep").c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
    reader.join();
    unlink((d + "pipe.keep").c_str());
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(received == expected);
    struct stat st;
    ASSERT_EQ(lstat((d + "pipe.tga").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    unlink((d + "pipe.tga").c_str());

    Write_File(d + "named.tga", "the old picture");
    ASSERT_EQ(symlink("named.tga", (d + "link.tga").c_str()), 0);
    ASSERT_EQ(symlink("sub/new.tga", (d + "dangling.tga").c_str()), 0);
    Write_File(d + "sub/kept", "");
    for (const char *name : {"link.tga", "dangling.tga"}) {
        SCOPED_TRACE(name);
        Trace_Run r = run_join(bands, {name, "bottom.tga", "top.tga"});
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(lstat((d + name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_TRUE(Read_File(d + name) == expected);
    }
    EXPECT_TRUE(Read_File(d + "sub/new.tga") == expected);
    for (const char *name : {"named.tga", "link.tga", "dangling.tga", "sub/new.tga", "sub/kept"})
        unlink((d + name).c_str());
    rmdir((d + "sub").c_str());
}

// A read-only output is refused as a render refuses it (by the system's
// permissions, which root passes): it keeps its bytes, and when root may
// write it, it keeps its permissions.
TEST(Join, AReadOnlyOutputIsRefusedOrStaysReadOnly) {
    Bands &bands = refusal_bands();
    const std::string d = bands.dir() + "/";
    Write_File(d + "locked.tga", "the old picture");
    ASSERT_EQ(chmod((d + "locked.tga").c_str(), 0444), 0);

    // As a user who may not write it: the directory lets anyone write, the
    // file does not.
    ASSERT_EQ(chmod(bands.dir().c_str(), 0777), 0);
    Trace_Setup user;
    user.dir = bands.dir();
    user.in_child = [] {
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
    };
    Trace_Run refused = Run_Trace({"--join", "locked.tga", "top.tga", "bottom.tga"}, user);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "trace --join: cannot write locked.tga: Permission denied\n");
    EXPECT_EQ(Read_File(d + "locked.tga"), "the old picture");
    ASSERT_EQ(chmod(bands.dir().c_str(), 0700), 0);

    if (getuid() == 0) {
        Trace_Run r = run_join(bands, {"locked.tga", "top.tga", "bottom.tga"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Read_File(d + "locked.tga").size(), 18u + 16 * 8 * 3);
        struct stat st;
        ASSERT_EQ(stat((d + "locked.tga").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0444u);
    }
    unlink((d + "locked.tga").c_str());
}
