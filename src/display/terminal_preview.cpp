// The preview of the picture on the terminal.
//
// There is no video adapter to program here. The mode is still chosen as on
// the PC (its size decides how a big picture is scaled down), the pixels go
// into a framebuffer of that mode, and the framebuffer is shown on the
// controlling terminal in 24-bit colour while the picture renders: its grey
// levels, or with the colour letter the pixels' own colours.
#include "display/terminal_preview.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/settings.h"
#include "display/console_keys.h"
#include "display/terminal.h"

using namespace terminal;

// ================================================================ the mode

int16_t whichvga = 1;
int16_t vga_512K = 0;
int16_t svga_width = 640, svga_height = 480;

static int16_t screen_width, screen_height;
static int16_t lastx, lasty, lastline;

static unsigned char pallete[256][3];
static std::vector<unsigned char> framebuffer;
// With the colour letter: the pixels' own colours beside the grey levels.
static bool in_colour = false;
static std::vector<unsigned char> colour_framebuffer;

void set_pallette_register(int index, int red, int green, int blue) {
    if (index < 0 || index > 255) return;
    pallete[index][0] = static_cast<unsigned char>(red & 63);
    pallete[index][1] = static_cast<unsigned char>(green & 63);
    pallete[index][2] = static_cast<unsigned char>(blue & 63);
}

void pallete_init() {
    for (int i = 0; i < 64; i++) set_pallette_register(i, i, i, i);
}

const unsigned char *display_framebuffer() { return framebuffer.data(); }

const unsigned char *display_palette() { return &pallete[0][0]; }

const unsigned char *display_colour_framebuffer() {
    return colour_framebuffer.empty() ? nullptr : colour_framebuffer.data();
}

void display_mode_init(int width, int height) {
    lastline = -1;
    screen_width = static_cast<int16_t>(width);
    screen_height = static_cast<int16_t>(height);

    in_colour = DisplayFormat == DISPLAY_COLOUR_LETTER;
    if (in_colour) {
        // Not an adapter: the size of the largest mode, the VESA one.
        whichvga = 23;
    } else if (DisplayFormat == '0') {
        // Nothing to probe: what detection gives for an adapter without
        // 512 KB, the 360 x 480 mode.
        vga_512K = 0;
        whichvga = 2;
    } else {
        whichvga = static_cast<int16_t>(DisplayFormat - '0');
    }
    if (whichvga == 8) whichvga = 2;
    if (height <= 200 || width <= 320) whichvga = 1;

    switch (whichvga) {
    case 2:
        svga_width = 360;
        svga_height = 480;
        break;
    case 3:
    case 4:
    case 6:
    case 7:
    case 9:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
        svga_width = 640;
        svga_height = 480;
        break;
    case 5:
        svga_width = 640;
        svga_height = 400;
        break;
    default:  // 1 and every code outside the table: mode 13h
        svga_width = 320;
        svga_height = 200;
        break;
    }

    size_t pixels = static_cast<size_t>(svga_width) * static_cast<size_t>(svga_height);
    framebuffer.assign(pixels, 0);
    if (in_colour)
        colour_framebuffer.assign(3 * pixels, 0);
    else
        colour_framebuffer.clear();
    pallete_init();
}

namespace {

Tty_Modes *preview_tty = nullptr;

// ================================================================ the preview

struct Preview {
    bool broken = false;  // the terminal stopped taking output

    int columns = 0, rows = 0;  // of the terminal
    int view_width = 0, view_height = 0;  // part of the framebuffer that the picture covers
    Preview_Layout layout{0, 0};
    // Framebuffer columns [column_start[i], column_end[i]) make cell column
    // i; rows [row_start[j], row_end[j]) make pixel row j.
    std::vector<int> column_start, column_end, row_start, row_end;

