// The render on several threads. Workers trace whole lines ahead into a
// window of line slots: each slot keeps the line's clipped single-ray
// colours, the text its rays printed, its statistics and the fatal error
// that stopped it, if any. With anti-aliasing a second pass over each line,
// once the lines above and below are traced, supersamples the pixels that
// the anti-aliasing step is going to ask for, each with its own colour,
// text, statistics and failure.
//
// The calling thread is the one committer. It takes the lines in raster
// order and does everything whose order can be seen, exactly as the loop on
// one thread does: the key test before each pixel, the pixel's text, the
// anti-aliasing decisions (a supersample traced ahead is used with its text
// and counts; one that was not foreseen is traced here), the display, the
// progress lines, the statistics, and the output file one line late. A
// fatal error is carried out when the committer reaches its pixel, so the
// same lines are on the disk as after a render on one thread.
#include "render/render_threads.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/colour.h"
#include "core/fatal.h"
#include "core/progress_line.h"
#include "core/settings.h"
#include "core/statistics.h"
#include "core/text_output.h"
#include "geometry/intersection_queue.h"
#include "render/antialiasing.h"
#include "render/camera.h"
#include "render/picture_lines.h"

namespace {

constexpr int MAX_THREADS = 256;

// The pixels of the lines in flight at most, unless the picture is so wide
// that four lines per worker take more.
constexpr size_t WINDOW_PIXELS = size_t{1} << 21;

// ---------------------------------------------------------------- settings

int cores_available() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int>(count) : 1;
}

bool texture_random(const Texture *texture, int depth);

// A layer list, and the tile lists of its checker layers.
bool layers_random(const Texture *texture, int depth) {
    // Deeper than any scene nests tiles: assume the worst.
    if (depth > 32) return true;
    for (; texture != nullptr; texture = texture->Next_Texture)
        if (texture_random(texture, depth)) return true;
    return false;
}

bool texture_random(const Texture *texture, int depth) {
    if (texture->Randomness != 0.0) return true;
    if (texture->Colour_Pattern == CHECKER_TEXTURE_TEXTURE)
        return layers_random(texture->Colour1.Tiles, depth + 1) ||
               layers_random(texture->Colour2.Tiles, depth + 1);
    return false;
}

bool shapes_random(const Scene_Item *shape) {
    for (; shape != nullptr; shape = shape->Next_Object) {
        switch (shape->Type) {
        case CSG_UNION_TYPE:
        case CSG_INTERSECTION_TYPE:
            if (shapes_random(static_cast<const CSG_Shape *>(shape)->Shapes)) return true;
            break;
        case SPHERE_TYPE:
        case TRIANGLE_TYPE:
        case SMOOTH_TRIANGLE_TYPE:
        case PLANE_TYPE:
        case QUADRIC_TYPE:
        case QUARTIC_TYPE:
            if (layers_random(static_cast<const Shape *>(shape)->Shape_Texture, 0)) return true;
            break;
        default:
            break;
        }
    }
    return false;
}

bool objects_random(const Scene_Item *item) {
    for (; item != nullptr; item = item->Next_Object) {
        const Object_Base *base = static_cast<const Object_Base *>(item);
        if (shapes_random(base->Bounding_Shapes)) return true;
        if (item->Type == COMPOSITE_TYPE) {
            if (objects_random(static_cast<const Composite_Object *>(item)->Objects)) return true;
        } else if (item->Type == OBJECT_TYPE) {
            const Object *object = static_cast<const Object *>(item);
            if (layers_random(object->Object_Texture, 0) || shapes_random(object->Shape))
                return true;
        }
    }
    return false;
}

// Built with -DTRACE_WORKER_COUNTS, the render reports on the standard
// error stream how many supersamples were traced ahead, how many of those
// the committer used, and how many it had to trace itself.
#ifdef TRACE_WORKER_COUNTS
std::atomic<long> Count_Ahead{0};
long Count_Used = 0, Count_Unforeseen = 0;
#define COUNT(counter) (counter++)

