// Rendering the picture on several threads with exactly the results of one:
// the same file bytes, the same standard output, the same exit status.
#ifndef TRACE_WORKERS_H
#define TRACE_WORKERS_H

// The number of render threads: ORVO_THREADS when it holds a positive
// number, otherwise the number of cores this process may run on.
int Render_Thread_Count();

// True when the colours depend on the order in which pixels are traced (a
// texture with nonzero Randomness draws from the one generator) or when +z
// prints from deep inside every ray: such a render runs on one thread.
bool Render_Order_Matters();

// The render loop of Start_Tracing from line first up to Last_Line, on the
// given number of worker threads, the calling thread committing the lines in
// raster order. Does not write the last line (Start_Tracing does).
// Returns false, having rendered nothing, when no thread could be started.
bool Trace_Lines_Threaded(int first, int threads);

#endif
