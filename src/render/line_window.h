// The window of line slots of the threaded render and the handing out of
// its tasks: which line has a pass to give out, how a pass is cut into
// segments, when a running segment is split, and when a slot is free for
// the next line. Every member is used with the crew's mutex held. Uses the
// settings (core) and render/line_slots; it traces nothing itself.
#ifndef TRACE_RENDER_LINE_WINDOW_H
#define TRACE_RENDER_LINE_WINDOW_H

#include <cstddef>
#include <memory>
#include <vector>

#include "core/colour.h"
#include "render/line_slots.h"

class Line_Window {
public:
    // The lines from first up to Last_Line on the given number of threads;
    // first_is_extra: line first is the extra line traced above the first
    // one with anti-aliasing.
    Line_Window(int first, bool first_is_extra, int threads);

    int first() const { return first_; }
    int last() const { return last_; }
    bool antialias() const { return antialias_; }
    // The line of the slot is the extra line traced above the first one.
    bool is_extra(const Line_Slot &line) const { return first_is_extra_ && line.y == first_; }

    Line_Slot &slot(int y) { return *slots_[static_cast<size_t>(y - first_) % slots_.size()]; }
    bool reached(int y, Line_State state) {
        const Line_Slot *line = slots_[static_cast<size_t>(y - first_) % slots_.size()].get();
        return line != nullptr && line->y == y && line->state >= state;
    }
    // The slots of the lines above and below that of line, null at the
    // ends (there is none above the extra line).
    Line_Slot *above(const Line_Slot &line) {
        return line.y > first_ ? &slot(line.y - 1) : nullptr;
    }
    Line_Slot *below(const Line_Slot &line) {
        return line.y + 1 < last_ ? &slot(line.y + 1) : nullptr;
    }

    // The lines committed so far; all of them.
    int committed() const { return committed_; }
    bool done() const { return committed_ == last_ - first_; }
    // The next line to commit, once it is ready, is committed.
    void line_committed() { committed_++; }

    enum Found { NO_TASK, A_TASK, NEEDS_SLOT };
    // The next task, of the lowest line that has one, or else the first
    // segment of a new line when a slot is free. With take, the task is
    // given out. NEEDS_SLOT: the slot of the next line is yet to be made
    // (by give_slot, without the mutex held).
    Found next_task(Task *task, bool take);
    // The slot made for the next line, unless another thread gave one first.
    void give_slot(std::unique_ptr<Line_Slot> fresh);
    // A task is finished. True when it was the last segment of a third pass
    // cut into segments: the line is ready once the ends of its segments
    // are looked at (Join_Late_Segments).
    bool task_done(const Task &task);

private:
    int pass_segments(const Line_Slot &line) const;
    void begin_pass(Line_Slot &line, Pass pass, int segments);
    static bool splittable(const Line_Slot &line, Pass pass);
    bool split(Line_Slot &line, Pass pass, Task *task);
    int running_pass(const Line_Slot &line, int y) const;
    int available(int y);

    const int first_, last_, width_;
    const bool antialias_;
    const bool first_is_extra_;  // the line traced above the first one
    const int thread_count_;
    const int segments_;  // of a pass cut into segments
    int scan_from_;       // no line above it has a task to give out
    // The slots, made by the first thread that needs each, and the
    // per-pixel arrays of all of them, which the threads touch first.
    std::vector<std::unique_ptr<Line_Slot>> slots_;
    std::unique_ptr<Colour[]> colour_block_;
    std::unique_ptr<size_t[]> text_end_block_;
    std::unique_ptr<int[]> supersampled_block_;
    int next_line_;      // the next line to start
    int committed_ = 0;  // lines committed
};

#endif
