// The line slots of the threaded render: what each slot of the window keeps
// of the line it holds (its colours, text, statistics, failure and
// supersamples), the states and passes a line goes through, the segments
// of a pass that threads take pixel by pixel, and the task a thread is
// given. Records and the atomic taking of a segment's pixels; uses core and
// render/supersample_records.
#ifndef TRACE_RENDER_LINE_SLOTS_H
#define TRACE_RENDER_LINE_SLOTS_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/colour.h"
#include "core/fatal.h"
#include "core/statistics.h"
#include "render/supersample_records.h"

// The segments a pass of a line can be cut into, at most.
constexpr int MAX_SEGMENTS = 16;

// The single rays of one segment.
struct Traced_Segment {
    std::string text;    // that its rays printed; text_end of each pixel ends in it
    Statistics stats{};  // of its rays
    int failed_at = 0;   // the pixel whose trace failed; the width when none did
    Render_Failure failure;
};

// A line goes through three passes: its single rays; the supersamples
// foreseen from the single-ray colours around it; then those foreseen from
// the supersampled colours of the line above. The first two go segment by
// segment.
enum Line_State { EMPTY, TRACING, TRACED, SPECULATING, SPECULATED, FINISHING, READY };

enum Pass { TRACE_PASS, AHEAD_PASS, LATE_PASS };

// The pixels of a segment, from begin up to its end: the thread that has
// it takes them one at a time, and another may lower the end to take the
// rest beyond it as a segment of its own.
struct Segment_Range {
    int begin = 0;
    std::atomic<uint64_t> range{0};  // the next pixel in the upper half, the end in the lower
};

inline uint64_t pack_range(int next, int end) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(next)) << 32) | static_cast<uint32_t>(end);
}
inline int range_next(uint64_t range) { return static_cast<int>(range >> 32); }
inline int range_end(uint64_t range) { return static_cast<int>(static_cast<uint32_t>(range)); }

// The next pixel of the segment into *x; false when none is left.
inline bool take_pixel(Segment_Range &part, int *x) {
    uint64_t range = part.range.load(std::memory_order_acquire);
    while (range_next(range) < range_end(range)) {
        if (part.range.compare_exchange_weak(range, range + (uint64_t{1} << 32),
                                             std::memory_order_acq_rel)) {
            *x = range_next(range);
            return true;
        }
    }
    return false;
}

// Takes what is left of the segment: a trace that failed needs no more.
inline void close_range(Segment_Range &part) {
    uint64_t range = part.range.load(std::memory_order_acquire);
    while (!part.range.compare_exchange_weak(
        range, pack_range(range_next(range), range_next(range)), std::memory_order_acq_rel)) {
    }
}

// One slot of the window: the line it holds now and everything its passes
// have made of it so far.
struct Line_Slot {
    int y = 0;
    Line_State state = EMPTY;
    int segments[3] = {1, 1, 1};  // that each pass is cut into
    int handed_out = 0;           // segments of the current pass given to threads
    int finished = 0;             // and finished
    Segment_Range parts[3][MAX_SEGMENTS];  // of each pass, in the order they were made
    // Per pixel, in the renderer's blocks: the clipped single-ray colour;
    // where the pixel's text ends in its segment's text; with
    // anti-aliasing the index of its supersample (set and record) in the
    // sets of the second pass, or of the third pass, or -1.
    Colour *colours = nullptr;
    size_t *text_end = nullptr;
    int *supersampled = nullptr;
    int *late_supersampled = nullptr;
    int failed_at = 0;  // the first pixel whose trace failed; the width when none did
    Traced_Segment traced[MAX_SEGMENTS];
    Supersample_Set ahead[MAX_SEGMENTS];
    Supersample_Set late[MAX_SEGMENTS];
};

// A task: one segment of one pass of a line.
struct Task {
    Line_Slot *line;
    Pass pass;
    int segment;
};

// The segments of the pass from left to right, into order; returns their
// number.
inline int in_order(const Line_Slot &line, Pass pass, int order[MAX_SEGMENTS]) {
    int count = line.segments[pass];
    for (int s = 0; s < count; s++) {
        int at = s;
        while (at > 0 && line.parts[pass][order[at - 1]].begin > line.parts[pass][s].begin) {
            order[at] = order[at - 1];
            at--;
        }
        order[at] = s;
    }
    return count;
}

#endif
