// The render on several threads. Threads trace lines ahead into a window
// of line slots (render/line_window): each slot keeps the line's clipped
// single-ray colours, the text its rays printed, its statistics and the
// fatal error that stopped it, if any. With anti-aliasing a second pass
// over each line, once the lines above and below are traced, supersamples
// the pixels that the anti-aliasing step is going to ask for, each with its
// own colour, text, statistics and failure; a third pass those foreseen
// from the supersampled colours of the line above (render/line_passes).
//
// The lines are committed one at a time, in raster order, by whichever
// thread finishes the next line's last pass (the calling thread is one of
// the threads; render/line_commit does the commit itself). A fatal error is
// carried out when the commit reaches its pixel, so the same lines are on
// the disk as after a render on one thread.
//
// Here: the render as a job of the crew (render/render_crew), how each
// thread takes tasks and who commits. Uses those files and
// render/thread_times.
#include "render/render_threads.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "core/fatal.h"
#include "core/settings.h"
#include "core/statistics.h"
#include "geometry/intersection_queue.h"
#include "render/camera.h"
#include "render/line_commit.h"
#include "render/line_passes.h"
#include "render/line_slots.h"
#include "render/line_window.h"
#include "render/render_crew.h"
#include "render/thread_times.h"

namespace {

class Line_Renderer final : public Crew_Job {
public:
    Line_Renderer(int first, bool first_is_extra, int threads);
    // Renders on the calling thread and threads - 1 more; returns when
    // every line is committed.
    void run();
    // With the mutex held: this thread takes tasks, and commits the lines
    // that they make ready, until there is no task for it.
    void help(std::unique_lock<std::mutex> &lock) override;

private:
    bool done() const { return window_.done(); }
    Idler *wake_for_work();
    void commit_ready_lines(std::unique_lock<std::mutex> &lock, Idler *woken);

    Line_Window window_;  // under the crew's mutex
    const int thread_count_;