    int dirty_low = INT_MAX, dirty_high = -1;
    unsigned plots = 0;
    timespec last_draw{};
    std::string text;
};

Preview preview;

// How far the picture reaches into the mode's screen: all of it when it was
// scaled down, otherwise its own size.
int covered(int picture, int mode) {
    if (picture <= mode) return picture;
    int last = static_cast<int>((picture - 1) / (static_cast<double>(picture) / mode));
    return last + 1 < mode ? last + 1 : mode;
}

void make_ranges(int source, int target, std::vector<int> &start, std::vector<int> &end) {
    start.resize(static_cast<size_t>(target));
    end.resize(static_cast<size_t>(target));
    for (int i = 0; i < target; i++) {
        int s = static_cast<int>(static_cast<int64_t>(i) * source / target);
        int e = static_cast<int>(static_cast<int64_t>(i + 1) * source / target);
        if (e <= s) e = s + 1;
        if (s >= source) s = source - 1;
        if (e > source) e = source;
        start[static_cast<size_t>(i)] = s;
        end[static_cast<size_t>(i)] = e;
    }
}

void set_layout(Preview &p, int columns, int rows) {
    p.columns = columns;
    p.rows = rows;
    p.view_width = covered(screen_width, svga_width);
    p.view_height = covered(screen_height, svga_height);
    p.layout = preview_fit(columns, rows, screen_width, screen_height);
    make_ranges(p.view_width, p.layout.columns, p.column_start, p.column_end);
    make_ranges(p.view_height, p.layout.half_rows, p.row_start, p.row_end);
    p.text.reserve(static_cast<size_t>(columns) * static_cast<size_t>(rows) * 48 + 64);
}

// The colour of pixel (column, row) of the layout: the mean of the
// framebuffer pixels it covers, packed as 0xRRGGBB.
uint32_t sample(const Preview &p, int column, int row) {
    int x0 = p.column_start[static_cast<size_t>(column)], x1 = p.column_end[static_cast<size_t>(column)];
    int y0 = p.row_start[static_cast<size_t>(row)], y1 = p.row_end[static_cast<size_t>(row)];
    uint64_t sum[3] = {0, 0, 0};
    uint64_t count = static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(y1 - y0);
    if (in_colour) {
        for (int y = y0; y < y1; y++) {
            const unsigned char *line =
                colour_framebuffer.data() + 3 * static_cast<size_t>(y) * svga_width;
            for (int x = x0; x < x1; x++)
                for (int c = 0; c < 3; c++) sum[c] += line[3 * x + c];
        }
        uint32_t packed = 0;
        for (int c = 0; c < 3; c++)
            packed = packed << 8 | static_cast<uint32_t>((sum[c] + count / 2) / count);
        return packed;
    }
    for (int y = y0; y < y1; y++) {
        const unsigned char *line = framebuffer.data() + static_cast<size_t>(y) * svga_width;
        for (int x = x0; x < x1; x++) {
            const unsigned char *entry = pallete[line[x]];
            sum[0] += entry[0];
            sum[1] += entry[1];
            sum[2] += entry[2];
        }
    }
    uint32_t packed = 0;
    for (int c = 0; c < 3; c++)
        packed = packed << 8 | static_cast<uint32_t>((sum[c] * 255 + 63 * count / 2) / (63 * count));
    return packed;
}

void append_number(std::string &text, unsigned value) {
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) text.push_back(digits[--n]);
}

void append_rgb(std::string &text, uint32_t rgb) {
    append_number(text, rgb >> 16 & 0xFF);
    text.push_back(';');
    append_number(text, rgb >> 8 & 0xFF);
    text.push_back(';');
    append_number(text, rgb & 0xFF);
}

// One character row: pixel rows 2 * row (foreground of the upper half
// block) and 2 * row + 1 (background; the terminal's own when the picture
// ends in the upper half).
void compose_row(const Preview &p, std::string &text, int row) {
    text += "\x1b[";
    append_number(text, static_cast<unsigned>(row + 1));
    text += ";1H";
    bool lower = 2 * row + 1 < p.layout.half_rows;
    uint32_t shown_top = UINT32_MAX, shown_bottom = UINT32_MAX;
    for (int column = 0; column < p.layout.columns; column++) {
        uint32_t top = sample(p, column, 2 * row);
        uint32_t bottom = lower ? sample(p, column, 2 * row + 1) : UINT32_MAX - 1;
        if (top != shown_top || bottom != shown_bottom) {
            text += "\x1b[38;2;";
            append_rgb(text, top);
            if (lower) {
                text += ";48;2;";
                append_rgb(text, bottom);
            } else {
                text += ";49";
            }
            text.push_back('m');
            shown_top = top;
            shown_bottom = bottom;
        }
        text += "\xe2\x96\x80";
    }
    text += "\x1b[0m";
}

void terminal_size(int fd, int &columns, int &rows) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    } else {
        columns = 80;
        rows = 24;
    }
}

double seconds_since(const timespec &then, const timespec &now) {
    return static_cast<double>(now.tv_sec - then.tv_sec) +
           static_cast<double>(now.tv_nsec - then.tv_nsec) / 1e9;
}