// Seconds each thread spent in each pass, waiting for work and waiting
// for the lock.
double Seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
struct Thread_Times {
    double pass[3] = {0, 0, 0}, wait = 0, lock = 0, unforeseen = 0, commit = 0;
    long count[3] = {0, 0, 0};
    std::vector<std::pair<double, double>> busy;  // from the render's start
};
std::mutex Times_Mutex;
std::vector<Thread_Times> All_Times;
double Render_Start;
double Committer_Unforeseen_Seconds = 0;
#define TIMED(field, ...)                      \
    do {                                       \
        double timed_start_ = Seconds();       \
        __VA_ARGS__;                           \
        field += Seconds() - timed_start_;     \
    } while (0)
#else
#define COUNT(counter) ((void)0)
#define TIMED(field, ...) __VA_ARGS__
#endif

// ---------------------------------------------------------------- the line slots

// A pixel supersampled ahead of the committer. Its statistics are kept
// apart: the committer reads them only for the few records never used.
struct Supersample_Record {
    Colour colour;
    size_t text_begin, text_end;  // its text in the line's supersample_text
    int failure;                  // index in supersample_failures, or -1
    bool used;                    // taken by the committer
};

// A line goes through three passes: its single rays; the supersamples
// foreseen from the single-ray colours around it; then those foreseen from
// the supersampled colours of the line above.
enum Line_State { EMPTY, TRACING, TRACED, SPECULATING, SPECULATED, FINISHING, READY };

struct Line_Slot {
    int y = 0;
    Line_State state = EMPTY;
    std::vector<Colour> colours;   // clipped single-ray colours
    std::vector<size_t> text_end;  // where each pixel's text ends in text
    std::string text;
    Statistics stats{};  // of all the line's single rays
    int failed_at = 0;   // the pixel whose trace failed; the width when none did
    Render_Failure failure;
    // Per pixel: index in supersamples (second pass) or in late (third
    // pass), or -1. The second pass's are read by the line below's third.
    std::vector<int> supersampled;
    std::vector<Supersample_Record> supersamples;
    std::vector<int> late_supersampled;
    std::vector<Supersample_Record> late;
    std::string supersample_text;
    std::vector<Render_Failure> supersample_failures;
    // The statistics of each record of the two passes, and of all of them.
    std::vector<Statistics> supersample_stats, late_stats;
    Statistics supersamples_total{}, late_total{};
};

class Line_Renderer {
public:
    Line_Renderer(int first, bool first_is_extra, int workers);
    bool run();

private:
    Line_Slot &slot(int y) { return slots_[static_cast<size_t>(y - first_) % slots_.size()]; }
    void worker();
    Line_Slot *next_task(Line_State *pass, bool take);
    Line_Slot *next_pass(Line_State *pass);
    void trace_line(Line_Slot &line);
    void speculate_line(Line_Slot &line);
    void supersample_ahead(Line_Slot &line, int x, bool late);
    void finish_line(Line_Slot &line);
    void commit_line(Line_Slot &line);
    static void settle_supersamples(Line_Slot &line);
    static void committed_supersample(void *context, Colour *result, int x, int y);

    const int first_, last_, width_, height_;
    const bool antialias_;
    const bool first_is_extra_;  // the line traced above the first one
    const int workers_;
    std::vector<Line_Slot> slots_;

    std::mutex mutex_;
    std::condition_variable work_changed_;  // workers wait here
    std::condition_variable line_ready_;    // the committer waits here
    int next_line_;     // the next line to trace
    int committed_ = 0;  // lines the committer has finished
    int idle_ = 0;       // workers waiting for a task
    int awaited_;        // the line the committer waits for, or last_
    bool stopping_ = false;
};

