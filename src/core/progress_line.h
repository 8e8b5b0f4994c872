// The progress line on the standard error stream: percent done, lines per
// second and time left, redrawn in place a few times a second. Shown only
// when standard error is a terminal and neither +v nor +d is on.
#ifndef TRACE_CORE_PROGRESS_LINE_H
#define TRACE_CORE_PROGRESS_LINE_H

void Progress_Start(int first_line, int last_line);
void Progress_Line_Done();
// Takes the line off the terminal (before other text and at every ending);
// Progress_Line_Done draws it again later.
void Progress_Clear();
// Takes the line off for good.
void Progress_End();

#endif