void preview_draw(bool everything) {
    Preview &p = preview;
    if (!screen.on || p.broken) return;
    int columns, rows;
    terminal_size(screen.fd, columns, rows);
    if (columns != p.columns || rows != p.rows) {
        set_layout(p, columns, rows);
        everything = true;
    }
    if (screen.redraw_all) {
        screen.redraw_all = 0;
        everything = true;
    }
    p.text.clear();
    if (everything) p.text += "\x1b[0m\x1b[2J";
    int cell_rows = (p.layout.half_rows + 1) / 2;
    for (int row = 0; row < cell_rows; row++) {
        if (!everything) {
            int last = 2 * row + 1 < p.layout.half_rows ? 2 * row + 1 : 2 * row;
            int first_line = p.row_start[static_cast<size_t>(2 * row)];
            int end_line = p.row_end[static_cast<size_t>(last)];
            if (end_line <= p.dirty_low || first_line > p.dirty_high) continue;
        }
        compose_row(p, p.text, row);
    }
    p.dirty_low = INT_MAX;
    p.dirty_high = -1;
    clock_gettime(CLOCK_MONOTONIC, &p.last_draw);
    if (!p.text.empty() && !write_all(screen.fd, p.text.data(), p.text.size())) p.broken = true;
}

// Called every few plots: redraws the changed rows at most 20 times a second.
void preview_tick() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (screen.redraw_all || seconds_since(preview.last_draw, now) >= 0.05) preview_draw(false);
}

// A path that leaves with exit() instead of close_all still gives the
// terminal back.
void at_exit() {
    display_close();
    console_restore();
}

void preview_open() {
    const char *term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) return;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    if (!foreground_terminal(fd)) {
        close(fd);
        return;
    }

    Signals_Blocked blocked;
    static bool exit_hook = false;
    if (!exit_hook) {
        exit_hook = true;
        std::atexit(at_exit);
    }
    install_signal_handlers();

    if (controlling_terminal(STDIN_FILENO)) {
        preview_tty = &console_modes;
        console_modes.fd = STDIN_FILENO;
    } else {
        preview_tty = &preview_modes;
        preview_modes.fd = fd;
    }
    preview_tty->quiet = true;
    apply_modes(*preview_tty);

    start_capture();
    screen.fd = fd;
    preview.broken = false;
    if (!enter_screen(fd)) preview.broken = true;
    screen.on = 1;
    preview.columns = preview.rows = 0;  // the first draw lays out
    preview_draw(true);
}

}  // namespace

// ================================================================ the display

void display_init(int width, int height) {
    display_mode_init(width, height);
    preview_open();
}

void display_plot(int x, int y, unsigned char red, unsigned char green, unsigned char blue) {
    if (x == 0) {
        lastx = -1;
        lasty = lastline;
    }
    if (screen_height > svga_height) {
        y = static_cast<int>(y / (static_cast<double>(screen_height) / svga_height));
        if (y <= lasty) return;
        lastline = static_cast<int16_t>(y);
    }
    if (screen_width > svga_width) {
        x = static_cast<int>(x / (static_cast<double>(screen_width) / svga_width));
        if (x <= lastx) return;
        lastx = static_cast<int16_t>(x);
    }
    int grey = static_cast<int>((red / 255.0 * 0.375 + green / 255.0 * 0.375 + blue / 255.0 * 0.25) * 63.0);
    if (grey > 63) grey = 63;

    // Line numbers read back from a file can lie outside the picture.
    if (x < 0 || y < 0 || x >= svga_width || y >= svga_height || framebuffer.empty()) return;
    size_t at = static_cast<size_t>(y) * static_cast<size_t>(svga_width) + static_cast<size_t>(x);
    framebuffer[at] = static_cast<unsigned char>(grey);
    if (in_colour) {
        colour_framebuffer[3 * at] = red;
        colour_framebuffer[3 * at + 1] = green;
        colour_framebuffer[3 * at + 2] = blue;
    }

    if (screen.on) {
        if (y < preview.dirty_low) preview.dirty_low = y;
        if (y > preview.dirty_high) preview.dirty_high = y;
        if ((++preview.plots & 63) == 0) preview_tick();
    }
}

