// The commit of one line of the threaded render, in raster order, on
// whichever thread commits: everything whose order can be seen, done as the
// loop on one thread does it. Uses render/line_slots, the pixel steps
// (render/picture_lines, render/antialiasing) and the progress line (core);
// it takes no lock, and runs on one thread at a time.
#ifndef TRACE_RENDER_LINE_COMMIT_H
#define TRACE_RENDER_LINE_COMMIT_H

#include "render/line_slots.h"

// Commits the line, whose passes are all done: for each pixel the key test,
// its text, its fatal error, the anti-aliasing step with the supersamples
// traced ahead (one not foreseen is traced here), the display; then the
// statistics of the supersamples of the line above (null above the first),
// which is asked for no more, the output of that line and the progress.
// extra_line: the line traced above the first one with anti-aliasing.
void Commit_Line(Line_Slot &line, Line_Slot *above, bool extra_line);

// Counts into Stats the statistics of the supersamples of a line that the
// committer used: those of all of them, less the few it never asked for.
void Settle_Supersamples(Line_Slot &line);

#endif
