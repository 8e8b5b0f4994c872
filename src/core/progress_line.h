// The progress line on the standard error stream: percent done, lines done,
// time elapsed and time left, redrawn in place a few times a second. Shown
// only when standard error is a terminal and neither +v nor +d is on, and
// only once the render has run for PROGRESS_FIRST_DRAW seconds: a short
// render leaves no trace.
#ifndef TRACE_CORE_PROGRESS_LINE_H
#define TRACE_CORE_PROGRESS_LINE_H

#include <cstddef>

constexpr double PROGRESS_FIRST_DRAW = 0.25;  // seconds after the start
constexpr double PROGRESS_INTERVAL = 0.25;    // seconds between redraws

void Progress_Start(int first_line, int last_line);
void Progress_Line_Done();
// Takes the line off the terminal (before other text and at every ending);
// Progress_Line_Done draws it again later.
void Progress_Clear();
// Takes the line off for good.
void Progress_End();

// For tests: a clock (in seconds) and a sink for the text in place of the
// monotonic clock and the terminal; with them set, the line is drawn as on
// a terminal. Null gives the real ones back.
struct Progress_Hooks {
    double (*clock)();
    void (*write)(const char *text, size_t length);
};
void Progress_Set_Hooks(const Progress_Hooks *hooks);

#endif
