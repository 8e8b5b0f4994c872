// The render on several threads. Threads trace lines ahead into a window
// of line slots: each slot keeps the line's clipped single-ray colours, the
// text its rays printed, its statistics and the fatal error that stopped
// it, if any. With anti-aliasing a second pass over each line, once the
// lines above and below are traced, supersamples the pixels that the
// anti-aliasing step is going to ask for, each with its own colour, text,
// statistics and failure; a third pass those foreseen from the
// supersampled colours of the line above. A line is one task of each pass,
// except the last lines, which go in segments so that all threads share
// the end of the picture; a segment that runs long is split between two
// threads.
//
// The lines are committed one at a time, in raster order, by whichever
// thread finishes the next line's last pass (the calling thread is one of
// the threads): everything whose order can be seen is done there, exactly
// as the loop on one thread does it: the key test before each pixel, the
// pixel's text, the anti-aliasing decisions (a supersample traced ahead is
// used with its text and counts; one that was not foreseen is traced in
// its place), the display, the progress lines, the statistics, and the
// output file one line late. A fatal error is carried out when the commit
// reaches its pixel, so the same lines are on the disk as after a render
// on one thread.
//
// The helper threads are kept, idle, from the first render that needs them
// to the end of the program.
#include "render/render_threads.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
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
#include "render/stop_signals.h"

