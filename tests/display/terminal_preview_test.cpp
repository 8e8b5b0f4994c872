// The display's mode choice, down-scaling, grey levels and preview text, and
// the console keys, the prompt and the preview on a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "core/settings.h"
#include "display/console_keys.h"
#include "display/terminal_preview.h"
#include "scene/frame.h"

namespace {

class Display : public ::testing::Test {
protected:
    void SetUp() override {
        saved_options_ = Options;
        saved_format_ = DisplayFormat;
        Options = 0;
    }
    void TearDown() override {
        Options = saved_options_;
        DisplayFormat = saved_format_;
    }

    static void Mode(char format, int width, int height) {
        DisplayFormat = format;
        display_mode_init(width, height);
    }
    static int Pixel(int x, int y) { return display_framebuffer()[y * svga_width + x]; }

    // Plots a whole picture line by line, pixel (x, y) white when lit(x, y).
    static void Plot_Picture(int width, int height, const std::function<bool(int, int)> &lit) {
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                unsigned char v = lit(x, y) ? 255 : 0;
                display_plot(x, y, v, v, v);
            }
    }

private:
    unsigned saved_options_ = 0;
    char saved_format_ = 0;
};

TEST_F(Display, ModeByAdapterAndPictureSize) {
    struct Case {
        char format;
        int width, height;
        int code, mode_width, mode_height;
    } cases[] = {
        {'0', 640, 480, 2, 360, 480},   // nothing to detect: the adapter without 512 KB
        {'0', 320, 200, 1, 320, 200},
        {'0', 1024, 768, 2, 360, 480},
        {'1', 640, 480, 1, 320, 200},
        {'2', 640, 480, 2, 360, 480},
        {'3', 640, 480, 3, 640, 480},
        {'4', 800, 600, 4, 640, 480},
        {'5', 640, 480, 5, 640, 400},
        {'6', 640, 480, 6, 640, 480},
        {'7', 640, 480, 7, 640, 480},
        {'8', 640, 480, 2, 360, 480},   // the Cirrus card uses the 360 x 480 mode
        {'9', 640, 480, 9, 640, 480},
        {'A', 640, 480, 17, 640, 480},
        {'D', 640, 480, 20, 640, 480},
        {'G', 640, 480, 23, 640, 480},
        {'T', 640, 480, 23, 640, 480},  // the colour preview: the largest mode
        {'T', 1024, 768, 23, 640, 480},
        {'T', 320, 240, 1, 320, 200},
        {':', 640, 480, 10, 320, 200},  // codes outside the table: mode 13h
        {'Z', 640, 480, 42, 320, 200},
        {'4', 320, 200, 1, 320, 200},   // a small picture is always shown in mode 13h
        {'G', 320, 480, 1, 320, 200},
        {'G', 640, 200, 1, 320, 200},
        {'3', 321, 201, 3, 640, 480},
        {'8', 100, 100, 1, 320, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("format ") + c.format + " picture " + std::to_string(c.width) +
                     "x" + std::to_string(c.height));
        Mode(c.format, c.width, c.height);
        EXPECT_EQ(whichvga, c.code);
        EXPECT_EQ(svga_width, c.mode_width);
        EXPECT_EQ(svga_height, c.mode_height);
        EXPECT_EQ(vga_512K, 0);
    }
}

TEST_F(Display, GreyLevels) {
    struct Case {
        unsigned char r, g, b;
        int grey;
    } cases[] = {
        {255, 255, 255, 63},
        {255, 0, 0, 23},    // 0.375 * 63 = 23.625
        {0, 255, 0, 23},
        {0, 0, 255, 15},    // 0.25 * 63 = 15.75
        {0, 0, 0, 0},
        {128, 128, 128, 31},  // 128 / 255 * 63 = 31.6
        {255, 255, 0, 47},  // 0.75 * 63 = 47.25
    };
    Mode('0', 100, 100);
    for (const Case &c : cases) {
        display_plot(0, 0, c.r, c.g, c.b);
        EXPECT_EQ(Pixel(0, 0), c.grey) << int(c.r) << " " << int(c.g) << " " << int(c.b);
    }
}