Line_Renderer::Line_Renderer(int first, bool first_is_extra, int workers)
    : first_(first),
      last_(Last_Line),
      width_(Frame.Screen_Width),
      height_(Frame.Screen_Height),
      antialias_((Options & OPTION_ANTIALIAS) != 0),
      first_is_extra_(first_is_extra),
      workers_(workers),
      next_line_(first),
      awaited_(Last_Line) {
    // Lines in flight: enough for the other workers to go on for a while
    // when one of them is held up (by a slow line, or by the system giving
    // its processor to someone else) and the committer waits for its line.
    // The memory grows with the width, not the height.
    size_t lines = 16 * static_cast<size_t>(workers + 1);
    size_t budget = WINDOW_PIXELS / static_cast<size_t>(width_);
    size_t least = 4 * static_cast<size_t>(workers + 1);
    size_t picture = static_cast<size_t>(last_ - first_) + 2;  // never more than it has
    // The slots get their memory from the first worker that uses them, so
    // that the start does not grow with the number of threads.
    slots_.resize(std::min(picture, std::max(least, std::min(lines, budget))));
}

bool Line_Renderer::run() {
#ifdef TRACE_WORKER_COUNTS
    std::fprintf(stderr, "slots %zu set up in %.1f ms\n", slots_.size(),
                 (Seconds() - Render_Start) * 1e3);
#endif
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(workers_));
    try {
        for (int i = 0; i < workers_; i++) threads.emplace_back(&Line_Renderer::worker, this);
    } catch (const std::system_error &) {
        // The system gives no more threads: render with those it gave.
        if (threads.empty()) return false;
    }

#ifdef TRACE_WORKER_COUNTS
    Thread_Times times;
#endif
    for (int y = first_; y < last_; y++) {
        Line_Slot &line = slot(y);
        {
            std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
            TIMED(times.lock, lock.lock());
            if (!(line.y == y && line.state == READY)) {
                awaited_ = y;
                TIMED(times.wait, line_ready_.wait(
                                      lock, [&] { return line.y == y && line.state == READY; }));
                awaited_ = last_;
            }
        }
        TIMED(times.commit, commit_line(line));
        bool wake;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            committed_++;
            // The slot given back may be the one a waiting worker needs.
            Line_State pass;
            wake = idle_ > 0 && next_task(&pass, false) != nullptr;
        }
        if (wake) work_changed_.notify_one();
    }
    if (antialias_) settle_supersamples(slot(last_ - 1));

    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_changed_.notify_all();
    for (std::thread &thread : threads) thread.join();
#ifdef TRACE_WORKER_COUNTS
    times.unforeseen = Committer_Unforeseen_Seconds;
    std::fprintf(stderr, "render %.1f ms; committer: lock %.1f wait %.1f commit %.1f (unforeseen %.1f) ms\n",
                 (Seconds() - Render_Start) * 1e3, times.lock * 1e3, times.wait * 1e3,
                 times.commit * 1e3, times.unforeseen * 1e3);
    for (const Thread_Times &t : All_Times)
        std::fprintf(stderr,
                     "worker: trace %.1f (%ld) ahead %.1f (%ld) late %.1f (%ld) wait %.1f lock %.1f ms\n",
                     t.pass[0] * 1e3, t.count[0], t.pass[1] * 1e3, t.count[1], t.pass[2] * 1e3,
                     t.count[2], t.wait * 1e3, t.lock * 1e3);
    // Busy workers in each 5 ms of the render.
    double end = Seconds() - Render_Start;
    std::fprintf(stderr, "busy workers per 5 ms:");
    for (double b = 0; b < end; b += 0.005) {
        double sum = 0;
        for (const Thread_Times &t : All_Times)
            for (const auto &[from, to] : t.busy)
                sum += std::max(0.0, std::min(to, b + 0.005) - std::max(from, b));
        std::fprintf(stderr, " %.1f", sum / 0.005);
    }
    std::fprintf(stderr, "\n");
#endif
    return true;
}

// ---------------------------------------------------------------- workers

