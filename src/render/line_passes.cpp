// The passes of a line on the threads that trace ahead of the committer:
// the single rays of a segment, and the supersamples that the committer's
// anti-aliasing step is going to ask for, foreseen from the colours around
// each pixel. Uses render/line_slots, render/supersample_records, the pixel
// steps (render/picture_lines, render/antialiasing) and the queues
// (geometry), with the counts of render/thread_times.
#include "render/line_passes.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/colour.h"
#include "core/statistics.h"
#include "core/text_output.h"
#include "geometry/intersection_queue.h"
#include "render/antialiasing.h"
#include "render/picture_lines.h"
#include "render/thread_times.h"
#include "scene/frame.h"

namespace {

// The supersample of pixel x traced in the second pass of a line, or null.
const Supersample_Record *ahead_record(const Line_Slot &line, int x) {
    int i = line.supersampled[x];
    if (i < 0) return nullptr;
    return &line.ahead[i >> RECORD_BITS].records[static_cast<size_t>(i & RECORD_MASK)];
}

// The supersample of pixel x traced in the third pass of a line, or null.
const Supersample_Record *late_record(const Line_Slot &line, int x) {
    int i = line.late_supersampled[x];
    if (i < 0) return nullptr;
    return &line.late[i >> RECORD_BITS].records[static_cast<size_t>(i & RECORD_MASK)];
}

// A supersample, if any, that differs from colour by at least the threshold.
bool differs(const Supersample_Record *record, const Colour *colour) {
    return record != nullptr && record->failure < 0 &&
           Colour_Distance(&record->colour, colour) >= Frame.Threshold;
}

// Supersamples pixel (x, y) into the set and puts the record's index in
// *index.
void supersample_ahead(Supersample_Set &set, int set_index, int *index, int x, int y) {
    Supersample_Record record;
    record.text_begin = set.text.size();
    record.failure = -1;
    record.used = false;
    Stats = Statistics{};
    Captured_Output = &set.text;
    try {
        Supersample(&record.colour, x, y, Frame.Screen_Width, Frame.Screen_Height);
    } catch (Render_Failure &failure) {
        record.colour = Colour{0.0, 0.0, 0.0, 0.0};
        record.failure = static_cast<int>(set.failures.size());
        set.failures.push_back(std::move(failure));
        pq_init();
    }
    Captured_Output = nullptr;
    record.text_end = set.text.size();
    record.stats_begin = static_cast<uint32_t>(set.stats.size());
    pack_statistics(Stats, &set.stats);
    record.stats_end = static_cast<uint32_t>(set.stats.size());
    *index = set_index << RECORD_BITS | static_cast<int>(set.records.size());
    set.records.push_back(record);
    Add_Statistics(&set.total, &Stats);
    COUNT(Count_Ahead);
}

}  // namespace

void Trace_Segment(Line_Slot &line, int segment) {
    Traced_Segment &traced = line.traced[segment];
    Segment_Range &part = line.parts[TRACE_PASS][segment];
    traced.text.clear();
    traced.failed_at = Frame.Screen_Width;
    Stats = Statistics{};
    Captured_Output = &traced.text;
    for (int x; take_pixel(part, &x);) {
        try {
            Trace_Pixel(x, line.y, &line.colours[x]);
        } catch (Render_Failure &failure) {
            // The committer stops the program at this pixel: the rest of
            // the line is never used.
            traced.failure = std::move(failure);
            traced.failed_at = x;
            line.text_end[x] = traced.text.size();
            pq_init();  // the queues the failed ray held
            close_range(part);
            break;
        }
        line.text_end[x] = traced.text.size();
    }
    traced.stats = Stats;
    Captured_Output = nullptr;
}

