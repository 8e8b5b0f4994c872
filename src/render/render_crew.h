// The crew: the threads that help the calling thread render, how many
// there are, how they are started, and how they sleep and wake. A render
// that wants their help is a Crew_Job; the crew knows nothing of lines.
// Uses core, and sets up the threads of its own jobs with their queues
// (geometry) and primary ray (render/camera).
#ifndef TRACE_RENDER_RENDER_CREW_H
#define TRACE_RENDER_RENDER_CREW_H

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// The number of render threads: ORVO_THREADS when it holds a positive
// number, otherwise the number of cores this process may run on.
int Render_Thread_Count();

// Starts the threads that are going to help render the lines of the
// settings ahead of time, so that the render need not wait for them; they
// wait, idle, until it starts.
void Start_Render_Threads();

// Runs job(0) to job(count - 1), each once, on up to threads helpers of
// the crew, while the calling thread waits; each helper is set up as a
// render worker is: its own queues and primary ray, and a fatal error
// thrown as Render_Failure, which the job catches. Returns false, having
// run none, when no thread could be started.
bool Run_Render_Jobs(int count, int threads, const std::function<void(int)> &job);

// The work the crew helps with: each helper calls help, with the crew's
// mutex held, when it starts and whenever it is woken while the job is the
// crew's.
class Crew_Job {
public:
    virtual void help(std::unique_lock<std::mutex> &lock) = 0;

protected:
    ~Crew_Job() = default;
};

// An idle thread waits on a condition of its own, so that a new task wakes
// one thread and the end of a render wakes only the calling thread. Each
// lives as long as its thread, which is until the program ends.
struct Idler {
    std::condition_variable wake;
    bool woken = false;
};

// Wakes an idler taken from the idle threads (null: none); after the mutex
// is released, so that the thread woken does not wait for it at once.
inline void Notify(Idler *idler) {
    if (idler != nullptr) idler->wake.notify_one();
}

// The threads that help the calling thread render: started when a render
// first needs them and then kept, idle between renders, until the program
// ends, so that no render waits for threads to start again or to end.
struct Crew {
    std::mutex mutex;            // of the crew and of the render it helps
    std::vector<Idler *> idle;   // the one idle last at the back
    int helpers = 0;             // started, or being started
    Crew_Job *render = nullptr;  // helped now, or null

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
Crew &The_Crew();

// Brings the crew up to the given number of helpers; the calling thread
// starts one thread only.
void Start_Crew(int helpers);

#endif