void Line_Renderer::worker() {
    // This thread's own queues and primary ray; a fatal error comes back
    // as a Render_Failure kept with its pixel.
    pq_init();
    Init_Primary_Ray();
    Defer_Fatal_Errors = true;
#ifdef TRACE_WORKER_COUNTS
    Thread_Times times;
    struct Report {
        Thread_Times &times;
        ~Report() {
            std::lock_guard<std::mutex> lock(Times_Mutex);
            All_Times.push_back(times);
        }
    } report{times};
#endif

    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    TIMED(times.lock, lock.lock());
    for (;;) {
        if (stopping_) return;
        Line_State pass;
        Line_Slot *line = next_task(&pass, true);
        if (line == nullptr) {
            idle_++;
            TIMED(times.wait, work_changed_.wait(lock));
            idle_--;
            continue;
        }
        // Each worker woken wakes the next while tasks remain: a chain,
        // not all of them for every task.
        Line_State other;
        bool wake = idle_ > 0 && next_task(&other, false) != nullptr;
        lock.unlock();
        if (wake) work_changed_.notify_one();
#ifdef TRACE_WORKER_COUNTS
        double busy_start = Seconds();
#endif
        switch (pass) {
        case TRACING: TIMED(times.pass[0], trace_line(*line)); COUNT(times.count[0]); break;
        case SPECULATING: TIMED(times.pass[1], speculate_line(*line)); COUNT(times.count[1]); break;
        default: TIMED(times.pass[2], finish_line(*line)); COUNT(times.count[2]); break;
        }
#ifdef TRACE_WORKER_COUNTS
        times.busy.emplace_back(busy_start - Render_Start, Seconds() - Render_Start);
#endif
        TIMED(times.lock, lock.lock());
        line->state = !antialias_ || pass == FINISHING ? READY
                      : pass == TRACING                ? TRACED
                                                       : SPECULATED;
        if (line->state == READY && line->y == awaited_) line_ready_.notify_one();
        // This worker takes the next task itself; others are woken by it.
    }
}

// The next task, with the mutex held: the lowest line whose next pass can
// run (the second once the lines above and below are traced, the third
// once the line above has had its second), else a new line to trace when a
// slot is free. With take, the task is marked as begun.
Line_Slot *Line_Renderer::next_task(Line_State *pass, bool take) {
    Line_Slot *line = antialias_ ? next_pass(pass) : nullptr;
    if (line == nullptr) {
        // A slot is free once the line it held last is behind the
        // committer and no longer the line above the one it works on.
        if (next_line_ >= last_ ||
            next_line_ >= first_ + committed_ + static_cast<int>(slots_.size()) - 1)
            return nullptr;
        *pass = TRACING;
        line = &slot(next_line_);
        if (take) line->y = next_line_++;
    }
    if (take) line->state = *pass;
    return line;
}

Line_Slot *Line_Renderer::next_pass(Line_State *pass) {
    auto reached = [&](int y, Line_State state) {
        const Line_Slot &line = slot(y);
        return line.y == y && line.state >= state;
    };
    for (int y = first_ + committed_; y < next_line_; y++) {
        Line_Slot &line = slot(y);
        if (line.y != y) continue;
        if (line.state == TRACED) {
            if (y > first_ && !reached(y - 1, TRACED)) continue;
            if (y + 1 < last_ && (y + 1 >= next_line_ || !reached(y + 1, TRACED))) continue;
            *pass = SPECULATING;
            return &line;
        }
        if (line.state == SPECULATED) {
            if (y > first_ && !reached(y - 1, SPECULATED)) continue;
            *pass = FINISHING;
            return &line;
        }
    }
    return nullptr;
}

