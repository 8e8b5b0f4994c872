// The time left is the lines left times the time a line takes lately: the
// time per line over the lines done, in which each line weighs half as much
// for every PROGRESS_HALF_LIFE share of the picture finished after it. A
// picture's lines differ a lot (sky is cheap, a floor with reflections is
// not) and neighbouring lines are alike, so the lines just done tell most
// about the next ones; the time per line of the whole render so far keeps
// counting the cheap sky long after it is left behind. The sums are taken
// at each redraw over the lines done since the last one, each of them
// given its weight, so that lines finishing in bursts (several render
// threads) count as lines of their real time.
#include "core/progress_line.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/settings.h"

namespace {

constexpr double PROGRESS_HALF_LIFE = 0.1;  // of the picture's lines

struct Progress_State {
    bool on = false;
    bool shown = false;  // the line is on the terminal now
    bool drawn = false;  // it has been drawn at least once
    int total = 0;
    int done = 0;
    size_t width = 0;  // characters of the line last drawn
    double start = 0.0;
    double last_draw = 0.0;
    // The weighted sums of the lines done and of their time, and where they
    // were last taken.
    double weighted_lines = 0.0;
    double weighted_time = 0.0;
    int sampled_done = 0;
    double sampled_at = 0.0;
};

Progress_State Progress;
const Progress_Hooks *Hooks = nullptr;

double monotonic_seconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double now_seconds() { return Hooks != nullptr ? Hooks->clock() : monotonic_seconds(); }

void progress_write(const char *text, size_t length) {
    if (Hooks != nullptr) {
        Hooks->write(text, length);
        return;
    }
    while (length > 0) {
        ssize_t n = write(STDERR_FILENO, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

// "m:ss", or "h:mm:ss" from an hour on (at most 99:59:59).
void format_time(char *text, size_t size, double seconds) {
    if (!(seconds >= 0.0)) seconds = 0.0;
    if (seconds > 359999.0) seconds = 359999.0;
    int s = static_cast<int>(seconds + 0.5);
    if (s >= 3600)
        std::snprintf(text, size, "%d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, size, "%d:%02d", s / 60, s % 60);
}

// Takes in the lines done since the last sample: each line of them took
// the same share of the time, the latest weighs 1, each earlier one r times
// the one after it.
void sample_line_time(double now) {
    int lines = Progress.done - Progress.sampled_done;
    if (lines <= 0) return;  // a line still being traced: wait for it
    double half_life = PROGRESS_HALF_LIFE * Progress.total;
    if (half_life < 1.0) half_life = 1.0;
    double r = std::pow(0.5, 1.0 / half_life);
    double kept = std::pow(r, lines);
    double weight = (1.0 - kept) / (1.0 - r);
    double per_line = (now - Progress.sampled_at) / lines;
    Progress.weighted_lines = kept * Progress.weighted_lines + weight;
    Progress.weighted_time = kept * Progress.weighted_time + weight * per_line;
    Progress.sampled_done = Progress.done;
    Progress.sampled_at = now;
}

void progress_draw(double now) {
    sample_line_time(now);
    int percent = static_cast<int>(100LL * Progress.done / Progress.total);
    char elapsed[32], left[48] = "";
    format_time(elapsed, sizeof elapsed, now - Progress.start);
    if (Progress.weighted_lines > 0.0) {
        char time_left[32];
        double line_time = Progress.weighted_time / Progress.weighted_lines;
        format_time(time_left, sizeof time_left, line_time * (Progress.total - Progress.done));
        std::snprintf(left, sizeof left, "  %s left", time_left);
    }
    char text[128];
    int length = std::snprintf(text + 1, sizeof text - 1, "%3d%%  %d/%d lines  %s elapsed%s",
                               percent, Progress.done, Progress.total, elapsed, left);
    if (length < 0) return;
    size_t size = static_cast<size_t>(length);
    if (size > sizeof text - 2) size = sizeof text - 2;
    text[0] = '\r';
    // Blank out what is left of a longer line drawn before.
    size_t end = size + 1;
    size_t drawn = size;
    while (drawn < Progress.width && end < sizeof text) {
        text[end++] = ' ';
        drawn++;
    }
    std::fflush(stdout);
    progress_write(text, end);
    Progress.width = size;
    Progress.shown = true;
    Progress.drawn = true;
    Progress.last_draw = now;
}

}  // namespace

void Progress_Set_Hooks(const Progress_Hooks *hooks) { Hooks = hooks; }

void Progress_Start(int first_line, int last_line) {
    Progress = Progress_State{};
    if (last_line <= first_line) return;
    if (Options & (OPTION_VERBOSE | OPTION_DISPLAY)) return;
    if (Hooks == nullptr && !isatty(STDERR_FILENO)) return;
    Progress.on = true;
    Progress.total = last_line - first_line;
    Progress.start = now_seconds();
    Progress.sampled_at = Progress.start;
}

void Progress_Line_Done() {
    if (!Progress.on) return;
    Progress.done++;
    double now = now_seconds();
    if (now - Progress.start < PROGRESS_FIRST_DRAW) return;
    if (!Progress.drawn || now - Progress.last_draw >= PROGRESS_INTERVAL) progress_draw(now);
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
