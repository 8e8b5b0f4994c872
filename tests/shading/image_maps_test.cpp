// Image maps: which pixel a texture point finds, and what its colour adds.
#include <gtest/gtest.h>

#include <vector>

#include "core/settings.h"
#include "shading/image_maps.h"

namespace {

// A true-colour picture whose pixel (x, y) has red x, green y and blue 7,
// so that the colour added names the pixel found.
struct Test_Picture {
    std::vector<unsigned char> red, green, blue;
    std::vector<Image_Line> lines;
    Image image{};
    Texture texture{};

    Test_Picture(int columns, int lines_count) {
        size_t n = static_cast<size_t>(columns) * lines_count;
        red.resize(n);
        green.resize(n);
        blue.assign(n, 7);
        for (int y = 0; y < lines_count; y++)
            for (int x = 0; x < columns; x++) {
                red[static_cast<size_t>(y) * columns + x] = static_cast<unsigned char>(x);
                green[static_cast<size_t>(y) * columns + x] = static_cast<unsigned char>(y);
            }
        for (int y = 0; y < lines_count; y++) {
            size_t at = static_cast<size_t>(y) * columns;
            lines.push_back(Image_Line{&red[at], &green[at], &blue[at]});
        }
        image.Columns = static_cast<int16_t>(columns);
        image.Lines = static_cast<int16_t>(lines_count);
        image.Image_Width = columns;
        image.Image_Height = lines_count;
        image.Data.Rgb_Lines = lines.data();
        texture.Colour_Pattern = IMAGEMAP_TEXTURE;
        texture.Image = &image;
        texture.Texture_Gradient = Vector{1, -1, 0};
    }