    // Under the crew's mutex.
    Crew &crew_;
    int threads_in_ = 0;       // threads in help(), the calling thread among them
    Idler *caller_;            // where the calling thread waits
    bool committing_ = false;  // a thread is committing lines
    Statistics commit_stats_{};  // what the committed lines counted
};

Line_Renderer::Line_Renderer(int first, bool first_is_extra, int threads)
    : window_(first, first_is_extra, threads), thread_count_(threads), crew_(The_Crew()) {}

void Line_Renderer::run() {
    // The calling thread's counts so far; its own are kept per task while
    // it renders, and those of the commits are added at the end.
    Statistics own = Stats;
    Start_Crew(thread_count_ - 1);  // if not started before
    static thread_local Idler idler;
    caller_ = &idler;
    std::unique_lock<std::mutex> lock(crew_.mutex);
    crew_.render = this;
#ifdef TRACE_WORKER_COUNTS
    std::fprintf(stderr, "at the start: %d helpers, %zu idle, %.2f ms\n", crew_.helpers,
                 crew_.idle.size(), (Seconds() - Render_Start) * 1e3);
#endif
    // Every helper idle now has lines to trace.
    std::vector<Idler *> woken;
    for (Idler *helper; static_cast<int>(woken.size()) < thread_count_ - 1 &&
                        (helper = crew_.take()) != nullptr;)
        woken.push_back(helper);
    lock.unlock();
    for (Idler *helper : woken) Notify(helper);
    lock.lock();
    // Until the last line is committed and every helper has left.
    for (;;) {
        help(lock);
        if (done() && threads_in_ == 0) break;
        TIMED(wait, crew_.wait(caller_, lock));
    }
    crew_.render = nullptr;
#ifdef TRACE_WORKER_COUNTS
    Report_Times();
#endif
    lock.unlock();
    Stats = own;
    Add_Statistics(&Stats, &commit_stats_);
    Defer_Fatal_Errors = false;
}

void Line_Renderer::help(std::unique_lock<std::mutex> &lock) {
    // No more threads than the render was given (the crew may have more).
    if (threads_in_ == thread_count_) return;
    threads_in_++;
#ifdef TRACE_WORKER_COUNTS
    if (!Own_Times_Listed) {
        All_Times.push_back(&Own_Times);
        Own_Times_Listed = true;
    }
    if (Own_Times.start < 0) Own_Times.start = Seconds() - Render_Start;
#endif
    // This thread's own queues and primary ray; a fatal error comes back
    // as a Render_Failure kept with its pixel.
    TIMED(setup, pq_init(); Init_Primary_Ray());
    Defer_Fatal_Errors = true;

    const int lines = window_.last() - window_.first();
    Task task;
    for (;;) {
        if (window_.committed() == lines) break;
        Line_Window::Found found = window_.next_task(&task, true);
        if (found == Line_Window::NO_TASK) break;
        if (found == Line_Window::NEEDS_SLOT) {
            // Made without the mutex, then looked for again.
            lock.unlock();
            std::unique_ptr<Line_Slot> fresh;
            TIMED(slots, fresh = std::make_unique<Line_Slot>());
            TIMED(lock, lock.lock());
            window_.give_slot(std::move(fresh));
            continue;
        }
        // Each thread woken wakes the next while tasks remain: a chain,
        // not all of them for every task.
        Idler *woken = wake_for_work();
        lock.unlock();
        Notify(woken);
#ifdef TRACE_WORKER_COUNTS
        double busy_start = Seconds();
#endif
        switch (task.pass) {
        case TRACE_PASS:
            TIMED(pass[0], Trace_Segment(*task.line, task.segment));
            COUNT(Own_Times.count[0]);
            break;
        case AHEAD_PASS:
            TIMED(pass[1], Speculate_Segment(*task.line, task.segment, window_.above(*task.line),
                                             window_.below(*task.line)));
            COUNT(Own_Times.count[1]);
            break;
        case LATE_PASS:
            TIMED(pass[2], Finish_Segment(*task.line, task.segment, window_.above(*task.line)));
            COUNT(Own_Times.count[2]);
            break;
        }
#ifdef TRACE_WORKER_COUNTS
        Own_Times.busy.emplace_back(busy_start - Render_Start, Seconds() - Render_Start);
        Own_Times.what.emplace_back(task.pass, task.line->y);
#endif
        TIMED(lock, lock.lock());
        if (window_.task_done(task)) {
            // The last segment of a third pass cut into segments.
            lock.unlock();
            Join_Late_Segments(*task.line);
            TIMED(lock, lock.lock());
            task.line->state = READY;
        }
        if (!committing_ && window_.committed() < lines &&
            window_.reached(window_.first() + window_.committed(), READY)) {
            committing_ = true;
            commit_ready_lines(lock, wake_for_work());  // this thread is busy for a while
        }
    }
    threads_in_--;
    // The calling thread waits for the last line and the last helper.
    if (done() && threads_in_ == 0) Notify(crew_.take(caller_));
}

// With the mutex held: takes one idle thread, to be woken, if there is a
// task for it.
Idler *Line_Renderer::wake_for_work() {
    Task task;
    if (!crew_.idle.empty() && threads_in_ < thread_count_ &&
        window_.next_task(&task, false) != Line_Window::NO_TASK)
        return crew_.take();
    return nullptr;
}

// With the mutex held and committing_ set by this thread: it commits the
// lines that are ready, in order, until it comes to one that is not; the
// thread that finishes that one goes on. woken: an idle thread to wake.
void Line_Renderer::commit_ready_lines(std::unique_lock<std::mutex> &lock, Idler *woken) {
    const int lines = window_.last() - window_.first();
    // On this thread as on the calling thread of a render on one: a fatal
    // error of the file or of a supersample traced here ends the program
    // at once, and the counts go to the render's.
    Defer_Fatal_Errors = false;
    Stats = commit_stats_;
    while (window_.committed() < lines &&
           window_.reached(window_.first() + window_.committed(), READY)) {
        Line_Slot &line = window_.slot(window_.first() + window_.committed());
        lock.unlock();
        Notify(woken);
        woken = nullptr;
#ifdef TRACE_WORKER_COUNTS
        double busy_start = Seconds();
#endif
        TIMED(commit, Commit_Line(line, window_.above(line), window_.is_extra(line)));
        COUNT(Own_Times.commits);
#ifdef TRACE_WORKER_COUNTS
        Own_Times.busy.emplace_back(busy_start - Render_Start, Seconds() - Render_Start);
        Own_Times.what.emplace_back(3, line.y);
#endif
        lock.lock();
        window_.line_committed();
        // The slot given back may be the one an idle thread waits for.
        if (window_.committed() < lines) woken = wake_for_work();
    }
    if (window_.committed() == lines && window_.antialias())
        Settle_Supersamples(window_.slot(window_.last() - 1));
    commit_stats_ = Stats;
    Defer_Fatal_Errors = true;
    // From here on a line that gets ready is committed by whoever readies it.
    committing_ = false;
    if (woken != nullptr) {
        lock.unlock();
        Notify(woken);
        lock.lock();
    }
}

}  // namespace

void Trace_Lines_Threaded(int first, bool first_is_extra, int threads) {
    int lines = Last_Line - first;
    if (lines <= 0) return;
#ifdef TRACE_WORKER_COUNTS
    Render_Start = Seconds();
#endif
    Line_Renderer renderer(first, first_is_extra, threads < lines ? threads : lines);
    renderer.run();
}
