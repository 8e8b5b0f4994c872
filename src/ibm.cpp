// The console and display layer, and the program's own generator.
//
// There is no video adapter to program here. The mode is still chosen as on
// the PC (its size decides how a big picture is scaled down), the pixels go
// into a framebuffer of that mode, and the framebuffer is shown on the
// controlling terminal in 24-bit colour while the picture renders.
#include "ibm.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "trace.h"

namespace prng {

static thread_local uint32_t state = 1;

void srand(unsigned seed) { state = static_cast<uint16_t>(seed); }

int rand() {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

}  // namespace prng

// ================================================================ the mode

int16_t whichvga = 1;
int16_t vga_512K = 0;
int16_t svga_width = 640, svga_height = 480;

static int16_t screen_width, screen_height;
static int16_t lastx, lasty, lastline;

static unsigned char pallete[256][3];
static std::vector<unsigned char> framebuffer;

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

void display_mode_init(int width, int height) {
    lastline = -1;
    screen_width = static_cast<int16_t>(width);
    screen_height = static_cast<int16_t>(height);

    if (DisplayFormat == '0') {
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

    framebuffer.assign(static_cast<size_t>(svga_width) * static_cast<size_t>(svga_height), 0);
    pallete_init();
}

// ================================================================ terminal modes

namespace {

// One terminal's input modes as found and as the program wants them while
// it runs. raw: the console's keys (non-canonical, no echo); quiet: no echo,
// so that typing does not scribble over the preview.
struct Tty_Modes {
    int fd = -1;
    bool raw = false;
    bool quiet = false;
    volatile sig_atomic_t changed = 0;
    termios original{};
    termios active{};
};

Tty_Modes console_modes;  // standard input
Tty_Modes preview_modes;  // the preview's terminal when it is not standard input
Tty_Modes *preview_tty = nullptr;

void install_signal_handlers();

void apply_modes(Tty_Modes &m) {
    if (m.fd < 0) return;
    if (!m.raw && !m.quiet) {
        if (m.changed) {
            m.changed = 0;
            tcsetattr(m.fd, TCSANOW, &m.original);
        }
        return;
    }
    if (!m.changed && tcgetattr(m.fd, &m.original) != 0) return;
    termios t = m.original;
    if (m.raw) {
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
    }
    if (m.quiet) t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    m.active = t;
    install_signal_handlers();
    m.changed = 1;
    tcsetattr(m.fd, TCSANOW, &m.active);
}

// A terminal that this process may use: not one it shares from the
// background, where changing modes or drawing would stop it.
bool foreground_terminal(int fd) { return isatty(fd) && tcgetpgrp(fd) == getpgrp(); }

bool write_all(int fd, const char *data, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// ================================================================ text printed while the preview is up

// Standard output and standard error that go to the preview's terminal are
// sent to a file while the preview is up and copied to the terminal once it
// is gone: text on the alternate screen would be lost.
int capture_fd = -1;
int saved_stdout = -1, saved_stderr = -1;

// The stream goes to this process's controlling terminal, the one the
// preview draws on (/dev/tty itself is a device of its own, so devices
// cannot be compared).
bool controlling_terminal(int fd) {
    pid_t session = getsid(0);
    return isatty(fd) && session >= 0 && tcgetsid(fd) == session;
}

void start_capture() {
    bool out = controlling_terminal(STDOUT_FILENO);
    bool err = controlling_terminal(STDERR_FILENO);
    if (!out && !err) return;
    int fd = memfd_create("trace-output", MFD_CLOEXEC);
    if (fd < 0) fd = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    if (out) {
        saved_stdout = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (saved_stdout >= 0) dup2(fd, STDOUT_FILENO);
    }
    if (err) {
        saved_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (saved_stderr >= 0) dup2(fd, STDERR_FILENO);
    }
    capture_fd = fd;
}

// Safe in a signal handler.
void stop_capture() {
    if (capture_fd < 0) return;
    int target = -1;
    if (saved_stdout >= 0) {
        dup2(saved_stdout, STDOUT_FILENO);
        close(saved_stdout);
        saved_stdout = -1;
        target = STDOUT_FILENO;
    }
    if (saved_stderr >= 0) {
        dup2(saved_stderr, STDERR_FILENO);
        close(saved_stderr);
        saved_stderr = -1;
        if (target < 0) target = STDERR_FILENO;
    }
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        ssize_t n = pread(capture_fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (target >= 0 && !write_all(target, buffer, static_cast<size_t>(n))) break;
        offset += n;
    }
    close(capture_fd);
    capture_fd = -1;
}

// ================================================================ the preview

const char ENTER_SCREEN[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
// CAN first: it ends an escape sequence that a signal may have cut short.
const char LEAVE_SCREEN[] = "\x18\x1b[0m\x1b[?25h\x1b[?1049l";

struct Preview {
    volatile sig_atomic_t on = 0;
    volatile sig_atomic_t redraw_all = 0;  // set after the program was stopped and continued
    bool broken = false;                  // the terminal stopped taking output
    int fd = -1;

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
    for (int y = y0; y < y1; y++) {
        const unsigned char *line = framebuffer.data() + static_cast<size_t>(y) * svga_width;
        for (int x = x0; x < x1; x++) {
            const unsigned char *entry = pallete[line[x]];
            sum[0] += entry[0];
            sum[1] += entry[1];
            sum[2] += entry[2];
        }
    }
    uint64_t count = static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(y1 - y0);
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
    if (!p.on || p.broken) return;
    int columns, rows;
    terminal_size(p.fd, columns, rows);
    if (columns != p.columns || rows != p.rows) {
        set_layout(p, columns, rows);
        everything = true;
    }
    if (p.redraw_all) {
        p.redraw_all = 0;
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
    if (!p.text.empty() && !write_all(p.fd, p.text.data(), p.text.size())) p.broken = true;
}

// Called every few plots: redraws the changed rows at most 20 times a second.
void preview_tick() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (preview.redraw_all || seconds_since(preview.last_draw, now) >= 0.05) preview_draw(false);
}

// ================================================================ signals

const int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP,
                               SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
bool handlers_installed = false;

void signal_set(sigset_t *set) {
    sigemptyset(set);
    for (int sig : HANDLED_SIGNALS) sigaddset(set, sig);
}

// Puts the terminal back as it was found. Safe in a signal handler.
void leave_terminal() {
    if (preview.on) write_all(preview.fd, LEAVE_SCREEN, sizeof LEAVE_SCREEN - 1);
    for (Tty_Modes *m : {&console_modes, &preview_modes})
        if (m->changed) tcsetattr(m->fd, TCSANOW, &m->original);
}

void reenter_terminal() {
    for (Tty_Modes *m : {&console_modes, &preview_modes})
        if (m->changed) tcsetattr(m->fd, TCSANOW, &m->active);
    if (preview.on) {
        write_all(preview.fd, ENTER_SCREEN, sizeof ENTER_SCREEN - 1);
        preview.redraw_all = 1;
    }
}

void set_handler(int sig);

void raise_default(int sig) {
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

void on_signal(int sig) {
    int saved_errno = errno;
    leave_terminal();
    if (sig == SIGTSTP) {
        // Stop as usual; when continued, take the terminal again.
        raise_default(SIGTSTP);
        set_handler(SIGTSTP);
        reenter_terminal();
        errno = saved_errno;
        return;
    }
    stop_capture();
    raise_default(sig);
    _exit(128 + sig);
}

void set_handler(int sig) {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

void install_signal_handlers() {
    if (handlers_installed) return;
    handlers_installed = true;
    for (int sig : HANDLED_SIGNALS) {
        // A signal the program was started to ignore (nohup) stays ignored.
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        set_handler(sig);
    }
}

// A path that leaves with exit() instead of close_all still gives the
// terminal back.
void at_exit() {
    display_close();
    console_restore();
}

class Signals_Blocked {
public:
    Signals_Blocked() {
        sigset_t set;
        signal_set(&set);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~Signals_Blocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    Signals_Blocked(const Signals_Blocked &) = delete;
    Signals_Blocked &operator=(const Signals_Blocked &) = delete;

private:
    sigset_t old_;
};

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
    preview.fd = fd;
    preview.broken = false;
    if (!write_all(fd, ENTER_SCREEN, sizeof ENTER_SCREEN - 1)) preview.broken = true;
    preview.on = 1;
    preview.columns = preview.rows = 0;  // the first draw lays out
    preview_draw(true);
}

// ================================================================ keys

bool console_keys = false;        // standard input is a terminal in this process's hands
std::atomic<bool> key_waiting{false};
thread_local timespec last_poll{};

// Waits up to a few hundredths of a second for the next byte of a key.
bool next_byte(int fd, unsigned char *c, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    int r;
    while ((r = poll(&p, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    if (r <= 0) return false;
    ssize_t n;
    while ((n = read(fd, c, 1)) < 0 && errno == EINTR) {
    }
    return n == 1;
}

// One key: its first byte, with the rest of an escape sequence or of a
// UTF-8 character taken too.
int read_key(int fd) {
    unsigned char c;
    ssize_t n;
    while ((n = read(fd, &c, 1)) < 0 && errno == EINTR) {
    }
    if (n != 1) return -1;
    const int FOLLOW_MS = 30;
    unsigned char b;
    if (c == 0x1b) {
        if (next_byte(fd, &b, FOLLOW_MS)) {
            if (b == '[') {
                for (int i = 0; i < 32 && next_byte(fd, &b, FOLLOW_MS); i++)
                    if (b >= 0x40 && b <= 0x7E) break;
            } else if (b == 'O') {
                next_byte(fd, &b, FOLLOW_MS);
            }
        }
    } else if (c >= 0xC0) {
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        for (int i = 0; i < more && next_byte(fd, &b, FOLLOW_MS); i++) {
        }
    }
    return c;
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
    framebuffer[static_cast<size_t>(y) * static_cast<size_t>(svga_width) + static_cast<size_t>(x)] =
        static_cast<unsigned char>(grey);

    if (preview.on) {
        if (y < preview.dirty_low) preview.dirty_low = y;
        if (y > preview.dirty_high) preview.dirty_high = y;
        if ((++preview.plots & 63) == 0) preview_tick();
    }
}

void display_finished() {
    if (!(Options & OPTION_PROMPT_EXIT)) return;
    if (preview.on) preview_draw(false);  // the whole picture is on the screen while we wait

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
    key_waiting = false;
    for (;;) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        int ready = poll(&p, 1, preview.on ? 200 : -1);
        if (ready > 0 || (ready < 0 && errno != EINTR)) break;
        if (preview.on) preview_draw(false);  // follows the terminal when it is resized
    }
    read_key(STDIN_FILENO);
    console_modes.raw = was_raw;
    apply_modes(console_modes);
}

void display_close() {
    if (!preview.on) return;
    Signals_Blocked blocked;
    std::fflush(stdout);
    std::fflush(stderr);
    write_all(preview.fd, LEAVE_SCREEN, sizeof LEAVE_SCREEN - 1);
    preview.on = 0;
    stop_capture();
    if (preview_tty != nullptr) {
        preview_tty->quiet = false;
        apply_modes(*preview_tty);
        if (preview_tty == &preview_modes) preview_modes.fd = -1;
        preview_tty = nullptr;
    }
    close(preview.fd);
    preview.fd = -1;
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

// ================================================================ the console

void console_init() {
    if (!foreground_terminal(STDIN_FILENO)) {
        console_keys = false;
        return;
    }
    console_keys = true;
    console_modes.fd = STDIN_FILENO;
    console_modes.raw = true;
    apply_modes(console_modes);
}

int kbhit() {
    if (!console_keys) return 0;
    if (key_waiting) return 1;
    // Called once per pixel: look at the terminal at most once per tick of
    // the coarse clock, which costs no system call.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    if (now.tv_sec == last_poll.tv_sec && now.tv_nsec == last_poll.tv_nsec) return 0;
    last_poll = now;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        key_waiting = true;
        return 1;
    }
    return 0;
}

int getch() {
    key_waiting = false;
    return read_key(STDIN_FILENO);
}

void console_restore() {
    console_keys = false;
    if (!console_modes.raw) return;
    console_modes.raw = false;
    apply_modes(console_modes);
}