TEST_F(Display, PaletteHoldsSixtyFourGreys) {
    Mode('0', 100, 100);
    const unsigned char *palette = display_palette();
    for (int i = 0; i < 256; i++) {
        int expected = i < 64 ? i : 0;
        ASSERT_EQ(palette[3 * i], expected) << i;
        ASSERT_EQ(palette[3 * i + 1], expected) << i;
        ASSERT_EQ(palette[3 * i + 2], expected) << i;
    }
}

TEST_F(Display, SmallPictureIsShownUnscaledAtTopLeft) {
    Mode('0', 100, 100);
    Plot_Picture(100, 100, [](int x, int y) { return (x + 2 * y) % 3 == 0; });
    for (int y = 0; y < svga_height; y++)
        for (int x = 0; x < svga_width; x++) {
            int expected = x < 100 && y < 100 && (x + 2 * y) % 3 == 0 ? 63 : 0;
            ASSERT_EQ(Pixel(x, y), expected) << x << "," << y;
        }
}

TEST_F(Display, WidePictureKeepsTheFirstColumnOfEachScreenColumn) {
    // 640 x 480 on the 360 x 480 mode: every line kept; screen column c shows
    // the first picture column x with x * 360 / 640 == c, which is
    // ceil(c * 640 / 360).
    Mode('0', 640, 480);
    ASSERT_EQ(svga_width, 360);
    const std::function<bool(int, int)> patterns[] = {
        [](int x, int) { return x % 2 == 1; },
        [](int x, int y) { return (x + y) % 3 == 0; },
    };
    for (const auto &lit : patterns) {
        Plot_Picture(640, 480, lit);
        for (int y = 0; y < 480; y++)
            for (int c = 0; c < 360; c++) {
                int first = (c * 640 + 359) / 360;
                ASSERT_EQ(Pixel(c, y), lit(first, y) ? 63 : 0) << "column " << c << " line " << y;
            }
    }
}

TEST_F(Display, TallPictureKeepsTheFirstLineOfEachScreenLine) {
    // 320 x 960 on mode 13h would be unscaled across; 640 x 960 on the
    // 360 x 480 mode halves the lines: screen line r shows picture line 2r.
    Mode('0', 640, 960);
    ASSERT_EQ(svga_height, 480);
    auto lit = [](int x, int y) { return (y % 4 == 0) != (x % 5 == 0); };
    Plot_Picture(640, 960, lit);
    for (int r = 0; r < 480; r++)
        for (int c = 0; c < 360; c++) {
            int first = (c * 640 + 359) / 360;
            ASSERT_EQ(Pixel(c, r), lit(first, 2 * r) ? 63 : 0) << "column " << c << " line " << r;
        }
}

TEST_F(Display, LinesBeyondTheModeAreNotWritten) {
    // Line numbers read back from a damaged file may lie anywhere.
    Mode('0', 100, 100);
    display_plot(0, 5000, 255, 255, 255);
    display_plot(0, -3, 255, 255, 255);
    display_plot(400, 10, 255, 255, 255);
    for (int i = 0; i < svga_width * svga_height; i++) ASSERT_EQ(display_framebuffer()[i], 0) << i;
}

TEST(Preview, FitKeepsThePicturesProportions) {
    struct Case {
        int columns, rows, width, height;
        int out_columns, out_half_rows;
    } cases[] = {
        {80, 24, 100, 100, 48, 48},   // the height decides
        {80, 24, 640, 480, 64, 48},
        {200, 50, 320, 100, 200, 62},  // the width decides
        {80, 24, 160, 48, 80, 24},
        {10, 10, 1, 1000, 1, 20},     // never narrower than one cell
        {10, 10, 1000, 1, 10, 1},
        {3, 1, 2, 2, 2, 2},           // small pictures are enlarged
    };
    for (const Case &c : cases) {
        Preview_Layout layout = preview_fit(c.columns, c.rows, c.width, c.height);
        EXPECT_EQ(layout.columns, c.out_columns) << c.width << "x" << c.height;
        EXPECT_EQ(layout.half_rows, c.out_half_rows) << c.width << "x" << c.height;
    }
}