void Line_Renderer::trace_line(Line_Slot &line) {
    size_t width = static_cast<size_t>(width_);
    if (line.colours.size() != width) {
        line.colours.resize(width);
        line.text_end.resize(width);
        if (antialias_) {
            line.supersampled.resize(width);
            line.late_supersampled.resize(width);
        }
    }
    line.text.clear();
    line.failed_at = width_;
    Stats = Statistics{};
    Captured_Output = &line.text;
    for (int x = 0; x < width_; x++) {
        try {
            Trace_Pixel(x, line.y, &line.colours[static_cast<size_t>(x)]);
        } catch (Render_Failure &failure) {
            // The committer stops the program at this pixel: the rest of
            // the line is never used.
            line.failure = std::move(failure);
            line.failed_at = x;
            line.text_end[static_cast<size_t>(x)] = line.text.size();
            pq_init();  // the queues the failed ray held
            break;
        }
        line.text_end[static_cast<size_t>(x)] = line.text.size();
    }
    line.stats = Stats;
    Captured_Output = nullptr;
}

void Line_Renderer::supersample_ahead(Line_Slot &line, int x, bool late) {
    Supersample_Record record;
    record.text_begin = line.supersample_text.size();
    record.failure = -1;
    Stats = Statistics{};
    Captured_Output = &line.supersample_text;
    try {
        Supersample(&record.colour, x, line.y, width_, height_);
    } catch (Render_Failure &failure) {
        record.colour = Colour{0.0, 0.0, 0.0, 0.0};
        record.failure = static_cast<int>(line.supersample_failures.size());
        line.supersample_failures.push_back(std::move(failure));
        pq_init();
    }
    Captured_Output = nullptr;
    record.text_end = line.supersample_text.size();
    record.used = false;
    std::vector<Supersample_Record> &records = late ? line.late : line.supersamples;
    (late ? line.late_supersampled : line.supersampled)[static_cast<size_t>(x)] =
        static_cast<int>(records.size());
    records.push_back(record);
    (late ? line.late_stats : line.supersample_stats).push_back(Stats);
    Add_Statistics(late ? &line.late_total : &line.supersamples_total, &Stats);
    COUNT(Count_Ahead);
}

// Supersamples the pixels of a line that the anti-aliasing step can ask
// for: those whose single-ray colour differs by at least the threshold from
// a neighbour's, and, along the line, those that differ so from the left
// neighbour's supersampled colour.
void Line_Renderer::speculate_line(Line_Slot &line) {
    const int y = line.y;
    std::fill(line.supersampled.begin(), line.supersampled.end(), -1);
    line.supersamples.clear();
    line.supersample_stats.clear();
    line.supersamples_total = Statistics{};
    line.supersample_text.clear();
    line.supersample_failures.clear();

    // Only the pixels the committer reaches can be compared.
    const Line_Slot *above = y > first_ ? &slot(y - 1) : nullptr;  // none above the extra line
    const Line_Slot *below = y + 1 < last_ ? &slot(y + 1) : nullptr;
    const int end = line.failed_at;
    const int above_end = above != nullptr ? above->failed_at : 0;
    const int below_end = below != nullptr ? below->failed_at : 0;
    const double threshold = Frame.Threshold;
    const Colour *c = line.colours.data();

    for (int x = 0; x < end; x++) {
        bool wanted = false;
        if (x > 0) {
            // The step of this pixel against its left neighbour, by either
            // of the colours that neighbour can have by then.
            if (Colour_Distance(&c[x - 1], &c[x]) >= threshold) {
                wanted = true;
            } else {
                int i = line.supersampled[static_cast<size_t>(x - 1)];
                if (i >= 0) {
                    const Supersample_Record &left = line.supersamples[static_cast<size_t>(i)];
                    wanted = left.failure < 0 && Colour_Distance(&left.colour, &c[x]) >= threshold;
                }
            }
        }
        // The step of the right neighbour against this pixel.
        if (!wanted && x + 1 < end && Colour_Distance(&c[x], &c[x + 1]) >= threshold) wanted = true;
        // This pixel's step against the pixel above.
        if (!wanted && x < above_end &&
            Colour_Distance(&above->colours[static_cast<size_t>(x)], &c[x]) >= threshold)
            wanted = true;
        // The step of the pixel below against this one.
        if (!wanted && x < below_end &&
            Colour_Distance(&c[x], &below->colours[static_cast<size_t>(x)]) >= threshold)
            wanted = true;
        if (wanted) supersample_ahead(line, x, false);
    }
}

