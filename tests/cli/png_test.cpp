// PNG output (+fp) end to end: the picture read back with libpng has the
// pixels of the Targa picture of the same render, holds the lines rendered,
// and a PNG render is never continued.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli.h"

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

struct Picture {
    bool ok = false;
    int width = 0, height = 0;
    int bit_depth = 0, colour_type = -1;
    std::vector<unsigned char> rgb;  // rows from the top
};

Picture Read_PNG(const std::string &bytes) {
    Picture p;
    if (bytes.size() < 26) return p;
    p.bit_depth = static_cast<unsigned char>(bytes[24]);
    p.colour_type = static_cast<unsigned char>(bytes[25]);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return p;
    image.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return p;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.ok = true;
    return p;
}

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

const std::string REFUSED =
    "Cannot continue a PNG picture (+fp): +c continues Targa (+ft), dump (+fd) and raw (+fr) "
    "files\n";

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

        Picture picture = Read_PNG(p.file("data.png"));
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
    Picture picture = Read_PNG(r.file("picture.png"));
    EXPECT_TRUE(picture.ok);
    EXPECT_EQ(picture.height, HEIGHT);
}

// Refused before anything is written: the file there is left as it was.
TEST(PNG_Cli, ContinuingAPngIsRefused) {
    for (std::vector<std::string> options :
         {std::vector<std::string>{"+fp", "+c"}, {"+c", "+fp", "-opicture.png"}}) {
        Trace_Setup setup;
        setup.files["data.png"] = "kept";
        setup.files["picture.png"] = "kept";
        Trace_Run r = Render(options, setup);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, REFUSED);
        EXPECT_EQ(r.out, TITLE);
        EXPECT_EQ(r.file("data.png"), "kept");
        EXPECT_EQ(r.file("picture.png"), "kept");
    }
    // Without file output there is nothing to continue: the render goes on.
    Trace_Run r = Render({"+fp", "-f", "+c"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(r.exists("data.png"));
}

TEST(PNG_Cli, EmptyRangeAndUnwritableFile) {
    Trace_Run empty = Render({"+fp", "+s4", "+e4"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err,
              "A PNG picture needs at least one line: +s4 +e4 render none\nError opening output file\n");
    EXPECT_FALSE(empty.exists("data.png"));

    Trace_Run missing = Render({"+fp", "-onowhere/picture.png"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "Error opening output file\nnowhere/picture.png: No such file or directory\n");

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