TEST(Preview, ChannelsSpreadOverTheFullRange) {
    EXPECT_EQ(preview_channel(0), 0);
    EXPECT_EQ(preview_channel(63), 255);
    EXPECT_EQ(preview_channel(23), 93);  // 23 * 255 / 63 = 93.1
    EXPECT_EQ(preview_channel(15), 61);  // 60.7
    EXPECT_EQ(preview_channel(32), 130);  // 129.5 rounds up
}

TEST_F(Display, PreviewTextDrawsTwoPixelsPerCell) {
    // A 2 x 2 picture on a terminal of 2 x 1 cells: each cell is a column,
    // the upper pixel in the foreground, the lower in the background.
    Mode('0', 2, 2);
    display_plot(0, 0, 255, 255, 255);
    display_plot(1, 0, 0, 0, 0);
    display_plot(0, 1, 255, 0, 0);
    display_plot(1, 1, 0, 0, 255);
    EXPECT_EQ(preview_frame_text(2, 1),
              "\x1b[1;1H"
              "\x1b[38;2;255;255;255;48;2;93;93;93m\xe2\x96\x80"
              "\x1b[38;2;0;0;0;48;2;61;61;61m\xe2\x96\x80"
              "\x1b[0m");
}

TEST_F(Display, PreviewTextAveragesAndLeavesOddLastHalfEmpty) {
    // 4 x 6 picture on a 2-column terminal: each layout pixel is a 2 x 2 box
    // of picture pixels, 2 across and 3 down, so the last cell's lower half
    // is the terminal's own background. A colour that repeats gets no new
    // code.
    Mode('0', 4, 6);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 4; x++) {
            unsigned char v = (y == 2 || y == 3 || (y == 0 && x % 2 == 0)) ? 255 : 0;
            display_plot(x, y, v, v, v);
        }
    // One white pixel of four: 255 / 4 = 63.75, shown as 64.
    EXPECT_EQ(preview_frame_text(2, 5),
              "\x1b[1;1H\x1b[38;2;64;64;64;48;2;255;255;255m\xe2\x96\x80\xe2\x96\x80\x1b[0m"
              "\x1b[2;1H\x1b[38;2;0;0;0;49m\xe2\x96\x80\xe2\x96\x80\x1b[0m");
}

// +dT keeps each pixel's colour beside its grey level, and the preview shows
// the colours; the grey letters keep no colours.
TEST_F(Display, ColourLetterShowsThePixelsOwnColours) {
    Mode('G', 640, 480);
    EXPECT_EQ(display_colour_framebuffer(), nullptr);
    Mode('T', 4, 2);
    ASSERT_NE(display_colour_framebuffer(), nullptr);
    const unsigned char pixels[2][4][3] = {
        {{255, 0, 0}, {255, 0, 0}, {0, 200, 0}, {0, 100, 0}},
        {{0, 0, 255}, {0, 0, 255}, {10, 20, 30}, {11, 21, 31}},
    };
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++) display_plot(x, y, pixels[y][x][0], pixels[y][x][1], pixels[y][x][2]);
    EXPECT_EQ(Pixel(0, 0), 23);  // the grey level is still kept
    const unsigned char *rgb = display_colour_framebuffer();
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[3 * (svga_width + 3) + 2], 31);
    // Two cells across, one pixel row: each the mean of a 2 x 2 box, rounded.
    EXPECT_EQ(preview_frame_text(2, 1),
              "\x1b[1;1H"
              "\x1b[38;2;128;0;128;49m\xe2\x96\x80"
              "\x1b[38;2;5;85;15;49m\xe2\x96\x80"
              "\x1b[0m");
    // Four cells across, two pixel rows: every pixel as it is.
    EXPECT_EQ(preview_frame_text(4, 1),
              "\x1b[1;1H"
              "\x1b[38;2;255;0;0;48;2;0;0;255m\xe2\x96\x80\xe2\x96\x80"
              "\x1b[38;2;0;200;0;48;2;10;20;30m\xe2\x96\x80"
              "\x1b[38;2;0;100;0;48;2;11;21;31m\xe2\x96\x80"
              "\x1b[0m");
}