namespace {

constexpr int MAX_THREADS = 256;

// The pixels of the lines in flight at most, unless the picture is so wide
// that four lines per thread take more.
constexpr size_t WINDOW_PIXELS = size_t{1} << 21;
constexpr int HEAP_STEP = 16 << 20;  // bytes
#ifndef RESERVE_PER
#define RESERVE_PER 8
#endif
#ifndef STARTS_PER_THREAD
#define STARTS_PER_THREAD 3
#endif
#ifndef WINDOW_LINES_PER_THREAD
#define WINDOW_LINES_PER_THREAD 16
#endif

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
// error stream each thread's time in each pass, committing and waiting,
// the threads busy in each 5 ms, and how many supersamples were traced
// ahead, how many of those were used and how many were traced unforeseen.
#ifdef TRACE_WORKER_COUNTS
std::atomic<long> Count_Ahead{0};
long Count_Used = 0, Count_Unforeseen = 0, Count_Splits[3] = {0, 0, 0};
#define COUNT(counter) (counter++)

double Seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
struct Thread_Times {
    double start = -1;  // from the render's start; -1 before it helps
    double pass[3] = {0, 0, 0}, commit = 0, unforeseen = 0, wait = 0, lock = 0;
    double slots = 0, setup = 0;  // making line slots; a thread's queues and primary ray
    long count[3] = {0, 0, 0}, commits = 0;
    std::vector<std::pair<double, double>> busy;  // from the render's start
    std::vector<std::pair<int, int>> what;        // of each: the pass (3: commit) and line
};
// Each thread's times, listed the first time it renders (under the crew's
// mutex) and cleared after each render's report.
std::vector<Thread_Times *> All_Times;
thread_local Thread_Times Own_Times;
thread_local bool Own_Times_Listed = false;
double Render_Start;
double Commit_Parts[3];  // the pixels, the settling of the line above, the output
#define TIMED(field, ...)                          \
    do {                                           \
        double timed_start_ = Seconds();           \
        __VA_ARGS__;                               \
        Own_Times.field += Seconds() - timed_start_; \
    } while (0)

void Report_Times() {
    double done = Seconds() - Render_Start;
    double end = 0;  // the last commit's end
    for (const Thread_Times *t : All_Times)
        if (!t->busy.empty()) end = std::max(end, t->busy.back().second);
    std::fprintf(stderr, "render %.1f ms, over for the calling thread %.2f ms later\n", end * 1e3,
                 (done - end) * 1e3);
    for (const Thread_Times *t : All_Times)
        std::fprintf(stderr,
                     "thread: started %.2f trace %.1f (%ld) ahead %.1f (%ld) late %.1f (%ld) "
                     "commit %.1f (%ld, unforeseen %.1f) wait %.1f lock %.1f slots %.2f "
                     "setup %.2f ms\n",
                     t->start * 1e3, t->pass[0] * 1e3, t->count[0], t->pass[1] * 1e3,
                     t->count[1], t->pass[2] * 1e3, t->count[2], t->commit * 1e3, t->commits,
                     t->unforeseen * 1e3, t->wait * 1e3, t->lock * 1e3, t->slots * 1e3,
                     t->setup * 1e3);
    // Where the threads' time went, as a share of threads x render time.
    double busy = 0, before = 0, after = 0;
    for (const Thread_Times *t : All_Times) {
        for (const auto &[from, to] : t->busy) busy += to - from;
        before += t->busy.empty() ? end : t->busy.front().first;
        after += t->busy.empty() ? 0 : end - t->busy.back().second;
    }
    double all = end * static_cast<double>(All_Times.size());
    std::fprintf(stderr, "busy %.1f%%, before the first task %.1f%%, after the last %.1f%%\n",
                 100 * busy / all, 100 * before / all, 100 * after / all);
    std::fprintf(stderr, "busy threads per 5 ms:");
    for (double b = 0; b < end; b += 0.005) {
        double sum = 0;
        for (const Thread_Times *t : All_Times)
            for (const auto &[from, to] : t->busy)
                sum += std::max(0.0, std::min(to, b + 0.005) - std::max(from, b));
        std::fprintf(stderr, " %.1f", sum / 0.005);
    }
    std::fprintf(stderr, "\nbusy threads per ms, last 12 ms:");
    for (double b = std::max(0.0, end - 0.012); b < end; b += 0.001) {
        double sum = 0;
        for (const Thread_Times *t : All_Times)
            for (const auto &[from, to] : t->busy)
                sum += std::max(0.0, std::min(to, b + 0.001) - std::max(from, b));
        std::fprintf(stderr, " %.1f", sum / 0.001);
    }
    std::fprintf(stderr, "\nbusy threads per ms, first 8 ms:");
    for (double b = 0; b < 0.008; b += 0.001) {
        double sum = 0;
        int tasks[4] = {0, 0, 0, 0};
        for (const Thread_Times *t : All_Times)
            for (size_t i = 0; i < t->busy.size(); i++) {
                const auto &[from, to] = t->busy[i];
                sum += std::max(0.0, std::min(to, b + 0.001) - std::max(from, b));
                if (to >= b && to < b + 0.001) tasks[t->what[i].first]++;
            }
        std::fprintf(stderr, " %.1f (%d %d %d %d)", sum / 0.001, tasks[0], tasks[1], tasks[2],
                     tasks[3]);
    }
    // The longest tasks of each pass (3: commits).
    for (int kind = 0; kind < 4; kind++) {
        std::vector<double> durations;
        for (const Thread_Times *t : All_Times)
            for (size_t i = 0; i < t->busy.size(); i++)
                if (t->what[i].first == kind)
                    durations.push_back(t->busy[i].second - t->busy[i].first);
        std::sort(durations.rbegin(), durations.rend());
        std::fprintf(stderr, "\npass %d: %zu tasks, longest (ms):", kind, durations.size());
        for (size_t i = 0; i < durations.size() && i < 8; i++)
            std::fprintf(stderr, " %.2f", durations[i] * 1e3);
    }
    // The tasks that ended in the last 6 ms.
    std::fprintf(stderr, "\nlast tasks (pass line: start-end ms):");
    for (const Thread_Times *t : All_Times)
        for (size_t i = 0; i < t->busy.size(); i++)
            if (t->busy[i].second > end - 0.006)
                std::fprintf(stderr, " %d %d: %.2f-%.2f;", t->what[i].first, t->what[i].second,
                             t->busy[i].first * 1e3, t->busy[i].second * 1e3);
    std::fprintf(stderr, "\ncommits: pixels %.1f, settling %.1f, output %.1f ms",
                 Commit_Parts[0] * 1e3, Commit_Parts[1] * 1e3, Commit_Parts[2] * 1e3);
    Commit_Parts[0] = Commit_Parts[1] = Commit_Parts[2] = 0;
    std::fprintf(stderr, "\nsupersamples ahead %ld used %ld unforeseen %ld\n", Count_Ahead.load(),
                 Count_Used, Count_Unforeseen);
    std::fprintf(stderr, "segments split: %ld %ld %ld (of each pass)\n", Count_Splits[0],
                 Count_Splits[1], Count_Splits[2]);
    for (Thread_Times *t : All_Times) *t = Thread_Times{};
    Count_Ahead = 0;
    Count_Used = Count_Unforeseen = 0;
    Count_Splits[0] = Count_Splits[1] = Count_Splits[2] = 0;
}
#else
#define COUNT(counter) ((void)0)
#define TIMED(field, ...) __VA_ARGS__
#endif

// ---------------------------------------------------------------- the line slots

// Near the end of the picture the passes of a line are cut into segments,
// each a task of its own, so that the threads share the end too: the
// single rays of the last lines, and the supersamples of every line whose
// passes come once all lines are started. Earlier a pass of a line is one
// task, which keeps the threads from waiting for the mutex. A segment that
// runs long is split: a thread with nothing else to do (or one that finds
// it holding up the next lines to commit) takes the far half of what is
// left of it. One line's supersamples took up to 9 ms on 15 threads, a
// fifth of the render, and the lines after it waited to be committed.
constexpr int MAX_SEGMENTS = 16;
constexpr int CUT_SEGMENTS = 8;  // that a pass is cut into from the start, at most
constexpr int SEGMENT_PIXELS = 16;  // at least
constexpr int SEGMENTED_LINES_PER_THREAD = 2;  // at the end of the picture
constexpr int SPLIT_LEAD = 2;  // the lines from the commit front on whose segments are split first
constexpr int SPLIT_LINES_PER_THREAD = 2;  // and those looked at for a segment to split at the end
constexpr int SPLIT_BEHIND_PER_THREAD = 2;  // lines started past the front before it is split

// A supersample's index in its line's per-pixel arrays: the set (the
// segment that traced it) above RECORD_BITS, the record below.
constexpr int RECORD_BITS = 16;  // above the widest picture
constexpr int RECORD_MASK = (1 << RECORD_BITS) - 1;

// A pixel supersampled ahead of the committer. Its statistics are kept
// apart, packed: the committer reads them only for the few records never
// used.
struct Supersample_Record {
    Colour colour;
    size_t text_begin, text_end;       // its text in its set's text
    uint32_t stats_begin, stats_end;   // its statistics in its set's packed ones
    int failure;                       // index in its set's failures, or -1
    bool used;                         // taken by the committer
};

constexpr size_t COUNTERS = sizeof(Statistics) / sizeof(int64_t);
static_assert(sizeof(Statistics) == COUNTERS * sizeof(int64_t));

// Appends the counters of stats that are not zero, each as its index and
// its value seven bits a byte: some 20 bytes for a supersample instead of
// 184, which on 15 threads kept the sets from touching some 15 MB of new
// memory (a page fault every 4 KB).
void pack_statistics(const Statistics &stats, std::vector<unsigned char> *bytes) {
    int64_t counters[COUNTERS];
    std::memcpy(counters, &stats, sizeof stats);
    for (size_t i = 0; i < COUNTERS; i++) {
        uint64_t value = static_cast<uint64_t>(counters[i]);
        if (value == 0) continue;
        bytes->push_back(static_cast<unsigned char>(i));
        for (; value >= 0x80; value >>= 7)
            bytes->push_back(static_cast<unsigned char>(value | 0x80));
        bytes->push_back(static_cast<unsigned char>(value));
    }
}

// Takes the counters packed in bytes from *total.
void subtract_packed(Statistics *total, const unsigned char *bytes, const unsigned char *end) {
    int64_t counters[COUNTERS];
    std::memcpy(counters, total, sizeof *total);
    while (bytes < end) {
        size_t i = *bytes++;
        uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            unsigned char byte = *bytes++;
            value |= static_cast<uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) break;
        }
        counters[i] = static_cast<int64_t>(static_cast<uint64_t>(counters[i]) - value);
    }
    std::memcpy(total, counters, sizeof *total);
}