// Supersamples the pixels of a segment that the anti-aliasing step can ask
// for: those whose single-ray colour differs by at least the threshold from
// a neighbour's, and, along the segment, those that differ so from the
// left neighbour's supersampled colour (across the segment's left end the
// third pass looks).
void Speculate_Segment(Line_Slot &line, int segment, const Line_Slot *above,
                       const Line_Slot *below) {
    const int y = line.y;
    Segment_Range &part = line.parts[AHEAD_PASS][segment];
    const int begin = part.begin;
    Supersample_Set &set = line.ahead[segment];
    set.clear(range_end(part.range.load(std::memory_order_acquire)) - begin);

    // Only the pixels the committer reaches can be compared.
    const int line_end = line.failed_at;
    const int above_end = above != nullptr ? above->failed_at : 0;
    const int below_end = below != nullptr ? below->failed_at : 0;
    const double threshold = Frame.Threshold;
    const Colour *c = line.colours;

    for (int x; take_pixel(part, &x);) {
        line.supersampled[x] = -1;
        if (x >= line_end) continue;
        bool wanted = false;
        if (x > 0) {
            // The step of this pixel against its left neighbour, by either
            // of the colours that neighbour can have by then.
            if (Colour_Distance(&c[x - 1], &c[x]) >= threshold) {
                wanted = true;
            } else if (x > begin) {
                int i = line.supersampled[x - 1];
                if (i >= 0) {
                    const Supersample_Record &left =
                        set.records[static_cast<size_t>(i & RECORD_MASK)];
                    wanted = left.failure < 0 && Colour_Distance(&left.colour, &c[x]) >= threshold;
                }
            }
        }
        // The step of the right neighbour against this pixel.
        if (!wanted && x + 1 < line_end && Colour_Distance(&c[x], &c[x + 1]) >= threshold)
            wanted = true;
        // This pixel's step against the pixel above.
        if (!wanted && x < above_end && Colour_Distance(&above->colours[x], &c[x]) >= threshold)
            wanted = true;
        // The step of the pixel below against this one.
        if (!wanted && x < below_end && Colour_Distance(&c[x], &below->colours[x]) >= threshold)
            wanted = true;
        if (wanted) supersample_ahead(set, segment, &line.supersampled[x], x, y);
    }
}

// Supersamples the pixels of a segment whose colour differs by at least
// the threshold from the supersampled colour of the pixel above, and,
// along the segment, from one supersampled on its left (in this pass, or
// in the second). Across the segment's left end the left neighbour's third
// pass is not known yet: Join_Late_Segments looks there. What is not
// foreseen even so (a chain down several lines) the committer traces
// itself.
void Finish_Segment(Line_Slot &line, int segment, const Line_Slot *above) {
    const int y = line.y;
    Segment_Range &part = line.parts[LATE_PASS][segment];
    const int begin = part.begin;
    Supersample_Set &set = line.late[segment];
    set.clear(range_end(part.range.load(std::memory_order_acquire)) - begin);

    const int end = line.failed_at;
    const int above_end = above != nullptr ? above->failed_at : 0;
    const Colour *c = line.colours;
    for (int x; take_pixel(part, &x);) {
        line.late_supersampled[x] = -1;
        if (x >= end || line.supersampled[x] >= 0) continue;
        bool wanted = x < above_end && differs(ahead_record(*above, x), &c[x]);
        if (!wanted && x > 0) {
            const Supersample_Record *left = x > begin ? late_record(line, x - 1) : nullptr;
            wanted = differs(left != nullptr ? left : ahead_record(line, x - 1), &c[x]);
        }
        if (wanted) supersample_ahead(set, segment, &line.late_supersampled[x], x, y);
    }
}

// After the segments of a third pass: from the left end of each segment
// on, the pixels that differ so from a left neighbour supersampled in the
// segment before.
void Join_Late_Segments(Line_Slot &line) {
    const Colour *c = line.colours;
    int order[MAX_SEGMENTS];
    int count = in_order(line, LATE_PASS, order);
    for (int i = 1; i < count; i++) {
        const int segment = order[i];
        for (int x = line.parts[LATE_PASS][segment].begin; x < line.failed_at; x++) {
            if (line.supersampled[x] >= 0 || line.late_supersampled[x] >= 0) break;
            if (!differs(late_record(line, x - 1), &c[x])) break;
            supersample_ahead(line.late[segment], segment, &line.late_supersampled[x], x, line.y);
        }
    }
}