// ---------------------------------------------------------------- on a pseudo-terminal

// A bound on a wait for the child, reached only by a child that hangs.
constexpr int HANG_MS = 300000;

// Runs body in a child whose controlling terminal, standard input and
// standard output are a new pseudo-terminal; feeds it keys from input after
// the child has written "ready\n", in one write as a terminal sends them
// (keys typed one by one could come too far apart for an escape sequence
// to be one key on a busy machine), and returns everything the child wrote
// to the terminal. The child's exit status goes to *status.
std::string On_Terminal(const std::function<int()> &body, const std::string &input, int *status,
                        int columns = 40, int rows = 12) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        *status = -1;
        return "";
    }
    std::string slave_name = ptsname(master);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master, TIOCSWINSZ, &size);

    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int slave = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
        if (slave < 0) _exit(120);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        if (slave > 2) close(slave);
        close(master);
        setenv("TERM", "xterm-256color", 1);
        int result = body();
        std::fflush(stdout);
        _exit(result);
    }

    std::string output;
    bool fed = false;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, HANG_MS) <= 0) break;  // only a child that hangs is given up
        char buffer[4096];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the child has gone
        output.append(buffer, static_cast<size_t>(n));
        if (!fed && output.find("ready\r\n") != std::string::npos) {
            fed = true;
            if (!input.empty() && write(master, input.data(), input.size()) !=
                                      static_cast<ssize_t>(input.size()))
                break;
        }
    }
    kill(pid, SIGKILL);
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    close(master);
    return output;
}

bool Canonical_Echo() {
    termios t;
    if (tcgetattr(0, &t) != 0) return false;
    return (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
}

// A key typed after "ready", or -2 when none comes (a hang).
int Key_Within(int milliseconds = HANG_MS) {
    for (int i = 0; i < milliseconds; i++) {
        if (kbhit()) return getch();
        usleep(1000);
    }
    return -2;
}

TEST(Console, KeysOnATerminal) {
    int status;
    std::string out = On_Terminal(
        [] {
            if (!Canonical_Echo()) return 10;
            console_init();
            if (Canonical_Echo()) return 11;
            if (kbhit()) return 12;
            std::printf("ready\n");
            std::fflush(stdout);
            if (Key_Within() != 0x1b) return 13;  // an arrow key is one key
            if (Key_Within() != 'q') return 14;
            if (kbhit()) return 15;
            console_restore();
            if (!Canonical_Echo()) return 16;
            return 0;
        },
        "\x1b[Aq", &status);
    EXPECT_EQ(status, 0) << out;
}

TEST(Console, PromptRingsAndTakesOneKey) {
    int status;
    std::string out = On_Terminal(
        [] {
            Options = OPTION_PROMPT_EXIT;
            console_init();
            std::printf("ready\n");
            std::fflush(stdout);
            display_finished();  // takes the function key, escape sequence and all
            std::printf("taken\n");
            std::fflush(stdout);
            if (Key_Within() != 'z') return 20;
            console_restore();
            return Canonical_Echo() ? 0 : 21;
        },
        "\x1bOPz", &status);
    EXPECT_EQ(status, 0) << out;
    size_t ready = out.find("ready");
    size_t bells = out.find("\a\a");
    size_t taken = out.find("taken");
    ASSERT_NE(bells, std::string::npos);
    EXPECT_LT(ready, bells);
    EXPECT_LT(bells, taken);
}

TEST(Console, PromptWaitsForAKeyEvenWithoutEarlyExit) {
    int status;
    std::string out = On_Terminal(
        [] {
            Options = OPTION_PROMPT_EXIT;
            std::printf("ready\n");
            std::fflush(stdout);
            display_finished();  // one key, no Enter needed
            return Canonical_Echo() ? 0 : 30;
        },
        "k", &status);
    EXPECT_EQ(status, 0) << out;
}

TEST(Console, WithoutATerminalThereIsNeverAKey) {
    // Run where standard input is a pipe with something in it.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "abc", 3), 3);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[0], 0);
        console_init();
        for (int i = 0; i < 1000; i++)
            if (kbhit()) _exit(1);
        Options = OPTION_PROMPT_EXIT;
        display_finished();  // must not wait
        console_restore();
        _exit(0);
    }
    close(fds[0]);
    int wait_status;
    waitpid(pid, &wait_status, 0);
    close(fds[1]);
    ASSERT_TRUE(WIFEXITED(wait_status));
    EXPECT_EQ(WEXITSTATUS(wait_status), 0);
}