// Supersamples the pixels whose colour differs by at least the threshold
// from the supersampled colour of the pixel above, and, along the line,
// from one supersampled here on its left. What is not foreseen even so
// (a chain down several lines) the committer traces itself.
void Line_Renderer::finish_line(Line_Slot &line) {
    const int y = line.y;
    std::fill(line.late_supersampled.begin(), line.late_supersampled.end(), -1);
    line.late.clear();
    line.late_stats.clear();
    line.late_total = Statistics{};
    const Line_Slot *above = y > first_ ? &slot(y - 1) : nullptr;
    if (above == nullptr) return;

    const int end = line.failed_at;
    const int above_end = above->failed_at;
    const double threshold = Frame.Threshold;
    const Colour *c = line.colours.data();
    for (int x = 0; x < end; x++) {
        if (line.supersampled[static_cast<size_t>(x)] >= 0) continue;
        bool wanted = false;
        if (x < above_end) {
            int i = above->supersampled[static_cast<size_t>(x)];
            if (i >= 0) {
                const Supersample_Record &up = above->supersamples[static_cast<size_t>(i)];
                wanted = up.failure < 0 && Colour_Distance(&up.colour, &c[x]) >= threshold;
            }
        }
        if (!wanted && x > 0) {
            int i = line.late_supersampled[static_cast<size_t>(x - 1)];
            if (i >= 0) {
                const Supersample_Record &left = line.late[static_cast<size_t>(i)];
                wanted = left.failure < 0 && Colour_Distance(&left.colour, &c[x]) >= threshold;
            }
        }
        if (wanted) supersample_ahead(line, x, true);
    }
}

// ---------------------------------------------------------------- the committer

struct Commit_Context {
    Line_Slot *line;
    Line_Slot *above;
};

void print_text(const std::string &text, size_t begin, size_t end) {
    if (end <= begin) return;
    Progress_Clear();
    std::fwrite(text.data() + begin, 1, end - begin, stdout);
}

void Line_Renderer::committed_supersample(void *context, Colour *result, int x, int y) {
    Commit_Context *c = static_cast<Commit_Context *>(context);
    Line_Slot *line = y == c->line->y ? c->line : c->above;
    if (line != nullptr && line->y == y) {
        int i = line->supersampled[static_cast<size_t>(x)];
        Supersample_Record *found = nullptr;
        if (i >= 0) {
            found = &line->supersamples[static_cast<size_t>(i)];
        } else {
            i = line->late_supersampled[static_cast<size_t>(x)];
            if (i >= 0) found = &line->late[static_cast<size_t>(i)];
        }
        if (found != nullptr) {
            Supersample_Record &record = *found;
            print_text(line->supersample_text, record.text_begin, record.text_end);
            if (record.failure >= 0)
                Fail(line->supersample_failures[static_cast<size_t>(record.failure)]);
            record.used = true;  // its statistics are counted when the line is settled
            COUNT(Count_Used);
            *result = record.colour;
            return;
        }
    }
    // Not foreseen: traced here, in its place.
    COUNT(Count_Unforeseen);
    TIMED(Committer_Unforeseen_Seconds,
          Supersample(result, x, y, Frame.Screen_Width, Frame.Screen_Height));
}

