#include "core/progress_line.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/settings.h"

namespace {

struct Progress_State {
    bool on = false;
    bool shown = false;  // the line is on the terminal now
    int total = 0;
    int done = 0;
    size_t width = 0;  // characters of the line last drawn
    timespec start{};
    timespec last_draw{};
};

Progress_State Progress;

constexpr double PROGRESS_INTERVAL = 0.25;  // seconds between redraws

double seconds_between(const timespec &from, const timespec &to) {
    return static_cast<double>(to.tv_sec - from.tv_sec) +
           static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e9;
}

void progress_write(const char *text, size_t length) {
    while (length > 0) {
        ssize_t n = write(STDERR_FILENO, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

void progress_draw(const timespec &now) {
    double elapsed = seconds_between(Progress.start, now);
    double rate = elapsed > 0.0 ? Progress.done / elapsed : 0.0;
    int percent = static_cast<int>(100LL * Progress.done / Progress.total);
    char left[32] = "";
    if (rate > 0.0) {
        double seconds = (Progress.total - Progress.done) / rate;
        if (seconds > 359999.0) seconds = 359999.0;
        long s = static_cast<long>(seconds + 0.5);
        if (s >= 3600)
            std::snprintf(left, sizeof left, "%ld:%02ld:%02ld left", s / 3600, s / 60 % 60, s % 60);
        else
            std::snprintf(left, sizeof left, "%ld:%02ld left", s / 60, s % 60);
    }
    char text[128];
    int length = std::snprintf(text + 1, sizeof text - 1, "%3d%%  %.1f lines/s  %s", percent,
                               rate, left);
    if (length < 0) return;
    size_t size = static_cast<size_t>(length);
    if (size > sizeof text - 2) size = sizeof text - 2;
    text[0] = '\r';
    // Blank out what is left of a longer line drawn before.
    size_t end = size + 1;
    while (size < Progress.width && end < sizeof text) {
        text[end++] = ' ';
        size++;
    }
    std::fflush(stdout);
    progress_write(text, end);
    Progress.width = static_cast<size_t>(length);
    Progress.shown = true;
    Progress.last_draw = now;
}

}  // namespace

void Progress_Start(int first_line, int last_line) {
    Progress = Progress_State{};
    if (last_line <= first_line) return;
    if (Options & (OPTION_VERBOSE | OPTION_DISPLAY)) return;
    if (!isatty(STDERR_FILENO)) return;
    Progress.on = true;
    Progress.total = last_line - first_line;
    clock_gettime(CLOCK_MONOTONIC, &Progress.start);
    Progress.last_draw = Progress.start;
}

void Progress_Line_Done() {
    if (!Progress.on) return;
    Progress.done++;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (seconds_between(Progress.last_draw, now) >= PROGRESS_INTERVAL) progress_draw(now);
}

void Progress_Clear() {
    if (!Progress.shown) return;
    char blank[128];
    size_t width = Progress.width < sizeof blank - 2 ? Progress.width : sizeof blank - 2;
    blank[0] = '\r';
    std::memset(blank + 1, ' ', width);
    blank[width + 1] = '\r';
    progress_write(blank, width + 2);
    Progress.shown = false;
    Progress.width = 0;
}

void Progress_End() {
    Progress_Clear();
    Progress.on = false;
}