TEST(Preview, DrawsOnTheAlternateScreenAndShowsTextAfterwards) {
    int status;
    std::string out = On_Terminal(
        [] {
            DisplayFormat = '0';
            Options = OPTION_DISPLAY;
            display_init(8, 4);
            std::printf("while shown\n");
            std::fflush(stdout);
            std::fprintf(stderr, "on stderr\n");
            // Rows are redrawn every few dozen plots once 50 ms have passed.
            for (int pass = 0; pass < 3; pass++) {
                usleep(60000);
                for (int y = 0; y < 4; y++)
                    for (int x = 0; x < 8; x++) display_plot(x, y, 255, 255, 255);
            }
            std::printf("last\n");
            display_close();
            if (!Canonical_Echo()) return 40;
            std::printf("after\n");
            return 0;
        },
        "", &status, 16, 4);
    EXPECT_EQ(status, 0);
    size_t enter = out.find("\x1b[?1049h");
    size_t hidden = out.find("\x1b[?25l");
    size_t block = out.find("\xe2\x96\x80");
    size_t leave = out.find("\x1b[?1049l");
    size_t shown = out.find("\x1b[?25h");
    size_t text = out.find("while shown\r\non stderr\r\nlast\r\n");
    size_t after = out.find("after");
    ASSERT_NE(enter, std::string::npos) << out;
    ASSERT_NE(leave, std::string::npos) << out;
    ASSERT_NE(text, std::string::npos) << out;
    EXPECT_LT(enter, hidden);
    EXPECT_LT(hidden, block);
    EXPECT_LT(block, leave);
    EXPECT_LT(shown, leave);
    EXPECT_LT(leave, text);  // printed while shown, copied to the normal screen after
    EXPECT_LT(text, after);
    // 8 x 4 fitted into 16 x 4 cells: 16 columns, 8 pixel rows, in 4 rows.
    EXPECT_NE(out.find("\x1b[4;1H"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[5;1H"), std::string::npos);
    EXPECT_NE(out.find("\x1b[38;2;255;255;255;48;2;255;255;255m"), std::string::npos);
}

TEST(Preview, SignalRestoresTheTerminal) {
    int status;
    std::string out = On_Terminal(
        [] {
            DisplayFormat = '0';
            Options = OPTION_DISPLAY | OPTION_EARLY_EXIT;
            display_init(8, 4);
            console_init();
            std::printf("before the signal\n");
            std::fflush(stdout);
            raise(SIGTERM);
            return 50;
        },
        "", &status, 16, 4);
    EXPECT_EQ(status, 128 + SIGTERM);
    size_t leave = out.find("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos) << out;
    EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
    EXPECT_LT(leave, out.find("before the signal"));
}

TEST(Preview, NothingIsDrawnWithoutATerminal) {
    pid_t pid = fork();
    if (pid == 0) {
        setsid();  // no controlling terminal
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        DisplayFormat = '0';
        Options = OPTION_DISPLAY;
        display_init(640, 480);
        for (int x = 0; x < 640; x++) display_plot(x, 0, 255, 255, 255);
        display_close();
        _exit(display_framebuffer()[0] == 63 ? 0 : 1);
    }
    int wait_status;
    waitpid(pid, &wait_status, 0);
    ASSERT_TRUE(WIFEXITED(wait_status));
    EXPECT_EQ(WEXITSTATUS(wait_status), 0);
}

}  // namespace