namespace {

const char PROMPT[] = "Press a key to finish";
const char SHORT_PROMPT[] = "Press a key";

// The prompt beside the picture: on the row below it, or at the end of the
// last row, shortened when that is all the room there is, and over the
// picture's last row only when the picture fills the terminal.
void preview_prompt() {
    const Preview &p = preview;
    int picture_rows = (p.layout.half_rows + 1) / 2;
    int room = p.columns - p.layout.columns - 1;  // the last column is left free
    const char *prompt = PROMPT;
    int row = p.rows, column = 1;
    if (picture_rows < p.rows) {
        row = picture_rows + 1;
    } else if (room >= static_cast<int>(sizeof PROMPT) - 1) {
        column = p.columns - static_cast<int>(sizeof PROMPT - 1);
    } else if (room >= static_cast<int>(sizeof SHORT_PROMPT) - 1) {
        prompt = SHORT_PROMPT;
        column = p.columns - static_cast<int>(sizeof SHORT_PROMPT - 1);
    }
    std::string text = "\x1b[";
    append_number(text, static_cast<unsigned>(row > 0 ? row : 1));
    text.push_back(';');
    append_number(text, static_cast<unsigned>(column));
    text += "H\x1b[0m";
    text += prompt;
    if (!p.broken && !write_all(screen.fd, text.data(), text.size())) preview.broken = true;
}

}  // namespace

void display_finished() {
    if (!(Options & OPTION_PROMPT_EXIT)) return;
    if (screen.on) preview_draw(false);  // the whole picture is on the screen while we wait

    std::fflush(stdout);
    if (saved_stdout >= 0)
        write_all(saved_stdout, "\a\a", 2);  // standard output is the terminal: ring now
    else
        std::fputs("\a\a", stdout);
    std::fflush(stdout);

    if (!foreground_terminal(STDIN_FILENO)) return;
    console_modes.fd = STDIN_FILENO;
    bool was_raw = console_modes.raw;
    console_modes.raw = true;
    apply_modes(console_modes);
    console_forget_key();
    // The bells alone do not say that the program waits for a key.
    if (screen.on) {
        preview_prompt();
    } else {
        std::fprintf(stderr, "%s\n", PROMPT);
        std::fflush(stderr);
    }
    for (;;) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        int ready = poll(&p, 1, screen.on ? 200 : -1);
        if (ready > 0 || (ready < 0 && errno != EINTR)) break;
        if (screen.on) {
            // Follows the terminal when it is resized.
            int columns = preview.columns, rows = preview.rows;
            preview_draw(false);
            if (preview.columns != columns || preview.rows != rows) preview_prompt();
        }
    }
    read_key(STDIN_FILENO);
    console_modes.raw = was_raw;
    apply_modes(console_modes);
}

void display_close() {
    if (!screen.on) return;
    Signals_Blocked blocked;
    std::fflush(stdout);
    std::fflush(stderr);
    leave_screen(screen.fd);
    screen.on = 0;
    stop_capture();
    if (preview_tty != nullptr) {
        preview_tty->quiet = false;
        apply_modes(*preview_tty);
        if (preview_tty == &preview_modes) preview_modes.fd = -1;
        preview_tty = nullptr;
    }
    close(screen.fd);
    screen.fd = -1;
}

Preview_Layout preview_fit(int terminal_columns, int terminal_rows, int picture_width,
                           int picture_height) {
    int64_t columns = terminal_columns > 0 ? terminal_columns : 1;
    int64_t half_rows = terminal_rows > 0 ? 2 * static_cast<int64_t>(terminal_rows) : 2;
    int64_t w = picture_width > 0 ? picture_width : 1;
    int64_t h = picture_height > 0 ? picture_height : 1;
    int64_t out_w, out_h;
    if (columns * h <= half_rows * w) {  // the width decides
        out_w = columns;
        out_h = columns * h / w;
    } else {
        out_h = half_rows;
        out_w = half_rows * w / h;
    }
    if (out_w < 1) out_w = 1;
    if (out_h < 1) out_h = 1;
    if (out_w > columns) out_w = columns;
    if (out_h > half_rows) out_h = half_rows;
    return {static_cast<int>(out_w), static_cast<int>(out_h)};
}

int preview_channel(int level) { return (level * 255 + 31) / 63; }

std::string preview_frame_text(int terminal_columns, int terminal_rows) {
    if (framebuffer.empty()) return "";
    Preview p;
    set_layout(p, terminal_columns, terminal_rows);
    std::string text;
    for (int row = 0; row < (p.layout.half_rows + 1) / 2; row++) compose_row(p, text, row);
    return text;
}
