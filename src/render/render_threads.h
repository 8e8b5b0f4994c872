// Rendering the picture on several threads with exactly the results of one:
// the same file bytes, the same standard output, the same exit status.
#ifndef TRACE_WORKERS_H
#define TRACE_WORKERS_H

#include <functional>

// The number of render threads: ORVO_THREADS when it holds a positive
// number, otherwise the number of cores this process may run on.
int Render_Thread_Count();

// True when the colours depend on the order in which pixels are traced (a
// texture with nonzero Randomness draws from the one generator) or when +z
// prints from deep inside every ray: such a render runs on one thread.
bool Render_Order_Matters();

// Starts the threads that are going to help render the lines of the
// settings ahead of time, so that the render need not wait for them; they
// wait, idle, until it starts.
void Start_Render_Threads();

// The render loop of Start_Tracing from line first up to Last_Line, on the
// given number of threads, the calling thread among them; the lines are
// committed in raster order. first_is_extra: line first is the extra line
// traced above the first one with anti-aliasing (otherwise Previous_Line
// holds the line above it). Does not write the last line (Start_Tracing
// does). When the system gives fewer threads, renders on those it gives.
void Trace_Lines_Threaded(int first, bool first_is_extra, int threads);

// Runs job(0) to job(count - 1), each once, on up to threads workers set
// up as render workers are: their own queues and primary ray, and a fatal
// error thrown as Render_Failure, which the job catches. Returns false,
// having run none, when no thread could be started.
bool Run_Render_Jobs(int count, int threads, const std::function<void(int)> &job);

#endif
