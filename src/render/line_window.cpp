// The window of line slots and the handing out of its tasks: a line's
// passes begin when the lines around it allow, are cut into segments near
// the end of the picture, and have their running segments split so that no
// one line holds up the commits. Uses the settings (core) and
// render/line_slots, with the counts of render/thread_times.
#include "render/line_window.h"

#include <algorithm>

#include "core/settings.h"
#include "render/thread_times.h"
#include "scene/frame.h"

namespace {

// The pixels of the lines in flight at most, unless the picture is so wide
// that four lines per thread take more.
constexpr size_t WINDOW_PIXELS = size_t{1} << 21;
// The slots per thread, within WINDOW_PIXELS. The time is flat around 16:
// on 15 threads at 640 x 480 (glass +a0.2, spheres), on 15 cores and
// squeezed onto 8, 4 lines a thread were up to 1 % slower and 64 up to
// 3 % (the memory they touch).
constexpr size_t WINDOW_LINES_PER_THREAD = 16;

// Near the end of the picture the passes of a line are cut into segments,
// each a task of its own, so that the threads share the end too: the
// single rays of the last lines, and the supersamples of every line whose
// passes come once all lines are started. Earlier a pass of a line is one
// task, which keeps the threads from waiting for the mutex. A segment that
// runs long is split: a thread with nothing else to do (or one that finds
// it holding up the next lines to commit) takes the far half of what is
// left of it. One line's supersamples took up to 9 ms on 15 threads, a
// fifth of the render, and the lines after it waited to be committed.
constexpr int CUT_SEGMENTS = 8;  // that a pass is cut into from the start, at most
constexpr int SEGMENT_PIXELS = 16;  // at least
constexpr int SEGMENTED_LINES_PER_THREAD = 2;  // at the end of the picture
constexpr int SPLIT_LEAD = 2;  // the lines from the commit front on whose segments are split first
constexpr int SPLIT_LINES_PER_THREAD = 2;  // and those looked at for a segment to split at the end
constexpr int SPLIT_BEHIND_PER_THREAD = 2;  // lines started past the front before it is split

int segment_count(int width) {
    int segments = width / SEGMENT_PIXELS;
    return segments < 1 ? 1 : segments > CUT_SEGMENTS ? CUT_SEGMENTS : segments;
}

// The segment of the pass with the most pixels left, at least two
// segments' worth, with what is left of it in *range; -1 when none has
// that many or the pass has all the segments it may.
int widest_left(const Line_Slot &line, Pass pass, uint64_t *range) {
    if (line.segments[pass] >= MAX_SEGMENTS) return -1;
    int widest = -1, most = 2 * SEGMENT_PIXELS - 1;
    for (int s = 0; s < line.segments[pass]; s++) {
        uint64_t r = line.parts[pass][s].range.load(std::memory_order_acquire);
        if (range_end(r) - range_next(r) > most) {
            widest = s;
            most = range_end(r) - range_next(r);
            *range = r;
        }
    }
    return widest;
}

}  // namespace

Line_Window::Line_Window(int first, bool first_is_extra, int threads)
    : first_(first),
      last_(Last_Line),
      width_(Frame.Screen_Width),
      antialias_((Options & OPTION_ANTIALIAS) != 0),
      first_is_extra_(first_is_extra),
      thread_count_(threads),
      segments_(segment_count(Frame.Screen_Width)),
      scan_from_(first),
      next_line_(first) {
    // Lines in flight: enough for the other threads to go on for a while
    // when one of them is held up (by a slow line, or by the system giving
    // its processor to someone else) and the next line to commit waits for
    // it. The memory grows with the width, not the height.
    size_t lines = WINDOW_LINES_PER_THREAD * static_cast<size_t>(threads + 1);
    size_t budget = WINDOW_PIXELS / static_cast<size_t>(width_);
    size_t least = 4 * static_cast<size_t>(threads + 1);
    size_t picture = static_cast<size_t>(last_ - first_) + 2;  // never more than it has
    size_t count = std::min(picture, std::max(least, std::min(lines, budget)));
    slots_.resize(count);
    // Left uninitialised: the memory is given its pages by the threads
    // that write it first, not here before the first ray.
    size_t pixels = count * static_cast<size_t>(width_);
    colour_block_.reset(new Colour[pixels]);
    text_end_block_.reset(new size_t[pixels]);
    if (antialias_) supersampled_block_.reset(new int[2 * pixels]);
}