// The supersamples one task traced, with their text, statistics and
// failures.
struct Supersample_Set {
    std::vector<Supersample_Record> records;
    std::vector<unsigned char> stats;  // of each record, packed
    Statistics total{};                // of them all
    std::string text;
    std::vector<Render_Failure> failures;

    // Empties the set for a pass over the given number of pixels, with
    // room for a record per RESERVE_PER pixels to begin with.
    void clear(int pixels) {
        size_t room = static_cast<size_t>(pixels / RESERVE_PER + 1);
        if (records.capacity() < room) {
            records.reserve(room);
            stats.reserve(32 * room);
        }
        records.clear();
        stats.clear();
        total = Statistics{};
        text.clear();
        failures.clear();
    }
};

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

uint64_t pack_range(int next, int end) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(next)) << 32) | static_cast<uint32_t>(end);
}
int range_next(uint64_t range) { return static_cast<int>(range >> 32); }
int range_end(uint64_t range) { return static_cast<int>(static_cast<uint32_t>(range)); }

// The next pixel of the segment into *x; false when none is left.
bool take_pixel(Segment_Range &part, int *x) {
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
void close_range(Segment_Range &part) {
    uint64_t range = part.range.load(std::memory_order_acquire);
    while (!part.range.compare_exchange_weak(
        range, pack_range(range_next(range), range_next(range)), std::memory_order_acq_rel)) {
    }
}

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

struct Task {
    Line_Slot *line;
    Pass pass;
    int segment;
};

// ---------------------------------------------------------------- the crew

class Line_Renderer;

// An idle thread waits on a condition of its own, so that a new task wakes
// one thread and the end of a render wakes only the calling thread. Each
// lives as long as its thread, which is until the program ends.
struct Idler {
    std::condition_variable wake;
    bool woken = false;
};

// Wakes an idler taken from the idle threads (null: none); after the mutex
// is released, so that the thread woken does not wait for it at once.
void Notify(Idler *idler) {
    if (idler != nullptr) idler->wake.notify_one();
}

// The threads that help the calling thread render: started when a render
// first needs them and then kept, idle between renders, until the program
// ends, so that no render waits for threads to start again or to end.
struct Crew {
    std::mutex mutex;                 // of the crew and of the render it helps
    std::vector<Idler *> idle;        // the one idle last at the back
    int helpers = 0;                  // started, or being started
    Line_Renderer *render = nullptr;  // helped now, or null

    // With the mutex held: takes the idle thread idler, or the one idle
    // last when idler is null, out of the idle ones, to be woken by
    // Notify. Null when there is none.
    Idler *take(Idler *idler = nullptr) {
        if (idle.empty()) return nullptr;
        if (idler == nullptr) {
            idler = idle.back();
            idle.pop_back();
        } else {
            auto at = std::find(idle.begin(), idle.end(), idler);
            if (at == idle.end()) return nullptr;
            idle.erase(at);
        }
        idler->woken = true;
        return idler;
    }

    // With the mutex held: waits until woken.
    void wait(Idler *idler, std::unique_lock<std::mutex> &lock) {
        idler->woken = false;
        idle.push_back(idler);
        while (!idler->woken) idler->wake.wait(lock);
    }
};

// Never destroyed: idle helpers wait on it while the program ends.
Crew &The_Crew() {
    static Crew *crew = new Crew;
    return *crew;
}

void Crew_Helper();
void Start_Crew(int helpers);

class Line_Renderer {
public:
    Line_Renderer(int first, bool first_is_extra, int threads);
    // Renders on the calling thread and threads - 1 more; returns when
    // every line is committed.
    void run();

private:
    Line_Slot &slot(int y) { return *slots_[static_cast<size_t>(y - first_) % slots_.size()]; }
    bool reached(int y, Line_State state) {
        const Line_Slot *line = slots_[static_cast<size_t>(y - first_) % slots_.size()].get();
        return line != nullptr && line->y == y && line->state >= state;
    }
    int pass_segments(const Line_Slot &line) const;
    void begin_pass(Line_Slot &line, Pass pass, int segments);
    static bool splittable(const Line_Slot &line, Pass pass);
    bool split(Line_Slot &line, Pass pass, Task *task);
    int running_pass(const Line_Slot &line, int y) const;
    static int in_order(const Line_Slot &line, Pass pass, int order[MAX_SEGMENTS]);
    const Supersample_Record *ahead_record(const Line_Slot &line, int x) const;
    const Supersample_Record *late_record(const Line_Slot &line, int x) const;
    // A supersample, if any, that differs from colour by at least the threshold.
    static bool differs(const Supersample_Record *record, const Colour *colour) {
        return record != nullptr && record->failure < 0 &&
               Colour_Distance(&record->colour, colour) >= Frame.Threshold;
    }
    friend void Crew_Helper();
    void help(std::unique_lock<std::mutex> &lock);
    bool done() const { return committed_ == last_ - first_; }
    int available(int y);
    enum Found { NO_TASK, A_TASK, NEEDS_SLOT };
    Found next_task(Task *task, bool take);
    Idler *wake_for_work();
    bool task_done(const Task &task);
    void commit_ready_lines(std::unique_lock<std::mutex> &lock, Idler *woken);
    void trace_segment(Line_Slot &line, int segment);
    void supersample_ahead(Supersample_Set &set, int set_index, int *index, int x, int y);
    void speculate_segment(Line_Slot &line, int segment);
    void finish_segment(Line_Slot &line, int segment);
    void join_late_segments(Line_Slot &line);
    void commit_line(Line_Slot &line);
    void settle_supersamples(Line_Slot &line);
    static void committed_supersample(void *context, Colour *result, int x, int y);

    const int first_, last_, width_, height_;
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

    // Under the crew's mutex.
    Crew &crew_;
    int next_line_;            // the next line to start
    int committed_ = 0;        // lines committed
    int threads_in_ = 0;       // threads in help(), the calling thread among them
    Idler *caller_;            // where the calling thread waits
    bool committing_ = false;  // a thread is committing lines
    Statistics commit_stats_{};  // what the committed lines counted
};

int segment_count(int width) {
    int segments = width / SEGMENT_PIXELS;
    return segments < 1 ? 1 : segments > CUT_SEGMENTS ? CUT_SEGMENTS : segments;
}

Line_Renderer::Line_Renderer(int first, bool first_is_extra, int threads)
    : first_(first),
      last_(Last_Line),
      width_(Frame.Screen_Width),
      height_(Frame.Screen_Height),
      antialias_((Options & OPTION_ANTIALIAS) != 0),
      first_is_extra_(first_is_extra),
      thread_count_(threads),
      segments_(segment_count(Frame.Screen_Width)),
      scan_from_(first),
      crew_(The_Crew()),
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

// With the mutex held: a pass of the line begins, cut into segments of
// equal width.
void Line_Renderer::begin_pass(Line_Slot &line, Pass pass, int segments) {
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
int Line_Renderer::running_pass(const Line_Slot &line, int y) const {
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

// With the mutex held: whether a segment of the pass has enough left to
// be split.
bool Line_Renderer::splittable(const Line_Slot &line, Pass pass) {
    uint64_t range;
    return widest_left(line, pass, &range) >= 0;
}

// With the mutex held: the far half of what is left of the segment of the
// pass that has most left becomes a new segment, the task given out.
// False when none has enough left.
bool Line_Renderer::split(Line_Slot &line, Pass pass, Task *task) {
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

// The segments of the pass from left to right, into order; returns their
// number.
int Line_Renderer::in_order(const Line_Slot &line, Pass pass, int order[MAX_SEGMENTS]) {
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

// With the mutex held: the segments of the supersample pass of a line that
// begins now. Cut once all lines are started: then every task is near the
// end of the render.
int Line_Renderer::pass_segments(const Line_Slot &line) const {
    return line.segments[TRACE_PASS] > 1 || next_line_ >= last_ ? segments_ : 1;
}

// The supersample of pixel x traced in the second pass of a line, or null.
const Supersample_Record *Line_Renderer::ahead_record(const Line_Slot &line, int x) const {
    int i = line.supersampled[x];
    if (i < 0) return nullptr;
    return &line.ahead[i >> RECORD_BITS].records[static_cast<size_t>(i & RECORD_MASK)];
}

// The supersample of pixel x traced in the third pass of a line, or null.
const Supersample_Record *Line_Renderer::late_record(const Line_Slot &line, int x) const {
    int i = line.late_supersampled[x];
    if (i < 0) return nullptr;
    return &line.late[i >> RECORD_BITS].records[static_cast<size_t>(i & RECORD_MASK)];
}

// ---------------------------------------------------------------- threads

// With the mutex held: this thread takes tasks, and commits the lines that
// they make ready, until there is no task for it.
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

    const int lines = last_ - first_;
    Task task;
    for (;;) {
        if (committed_ == lines) break;
        Found found = next_task(&task, true);
        if (found == NO_TASK) break;
        if (found == NEEDS_SLOT) {
            // Made without the mutex, then looked for again.
            lock.unlock();
            std::unique_ptr<Line_Slot> fresh;
            TIMED(slots, fresh = std::make_unique<Line_Slot>());
            TIMED(lock, lock.lock());
            size_t index = static_cast<size_t>(next_line_ - first_) % slots_.size();
            if (slots_[index] == nullptr) slots_[index] = std::move(fresh);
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
            TIMED(pass[0], trace_segment(*task.line, task.segment));
            COUNT(Own_Times.count[0]);
            break;
        case AHEAD_PASS:
            TIMED(pass[1], speculate_segment(*task.line, task.segment));
            COUNT(Own_Times.count[1]);
            break;
        case LATE_PASS:
            TIMED(pass[2], finish_segment(*task.line, task.segment));
            COUNT(Own_Times.count[2]);
            break;
        }
#ifdef TRACE_WORKER_COUNTS
        Own_Times.busy.emplace_back(busy_start - Render_Start, Seconds() - Render_Start);
        Own_Times.what.emplace_back(task.pass, task.line->y);
#endif
        TIMED(lock, lock.lock());
        if (task_done(task)) {
            // The last segment of a third pass cut into segments.
            lock.unlock();
            join_late_segments(*task.line);
            TIMED(lock, lock.lock());
            task.line->state = READY;
        }
        if (!committing_ && committed_ < lines && reached(first_ + committed_, READY)) {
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
    if (!crew_.idle.empty() && threads_in_ < thread_count_ && next_task(&task, false) != NO_TASK)
        return crew_.take();
    return nullptr;
}

// With the mutex held: the pass of which line y has a task to give out:
// a segment of a line being traced; a segment of the second pass once the
// lines above and below are traced; the third pass once the line above
// has had its second. Or -1.
int Line_Renderer::available(int y) {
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
Line_Renderer::Found Line_Renderer::next_task(Task *task, bool take) {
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
bool Line_Renderer::task_done(const Task &task) {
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

// With the mutex held and committing_ set by this thread: it commits the
// lines that are ready, in order, until it comes to one that is not; the
// thread that finishes that one goes on. woken: an idle thread to wake.
void Line_Renderer::commit_ready_lines(std::unique_lock<std::mutex> &lock, Idler *woken) {
    const int lines = last_ - first_;
    // On this thread as on the calling thread of a render on one: a fatal
    // error of the file or of a supersample traced here ends the program
    // at once, and the counts go to the render's.
    Defer_Fatal_Errors = false;
    Stats = commit_stats_;
    while (committed_ < lines && reached(first_ + committed_, READY)) {
        Line_Slot &line = slot(first_ + committed_);
        lock.unlock();
        Notify(woken);
        woken = nullptr;
#ifdef TRACE_WORKER_COUNTS
        double busy_start = Seconds();
#endif
        TIMED(commit, commit_line(line));
        COUNT(Own_Times.commits);
#ifdef TRACE_WORKER_COUNTS
        Own_Times.busy.emplace_back(busy_start - Render_Start, Seconds() - Render_Start);
        Own_Times.what.emplace_back(3, line.y);
#endif
        lock.lock();
        committed_++;
        // The slot given back may be the one an idle thread waits for.
        if (committed_ < lines) woken = wake_for_work();
    }
    if (committed_ == lines && antialias_) settle_supersamples(slot(last_ - 1));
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

// A helper of the crew: it helps the render in progress when it starts
// and whenever it is woken, and otherwise waits.
void Crew_Helper() {
    Crew &crew = The_Crew();
    Idler idler;
    std::unique_lock<std::mutex> lock(crew.mutex);
    for (;;) {
        if (crew.render != nullptr) crew.render->help(lock);
        crew.wait(&idler, lock);
    }
}

// A new helper that starts count - 1 more before it helps: a few that
// start the others in turn, so that the last starts soon.
void Start_Helpers(int count) {
    int left = count - 1;
    int groups = left > STARTS_PER_THREAD ? STARTS_PER_THREAD : left;
    for (int group = 0; group < groups; group++) {
        int share = left / (groups - group);
        try {
            std::thread(Start_Helpers, share).detach();
        } catch (const std::system_error &) {
            // The system gives no more threads: render with those it gave.
            Crew &crew = The_Crew();
            std::lock_guard<std::mutex> lock(crew.mutex);
            crew.helpers -= left;
            break;
        }
        left -= share;
    }
    Crew_Helper();
}

// Brings the crew up to the given number of helpers; the calling thread
// starts one thread only.
void Start_Crew(int helpers) {
    Crew &crew = The_Crew();
    int wanted;
    {
        std::lock_guard<std::mutex> lock(crew.mutex);
        wanted = helpers - crew.helpers;
        if (wanted <= 0) return;
        if (crew.helpers == 0) {
            // The heap of each thread grows by a few large steps, not by
            // one system call for every few lines (each holds up every
            // thread's page faults), and is not given back while rendering.
            mallopt(M_TOP_PAD, HEAP_STEP);
            mallopt(M_TRIM_THRESHOLD, 4 * HEAP_STEP);
        }
        crew.helpers += wanted;
    }
    try {
        std::thread(Start_Helpers, wanted).detach();
    } catch (const std::system_error &) {
        std::lock_guard<std::mutex> lock(crew.mutex);
        crew.helpers -= wanted;
    }
}

// ---------------------------------------------------------------- the passes

void Line_Renderer::trace_segment(Line_Slot &line, int segment) {
    Traced_Segment &traced = line.traced[segment];
    Segment_Range &part = line.parts[TRACE_PASS][segment];
    traced.text.clear();
    traced.failed_at = width_;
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

// Supersamples pixel (x, y) into the set and puts the record's index in
// *index.
void Line_Renderer::supersample_ahead(Supersample_Set &set, int set_index, int *index, int x,
                                      int y) {
    Supersample_Record record;
    record.text_begin = set.text.size();
    record.failure = -1;
    record.used = false;
    Stats = Statistics{};
    Captured_Output = &set.text;
    try {
        Supersample(&record.colour, x, y, width_, height_);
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

// Supersamples the pixels of a segment that the anti-aliasing step can ask
// for: those whose single-ray colour differs by at least the threshold from
// a neighbour's, and, along the segment, those that differ so from the
// left neighbour's supersampled colour (across the segment's left end the
// third pass looks).
void Line_Renderer::speculate_segment(Line_Slot &line, int segment) {
    const int y = line.y;
    Segment_Range &part = line.parts[AHEAD_PASS][segment];
    const int begin = part.begin;
    Supersample_Set &set = line.ahead[segment];
    set.clear(range_end(part.range.load(std::memory_order_acquire)) - begin);

    // Only the pixels the committer reaches can be compared.
    const Line_Slot *above = y > first_ ? &slot(y - 1) : nullptr;  // none above the extra line
    const Line_Slot *below = y + 1 < last_ ? &slot(y + 1) : nullptr;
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
// pass is not known yet: join_late_segments looks there. What is not
// foreseen even so (a chain down several lines) the committer traces
// itself.
void Line_Renderer::finish_segment(Line_Slot &line, int segment) {
    const int y = line.y;
    Segment_Range &part = line.parts[LATE_PASS][segment];
    const int begin = part.begin;
    Supersample_Set &set = line.late[segment];
    set.clear(range_end(part.range.load(std::memory_order_acquire)) - begin);
    const Line_Slot *above = y > first_ ? &slot(y - 1) : nullptr;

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
void Line_Renderer::join_late_segments(Line_Slot &line) {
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

// ---------------------------------------------------------------- the committer

struct Commit_Context {
    Line_Renderer *renderer;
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

void Line_Renderer::commit_line(Line_Slot &line) {
    const int y = line.y;
    const bool extra_line = first_is_extra_ && y == first_;
    Commit_Context context{this, &line, y > first_ ? &slot(y - 1) : nullptr};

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
            if (antialias_) {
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
    if (antialias_ && context.above != nullptr) settle_supersamples(*context.above);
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

// Counts the statistics of the supersamples of a line that the committer
// used: those of all of them, less the few it never asked for.
void Line_Renderer::settle_supersamples(Line_Slot &line) {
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

}  // namespace

void Start_Render_Threads() {
    // As many as Start_Tracing is going to ask for.
    int lines = Last_Line - First_Line + ((Options & OPTION_ANTIALIAS) ? 1 : 0);
    int threads = std::min(Render_Thread_Count(), lines);
    if (threads > 1) Start_Crew(threads - 1);
}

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

void Trace_Lines_Threaded(int first, bool first_is_extra, int threads) {
    int lines = Last_Line - first;
    if (lines <= 0) return;
#ifdef TRACE_WORKER_COUNTS
    Render_Start = Seconds();
#endif
    Line_Renderer renderer(first, first_is_extra, threads < lines ? threads : lines);
    renderer.run();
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
