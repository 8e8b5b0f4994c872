// The crew of helper threads: their number, their start (a few threads
// that start the others in turn), their idling between renders and their
// waking, and the job runner of the lines around an exact band.
// Uses core and the queues and primary ray of each worker (geometry,
// render/camera); the renders it helps reach it through Crew_Job.
#include "render/render_crew.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#include "core/fatal.h"
#include "core/settings.h"
#include "geometry/intersection_queue.h"
#include "render/camera.h"

namespace {

constexpr int MAX_THREADS = 256;
constexpr int HEAP_STEP = 16 << 20;  // bytes
// A new helper starts up to this many others, each of which starts a
// share of the rest in turn. With 3 the last of 14 helpers starts soonest:
// a small render on 15 threads (spheres, 80 x 60) took 4.1 ms, against
// 4.9 ms when each helper started one (a chain) and 4.8 ms when the first
// started all the others; at 640 x 480 the chain was still 18 % slower.
constexpr int STARTS_PER_THREAD = 3;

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

// The jobs of one Run_Render_Jobs, which the helpers take by number until
// none is left, while the calling thread waits.
class Numbered_Jobs final : public Crew_Job {
public:
    Numbered_Jobs(int count, int threads, const std::function<void(int)> &job, Idler *caller)
        : count_(count), threads_(threads), job_(job), caller_(caller) {}

    void help(std::unique_lock<std::mutex> &lock) override {
        if (threads_in_ == threads_ || next_.load() >= count_) return;
        threads_in_++;
        lock.unlock();
        pq_init();
        Init_Primary_Ray();
        Defer_Fatal_Errors = true;
        for (int i; (i = next_.fetch_add(1)) < count_;) job_(i);
        lock.lock();
        // The last to leave has seen every job taken, and each finished.
        if (--threads_in_ == 0) Notify(The_Crew().take(caller_));
    }

    // With the crew's mutex held.
    bool finished() const { return next_.load() >= count_ && threads_in_ == 0; }
    bool started() const { return next_.load() > 0; }

private:
    const int count_, threads_;
    const std::function<void(int)> &job_;
    Idler *const caller_;
    std::atomic<int> next_{0};
    int threads_in_ = 0;  // under the crew's mutex
};

}  // namespace

Crew &The_Crew() {
    static Crew *crew = new Crew;
    return *crew;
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

bool Run_Render_Jobs(int count, int threads, const std::function<void(int)> &job) {
    if (count <= 0) return true;
    if (threads > count) threads = count;
    Crew &crew = The_Crew();
    Start_Crew(threads);  // if not started before
    static thread_local Idler idler;
    Numbered_Jobs jobs(count, threads, job, &idler);
    std::unique_lock<std::mutex> lock(crew.mutex);
    crew.render = &jobs;
    std::vector<Idler *> woken;
    for (Idler *helper;
         static_cast<int>(woken.size()) < threads && (helper = crew.take()) != nullptr;)
        woken.push_back(helper);
    lock.unlock();
    for (Idler *helper : woken) Notify(helper);
    lock.lock();
    // A helper that could not be started is taken off at once, and only
    // the first start can leave the crew with none.
    while (!jobs.finished() && crew.helpers > 0) crew.wait(&idler, lock);
    crew.render = nullptr;
    return jobs.started();
}