void Line_Renderer::commit_line(Line_Slot &line) {
    const int y = line.y;
    const bool extra_line = first_is_extra_ && y == first_;
    Commit_Context context{&line, y > first_ ? &slot(y - 1) : nullptr};

    check_stats(y);
    size_t text_begin = 0;
    for (int x = 0; x < width_; x++) {
        Poll_Early_Exit();
        size_t text_end = line.text_end[static_cast<size_t>(x)];
        print_text(line.text, text_begin, text_end);
        text_begin = text_end;
        if (x == line.failed_at) Fail(line.failure);

        Colour colour = line.colours[static_cast<size_t>(x)];
        Current_Line[x] = colour;
        if (antialias_) {
            int count = Antialias_Pixel_From(Current_Line, Previous_Line,
                                             Current_Line_Antialiased_Flags,
                                             Previous_Line_Antialiased_Flags, x, y, extra_line,
                                             &colour, committed_supersample, &context);
            SuperSampleCount = static_cast<int16_t>(SuperSampleCount + count);
        }
        if (!extra_line) Show_Pixel(x, y, &colour);
    }
    Add_Statistics(&Stats, &line.stats);
    // The line above is asked for no more supersamples.
    if (antialias_ && context.above != nullptr) settle_supersamples(*context.above);
    Output_Line(y, &Previous_Line, &Current_Line, &Previous_Line_Antialiased_Flags,
                &Current_Line_Antialiased_Flags);
    Progress_Line_Done();
}

// Counts the statistics of the supersamples of a line that the committer
// used: those of all of them, less the few it never asked for.
void Line_Renderer::settle_supersamples(Line_Slot &line) {
    Add_Statistics(&Stats, &line.supersamples_total);
    Add_Statistics(&Stats, &line.late_total);
    auto take_back = [](const std::vector<Supersample_Record> &records,
                        const std::vector<Statistics> &stats) {
        for (size_t i = 0; i < records.size(); i++)
            if (!records[i].used) Subtract_Statistics(&Stats, &stats[i]);
    };
    take_back(line.supersamples, line.supersample_stats);
    take_back(line.late, line.late_stats);
}

}  // namespace

int Render_Thread_Count() {
    const char *setting = std::getenv("ORVO_THREADS");
    if (setting != nullptr && *setting != '\0') {
        char *end = nullptr;
        long count = std::strtol(setting, &end, 10);
        while (end != nullptr && (*end == ' ' || *end == '\t')) end++;
        if (end != nullptr && *end == '\0' && count >= 1)
            return count > MAX_THREADS ? MAX_THREADS : static_cast<int>(count);
    }
    int cores = cores_available();
    return cores > MAX_THREADS ? MAX_THREADS : cores;
}

bool Render_Order_Matters() {
    if (Options & OPTION_DEBUG) return true;
    return objects_random(Frame.Objects);
}

bool Trace_Lines_Threaded(int first, bool first_is_extra, int threads) {
    int lines = Last_Line - first;
    if (lines <= 0) return true;
#ifdef TRACE_WORKER_COUNTS
    Render_Start = Seconds();
#endif
    Line_Renderer renderer(first, first_is_extra, threads < lines ? threads : lines);
    if (!renderer.run()) return false;
#ifdef TRACE_WORKER_COUNTS
    std::fprintf(stderr, "supersamples ahead %ld used %ld unforeseen %ld\n", Count_Ahead.load(),
                 Count_Used, Count_Unforeseen);
#endif
    return true;
}

bool Run_Render_Jobs(int count, int threads, const std::function<void(int)> &job) {
    if (count <= 0) return true;
    if (threads > count) threads = count;
    std::atomic<int> next{0};
    auto work = [&] {
        pq_init();
        Init_Primary_Ray();
        Defer_Fatal_Errors = true;
        for (int i; (i = next.fetch_add(1)) < count;) job(i);
    };
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(threads));
    try {
        for (int i = 0; i < threads; i++) pool.emplace_back(work);
    } catch (const std::system_error &) {
        // The system gives no more threads: the jobs run on those it gave.
        if (pool.empty()) return false;
    }
    for (std::thread &thread : pool) thread.join();
    return true;
}