// With the mutex held: a pass of the line begins, cut into segments of
// equal width.
void Line_Window::begin_pass(Line_Slot &line, Pass pass, int segments) {
    line.segments[pass] = segments;
    line.handed_out = 0;
    line.finished = 0;
    for (int s = 0; s < segments; s++) {
        int begin = s * width_ / segments;
        line.parts[pass][s].begin = begin;
        line.parts[pass][s].range.store(pack_range(begin, (s + 1) * width_ / segments),
                                        std::memory_order_relaxed);
    }
}

// With the mutex held: the pass of the line whose segments are all given
// out and not all finished, or -1.
int Line_Window::running_pass(const Line_Slot &line, int y) const {
    if (line.y != y) return -1;
    switch (line.state) {
    case TRACING:
        return line.handed_out == line.segments[TRACE_PASS] ? TRACE_PASS : -1;
    case SPECULATING:
        return line.handed_out == line.segments[AHEAD_PASS] ? AHEAD_PASS : -1;
    case FINISHING:
        return line.handed_out == line.segments[LATE_PASS] ? LATE_PASS : -1;
    default:
        return -1;
    }
}

// With the mutex held: whether a segment of the pass has enough left to
// be split.
bool Line_Window::splittable(const Line_Slot &line, Pass pass) {
    uint64_t range;
    return widest_left(line, pass, &range) >= 0;
}

// With the mutex held: the far half of what is left of the segment of the
// pass that has most left becomes a new segment, the task given out.
// False when none has enough left.
bool Line_Window::split(Line_Slot &line, Pass pass, Task *task) {
    for (;;) {
        uint64_t range = 0;
        int widest = widest_left(line, pass, &range);
        if (widest < 0) return false;
        int middle = range_next(range) + (range_end(range) - range_next(range)) / 2;
        // The thread tracing it may have taken a pixel meanwhile: then again.
        if (!line.parts[pass][widest].range.compare_exchange_strong(
                range, pack_range(range_next(range), middle), std::memory_order_acq_rel))
            continue;
        int s = line.segments[pass]++;
        line.handed_out = line.segments[pass];
        line.parts[pass][s].begin = middle;
        line.parts[pass][s].range.store(pack_range(middle, range_end(range)),
                                        std::memory_order_relaxed);
        *task = {&line, pass, s};
        COUNT(Count_Splits[pass]);
        return true;
    }
}

// With the mutex held: the segments of the supersample pass of a line that
// begins now. Cut once all lines are started: then every task is near the
// end of the render.
int Line_Window::pass_segments(const Line_Slot &line) const {
    return line.segments[TRACE_PASS] > 1 || next_line_ >= last_ ? segments_ : 1;
}

// With the mutex held: the pass of which line y has a task to give out:
// a segment of a line being traced; a segment of the second pass once the
// lines above and below are traced; the third pass once the line above
// has had its second. Or -1.
int Line_Window::available(int y) {
    const Line_Slot &line = slot(y);
    if (line.y != y) return -1;
    switch (line.state) {
    case TRACING:
        return line.handed_out < line.segments[TRACE_PASS] ? TRACE_PASS : -1;
    case TRACED:
        if (y > first_ && !reached(y - 1, TRACED)) return -1;
        if (y + 1 < last_ && (y + 1 >= next_line_ || !reached(y + 1, TRACED))) return -1;
        return AHEAD_PASS;
    case SPECULATING:
        return line.handed_out < line.segments[AHEAD_PASS] ? AHEAD_PASS : -1;
    case SPECULATED:
        return y > first_ && !reached(y - 1, SPECULATED) ? -1 : LATE_PASS;
    case FINISHING:
        return line.handed_out < line.segments[LATE_PASS] ? LATE_PASS : -1;
    default:
        return -1;
    }
}

