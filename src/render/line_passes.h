// The work of the three passes of a line in the threaded render, each on
// one segment of it: its single rays; the supersamples foreseen from the
// single-ray colours around it; those foreseen from the supersampled
// colours of the line above. Each keeps what it traced, printed, counted
// and the failure that stopped it in the line's slot for the committer.
// Uses render/line_slots and the pixel steps (render/picture_lines,
// render/antialiasing); it takes no lock and reads only lines whose passes
// before are done.
#ifndef TRACE_RENDER_LINE_PASSES_H
#define TRACE_RENDER_LINE_PASSES_H

#include "render/line_slots.h"

// The single rays of a segment of the line.
void Trace_Segment(Line_Slot &line, int segment);

// Supersamples the pixels of a segment that the anti-aliasing step can ask
// for, from the single-ray colours of the line and of the lines above and
// below it (null at the ends of the render).
void Speculate_Segment(Line_Slot &line, int segment, const Line_Slot *above,
                       const Line_Slot *below);

// Supersamples the pixels of a segment foreseen from the supersamples of
// the line above (null above the extra line) and those on their left.
void Finish_Segment(Line_Slot &line, int segment, const Line_Slot *above);

// After the segments of a third pass cut into several: the pixels at the
// left end of each segment foreseen from the segment before.
void Join_Late_Segments(Line_Slot &line);

#endif
