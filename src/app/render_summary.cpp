/*
 * Takes the monotonic clock's time before and after the tracing, keeps both here, and turns them
 * and the ray count into one line.
 */
#include "app/render_summary.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "core/settings.h"
#include "core/statistics.h"
#include "render/render_loop.h"

namespace {

timespec Started{}, Ended{};

double seconds_between(const timespec &from, const timespec &to) {
    // The nanosecond part may be negative: 1.9 s to 3.1 s gives 2 - 0.8 = 1.2.
    return static_cast<double>(to.tv_sec - from.tv_sec) +
           static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e9;
}

}  // namespace

void Render_Summary_Start() { clock_gettime(CLOCK_MONOTONIC, &Started); }

void Render_Summary_End() { clock_gettime(CLOCK_MONOTONIC, &Ended); }

void Print_Render_Summary() {
    if ((Options & OPTION_VERBOSE) || !isatty(STDERR_FILENO)) return;
    double seconds = seconds_between(Started, Ended);
    char taken[32];
    if (seconds < 60.0) {
        std::snprintf(taken, sizeof taken, "%.2f s", seconds);
    } else {
        // Rounded before it is split, so 3599.6 becomes 3600 and shows as 1:00:00.
        long s = static_cast<long>(seconds + 0.5);
        std::snprintf(taken, sizeof taken, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    }
    double rays = static_cast<double>(Stats.Number_Of_Rays);
    double rate = seconds > 0.0 ? rays / seconds : 0.0;
    int threads = Render_Threads_Used();
    // Keeps this line after the statistics when both streams reach one terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "Rendered in %s: %.0f rays a second on %d thread%s\n", taken, rate,
                 threads, threads == 1 ? "" : "s");
    std::fflush(stderr);
}
