// The committer of the threaded render: a line's pixels taken in raster
// order with their text, failures and supersamples traced ahead, and the
// statistics of those used. Uses render/line_slots,
// render/supersample_records, the pixel steps (render/picture_lines,
// render/antialiasing) and the progress line (core), with the counts and
// times of render/thread_times.
#include "render/line_commit.h"

#include <cstdio>
#include <string>

#include "core/colour.h"
#include "core/fatal.h"
#include "core/progress_line.h"
#include "core/settings.h"
#include "core/statistics.h"
#include "render/antialiasing.h"
#include "render/picture_lines.h"
#include "render/stop_signals.h"
#include "render/thread_times.h"
#include "scene/frame.h"

namespace {

struct Commit_Context {
    Line_Slot *line;
    Line_Slot *above;
};

void print_text(const std::string &text, size_t begin, size_t end) {
    if (end <= begin) return;
    Progress_Clear();
    std::fwrite(text.data() + begin, 1, end - begin, stdout);
}

void committed_supersample(void *context, Colour *result, int x, int y) {
    Commit_Context *c = static_cast<Commit_Context *>(context);
    Line_Slot *line = y == c->line->y ? c->line : c->above;
    if (line != nullptr && line->y == y) {
        Supersample_Set *set = nullptr;
        int i = line->supersampled[x];
        if (i >= 0) {
            set = &line->ahead[i >> RECORD_BITS];
        } else {
            i = line->late_supersampled[x];
            if (i >= 0) set = &line->late[i >> RECORD_BITS];
        }
        if (set != nullptr) {
            Supersample_Record &record = set->records[static_cast<size_t>(i & RECORD_MASK)];
            print_text(set->text, record.text_begin, record.text_end);
            if (record.failure >= 0) Fail(set->failures[static_cast<size_t>(record.failure)]);
            record.used = true;  // its statistics are counted when the line is settled
            COUNT(Count_Used);
            *result = record.colour;
            return;
        }
    }
    // Not foreseen: traced here, in its place.
    COUNT(Count_Unforeseen);
    TIMED(unforeseen, Supersample(result, x, y, Frame.Screen_Width, Frame.Screen_Height));
}

}  // namespace

void Commit_Line(Line_Slot &line, Line_Slot *above, bool extra_line) {
    const int y = line.y;
    const bool antialias = (Options & OPTION_ANTIALIAS) != 0;
    Commit_Context context{&line, above};

#ifdef TRACE_WORKER_COUNTS
    double commit_start = Seconds();
#endif
    check_stats(y);
    // What does nothing in this render is not asked pixel by pixel: the
    // key test without early exit, the display without one, the text of
    // a segment that printed none.
    const bool polls = (Options & OPTION_EARLY_EXIT) != 0;
    const bool shows = (Options & OPTION_DISPLAY) != 0 && !extra_line;
    int order[MAX_SEGMENTS];
    const int segments = in_order(line, TRACE_PASS, order);
    for (int i = 0; i < segments; i++) {
        const int segment = order[i];
        const Traced_Segment &traced = line.traced[segment];
        const bool texts = !traced.text.empty();
        size_t text_begin = 0;
        const int end = range_end(line.parts[TRACE_PASS][segment].range.load());
        for (int x = line.parts[TRACE_PASS][segment].begin; x < end; x++) {
            if (polls || Stop_Signal) Poll_Early_Exit();
            if (texts) {
                size_t text_end = line.text_end[x];
                print_text(traced.text, text_begin, text_end);
                text_begin = text_end;
            }
            if (x == traced.failed_at) Fail(traced.failure);

            Colour colour = line.colours[x];
            Current_Line[x] = colour;
            if (antialias) {
                int count = Antialias_Pixel_From(Current_Line, Previous_Line,
                                                 Current_Line_Antialiased_Flags,
                                                 Previous_Line_Antialiased_Flags, x, y, extra_line,
                                                 &colour, committed_supersample, &context);
                SuperSampleCount = static_cast<int16_t>(SuperSampleCount + count);
            }
            if (shows) Show_Pixel(x, y, &colour);
        }
        Add_Statistics(&Stats, &traced.stats);
    }
#ifdef TRACE_WORKER_COUNTS
    double pixels_done = Seconds();
#endif
    // The line above is asked for no more supersamples.
    if (antialias && context.above != nullptr) Settle_Supersamples(*context.above);
#ifdef TRACE_WORKER_COUNTS
    double settled = Seconds();
#endif
    Output_Line(y, &Previous_Line, &Current_Line, &Previous_Line_Antialiased_Flags,
                &Current_Line_Antialiased_Flags);
    Progress_Line_Done();
#ifdef TRACE_WORKER_COUNTS
    double written = Seconds();
    Commit_Parts[0] += pixels_done - commit_start;
    Commit_Parts[1] += settled - pixels_done;
    Commit_Parts[2] += written - settled;
#endif
}

void Settle_Supersamples(Line_Slot &line) {
    auto settle = [](const Supersample_Set &set) {
        Add_Statistics(&Stats, &set.total);
        for (size_t i = 0; i < set.records.size(); i++)
            if (!set.records[i].used)
                subtract_packed(&Stats, set.stats.data() + set.records[i].stats_begin,
                                set.stats.data() + set.records[i].stats_end);
    };
    for (int segment = 0; segment < line.segments[AHEAD_PASS]; segment++)
        settle(line.ahead[segment]);
    for (int segment = 0; segment < line.segments[LATE_PASS]; segment++)
        settle(line.late[segment]);
}
