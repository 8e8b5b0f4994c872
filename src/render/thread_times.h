// The time report of the threaded render, for whoever tunes it. Built with
// -DTRACE_WORKER_COUNTS, the render reports on the standard error stream
// each thread's time in each pass, committing and waiting, the threads busy
// in each 5 ms, and how many supersamples were traced ahead, how many of
// those were used and how many were traced unforeseen. Otherwise COUNT and
// TIMED cost nothing. Uses the C library only.
#ifndef TRACE_RENDER_THREAD_TIMES_H
#define TRACE_RENDER_THREAD_TIMES_H

#ifdef TRACE_WORKER_COUNTS
#include <atomic>
#include <utility>
#include <vector>

extern std::atomic<long> Count_Ahead;
extern long Count_Used, Count_Unforeseen, Count_Splits[3];
#define COUNT(counter) (counter++)

double Seconds();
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
extern std::vector<Thread_Times *> All_Times;
extern thread_local Thread_Times Own_Times;
extern thread_local bool Own_Times_Listed;
extern double Render_Start;
extern double Commit_Parts[3];  // the pixels, the settling of the line above, the output
#define TIMED(field, ...)                          \
    do {                                           \
        double timed_start_ = Seconds();           \
        __VA_ARGS__;                               \
        Own_Times.field += Seconds() - timed_start_; \
    } while (0)

// Prints the report of the render that began at Render_Start and clears
// the times for the next.
void Report_Times();
#else
#define COUNT(counter) ((void)0)
#define TIMED(field, ...) __VA_ARGS__
#endif

#endif