    // The (column, line) found at a point, read back from the colour.
    std::pair<int, int> at(double x, double y, double z = 0.0) {
        Colour c{0, 0, 0, 0};
        texture_map(Vector{x, y, z}, &texture, &c);
        EXPECT_EQ(c.Blue, 7 / 255.0);
        EXPECT_EQ(c.Alpha, 0.0);
        for (int column = 0; column < image.Columns; column++)
            for (int line = 0; line < image.Lines; line++)
                if (c.Red == column / 255.0 && c.Green == line / 255.0) return {column, line};
        ADD_FAILURE() << "no pixel has colour " << c.Red << " " << c.Green;
        return {-1, -1};
    }
};

TEST(ImageMap, DefaultAxesFindTheCellOfThePoint) {
    Test_Picture p(100, 50);
    struct Case {
        double x, y;
        int column, line;
    } cases[] = {
        {0.25, 0.25, 25, 38},    // line 50 - 12
        {0.0, 0.0, 0, 0},        // line 50 wraps to 0
        {0.5, 1.0, 50, 0},       // a whole number is line 0 again
        {0.5, 0.999, 50, 1},     // just below 1: line 1
        {0.5, 0.01, 50, 0},      // the strip 0 <= y < 1/50 is line 0
        {0.5, 0.02, 50, 49},
        {-0.25, 0.5, 75, 25},    // negative coordinates repeat the picture
        {-0.004, 0.5, 0, 25},    // -0.4 truncates to 0
        {3.75, -0.25, 75, 12},   // 50 - (-12) = 62 wraps to 12
        {0.999, 0.5, 99, 25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(p.at(c.x, c.y, 7.0), std::make_pair(c.column, c.line));
    }
}

TEST(ImageMap, OtherAxes) {
    Test_Picture p(10, 4);
    // z across the columns: line stays 0 before the flip, so line 0.
    p.texture.Texture_Gradient = Vector{0, 0, 1};
    EXPECT_EQ(p.at(0.55, 0.75, 0.35), std::make_pair(3, 0));
    // x along the lines and z across the columns.
    p.texture.Texture_Gradient = Vector{-2, 0, 0.5};
    EXPECT_EQ(p.at(0.3, 0.9, 0.72), std::make_pair(7, 3));  // line 4 - 1
    // Two axes onto the columns: the later one wins.
    p.texture.Texture_Gradient = Vector{1, 0, 1};
    EXPECT_EQ(p.at(0.15, 0.0, 0.45), std::make_pair(4, 0));
}

TEST(ImageMap, OnceShowsThePictureOnTheUnitSquareOnly) {
    Test_Picture p(10, 10);
    p.texture.Once = 1;
    struct Case {
        double x, y;
        bool outside;
    } cases[] = {{1.2, 0.5, true}, {0.5, -0.1, true}, {1.0, 0.5, false},
                 {0.0, 1.0, false}, {0.5, 5.0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        Colour colour{0.25, 0.25, 0.25, 0.0};
        texture_map(Vector{c.x, c.y, 99.0}, &p.texture, &colour);
        if (c.outside) {
            EXPECT_EQ(colour.Red, 1.0);
            EXPECT_EQ(colour.Green, 1.0);
            EXPECT_EQ(colour.Blue, 1.0);
            EXPECT_EQ(colour.Alpha, 1.0);
        } else {
            EXPECT_EQ(colour.Blue, 0.25 + 7 / 255.0);
        }
    }
}

TEST(ImageMap, ColourMappedPixelsAddTheirEntryAndFilter) {
    unsigned char row0[2] = {1, 0};
    unsigned char *rows[1] = {row0};
    Image_Colour map[2] = {{10, 20, 30, 0}, {255, 128, 0, 255}};
    Image image{};
    image.Columns = 2;
    image.Lines = 1;
    image.Image_Width = 2;
    image.Image_Height = 1;
    image.Colour_Map_Size = 2;
    image.Image_Colour_Map = map;
    image.Data.Map_Lines = rows;
    Texture texture{};
    texture.Image = &image;
    texture.Texture_Gradient = Vector{1, -1, 0};

    Colour c{0.5, 0.5, 0.5, 0.25};
    texture_map(Vector{0.25, 0.5, 0}, &texture, &c);
    EXPECT_EQ(c.Red, 0.5 + 255 / 255.0);
    EXPECT_EQ(c.Green, 0.5 + 128 / 255.0);
    EXPECT_EQ(c.Blue, 0.5 + 0 / 255.0);
    EXPECT_EQ(c.Alpha, 0.25 + 1.0);  // Filter 255: fully transparent

    c = Colour{0, 0, 0, 0};
    texture_map(Vector{0.75, 0.5, 0}, &texture, &c);
    EXPECT_EQ(c.Red, 10 / 255.0);
    EXPECT_EQ(c.Green, 20 / 255.0);
    EXPECT_EQ(c.Blue, 30 / 255.0);
    EXPECT_EQ(c.Alpha, 0.0);
}

TEST(ImageMap, DebugPrintsThePointAndThePixel) {
    Test_Picture p(100, 50);
    unsigned saved = Options;
    Options |= OPTION_DEBUG;
    testing::internal::CaptureStdout();
    Colour c{0, 0, 0, 0};
    texture_map(Vector{0.25, 0.25, 7}, &p.texture, &c);
    std::string out = testing::internal::GetCapturedStdout();
    Options = saved;
    EXPECT_EQ(out, "texture 0.25 0.25 7 xcoor 25 ycoor 38\n");
}

TEST(ImageMap, BrokenPictureRecordsEndTheProgram) {
    // A record whose sizes disagree, or a picture of no columns. (The
    // message goes to the standard output; the CLI tests see it.)
    Test_Picture wide(4, 4);
    wide.image.Image_Width = 40;
    EXPECT_EXIT(wide.at(0.9, 0.5), testing::ExitedWithCode(1), "");
    Test_Picture empty(4, 4);
    empty.image.Columns = 0;
    empty.image.Image_Width = 0;
    EXPECT_EXIT(empty.at(0.5, 0.5), testing::ExitedWithCode(1), "");
}

}  // namespace
