// The report of -DTRACE_WORKER_COUNTS: the threads' times and the counts of
// supersamples and splits. Uses the C library only.
#include "render/thread_times.h"

#ifdef TRACE_WORKER_COUNTS
#include <algorithm>
#include <cstdio>
#include <ctime>

// Atomic, so that threads can raise it at the same time without losing counts. The plain counters
// below need their callers to keep out of each other's way.
std::atomic<long> Count_Ahead{0};
long Count_Used = 0, Count_Unforeseen = 0, Count_Splits[3] = {0, 0, 0};

// The monotonic clock does not jump when the system time is set, so a span never comes out
// negative. Only the difference of two calls means anything.
double Seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
// Points at thread-local records, so a listed thread must still be alive when Report_Times reads
// and clears them.
std::vector<Thread_Times *> All_Times;
thread_local Thread_Times Own_Times;
thread_local bool Own_Times_Listed = false;
double Render_Start;
double Commit_Parts[3];

// Takes no lock, so the threads must have stopped recording before the call. It relies on each
// busy list being in order of time, taking its front as the first task and its back as the last,
// and on what having an entry for each one in busy.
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
        // A thread that had no task counts the whole render as time before its first, and nothing
        // after its last. If a thread's tasks do not overlap, what the three shares leave of 100 %
        // is the gaps between tasks.
        before += t->busy.empty() ? end : t->busy.front().first;
        after += t->busy.empty() ? 0 : end - t->busy.back().second;
    }
    double all = end * static_cast<double>(All_Times.size());
    std::fprintf(stderr, "busy %.1f%%, before the first task %.1f%%, after the last %.1f%%\n",
                 100 * busy / all, 100 * before / all, 100 * after / all);
    std::fprintf(stderr, "busy threads per 5 ms:");
    // Each task adds the part of it that lies in the window, or 0 when they do not meet. A lone
    // task from 3 to 12 ms adds 2, 5 and 2 ms to the windows from 0, 5 and 10 ms, which print as
    // 0.4, 1.0 and 0.4.
    for (double b = 0; b < end; b += 0.005) {
        double sum = 0;
        for (const Thread_Times *t : All_Times)
            for (const auto &[from, to] : t->busy)
                sum += std::max(0.0, std::min(to, b + 0.005) - std::max(from, b));
        std::fprintf(stderr, " %.1f", sum / 0.005);
    }
    std::fprintf(stderr, "\nbusy threads per ms, last 12 ms:");
    // These windows are laid out back from the end rather than from the start, so the last one is
    // a full millisecond. A render shorter than 12 ms begins at 0 instead.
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
                // A task is counted once, in the millisecond it ended in, though its time is
                // spread over all it ran through. A commit from 1.2 to 2.5 ms adds 0.8 to the
                // window from 1 ms and 0.5 to the next, and counts only in that next one.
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
        // Sorting through reverse iterators puts the longest first.
        std::sort(durations.rbegin(), durations.rend());
        std::fprintf(stderr, "\npass %d: %zu tasks, longest (ms):", kind, durations.size());
        for (size_t i = 0; i < durations.size() && i < 8; i++)
            std::fprintf(stderr, " %.2f", durations[i] * 1e3);
    }
    // The tasks that ended in the last 6 ms.
    std::fprintf(stderr, "\nlast tasks (pass line: start-end ms):");
    // Listed thread by thread, so the times do not run in order across the line.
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
    // The records are emptied but All_Times keeps its pointers: Own_Times_Listed stays true, so a
    // thread would not list itself again for the next render.
    for (Thread_Times *t : All_Times) *t = Thread_Times{};
    Count_Ahead = 0;
    Count_Used = Count_Unforeseen = 0;
    Count_Splits[0] = Count_Splits[1] = Count_Splits[2] = 0;
}
#endif