// With the mutex held: the next task, of the lowest line that has one, or
// else the first segment of a new line when a slot is free. With take, the
// task is given out.
Line_Window::Found Line_Window::next_task(Task *task, bool take) {
    // The lines next to be committed first, once the others have gone on
    // well past them: their running segments are split rather than waited
    // for. (Split sooner, the lines' single rays on 15 threads took 2 %
    // more processor time in many more tasks.)
    const int front = first_ + committed_;
    const bool behind = next_line_ - front >= SPLIT_BEHIND_PER_THREAD * thread_count_;
    for (int y = front; behind && y < front + SPLIT_LEAD && y < next_line_; y++) {
        if (available(y) >= 0) break;  // taken below
        int pass = running_pass(slot(y), y);
        if (pass >= 0 && splittable(slot(y), static_cast<Pass>(pass))) {
            if (!take) return A_TASK;
            if (split(slot(y), static_cast<Pass>(pass), task)) return A_TASK;
        }
    }
    // Lines with nothing to give out are passed over for good: a task that
    // ends moves scan_from_ back to the line above its own.
    if (scan_from_ < front) scan_from_ = front;
    for (int y = scan_from_; y < next_line_; y++) {
        int pass = available(y);
        if (pass < 0) {
            if (y == scan_from_) scan_from_++;
            continue;
        }
        if (!take) return A_TASK;
        Line_Slot &line = slot(y);
        // A pass that begins now.
        if (line.state == TRACED || line.state == SPECULATED) {
            line.state = line.state == TRACED ? SPECULATING : FINISHING;
            begin_pass(line, static_cast<Pass>(pass), pass_segments(line));
        }
        *task = {&line, static_cast<Pass>(pass), line.handed_out++};
        return A_TASK;
    }
    // A slot is free once the line it held last is committed and no longer
    // the line above the one being committed.
    if (next_line_ >= last_ ||
        next_line_ >= first_ + committed_ + static_cast<int>(slots_.size()) - 1) {
        // Once every line is started, a share of a running segment of the
        // lowest lines (those handed out first).
        const int lowest = std::min(next_line_, front + SPLIT_LINES_PER_THREAD * thread_count_);
        for (int y = next_line_ >= last_ ? front : lowest; y < lowest; y++) {
            int pass = running_pass(slot(y), y);
            if (pass < 0 || !splittable(slot(y), static_cast<Pass>(pass))) continue;
            if (!take) return A_TASK;
            if (split(slot(y), static_cast<Pass>(pass), task)) return A_TASK;
        }
        return NO_TASK;
    }
    if (!take) return A_TASK;
    size_t index = static_cast<size_t>(next_line_ - first_) % slots_.size();
    if (slots_[index] == nullptr) return NEEDS_SLOT;
    Line_Slot &line = *slots_[index];
    if (line.colours == nullptr) {
        size_t at = index * static_cast<size_t>(width_);
        line.colours = &colour_block_[at];
        line.text_end = &text_end_block_[at];
        if (antialias_) {
            line.supersampled = &supersampled_block_[2 * at];
            line.late_supersampled = &supersampled_block_[2 * at + static_cast<size_t>(width_)];
        }
    }
    line.y = next_line_++;
    line.state = TRACING;
    begin_pass(line, TRACE_PASS,
               last_ - line.y <= SEGMENTED_LINES_PER_THREAD * thread_count_ ? segments_ : 1);
    line.segments[AHEAD_PASS] = line.segments[LATE_PASS] = 1;
    line.handed_out = 1;
    *task = {&line, TRACE_PASS, 0};
    return A_TASK;
}

// With the mutex held: a task is finished. True when it was the last
// segment of a third pass cut into segments: the line is ready once the
// ends of its segments are looked at.
bool Line_Window::task_done(const Task &task) {
    Line_Slot &line = *task.line;
    // The lines next to it may have a task now.
    if (scan_from_ > line.y - 1) scan_from_ = line.y - 1;
    if (++line.finished < line.segments[task.pass]) return false;
    switch (task.pass) {
    case TRACE_PASS:
        line.failed_at = width_;
        for (int s = 0; s < line.segments[TRACE_PASS]; s++)
            if (line.traced[s].failed_at < line.failed_at) line.failed_at = line.traced[s].failed_at;
        line.state = antialias_ ? TRACED : READY;
        return false;
    case AHEAD_PASS:
        line.state = SPECULATED;
        return false;
    case LATE_PASS:
        if (line.segments[LATE_PASS] > 1) return true;
        line.state = READY;
        return false;
    }
    return false;
}

void Line_Window::give_slot(std::unique_ptr<Line_Slot> fresh) {
    size_t index = static_cast<size_t>(next_line_ - first_) % slots_.size();
    if (slots_[index] == nullptr) slots_[index] = std::move(fresh);
}
