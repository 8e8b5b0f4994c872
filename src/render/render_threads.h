// Rendering the picture on several threads with exactly the results of one:
// the same file bytes, the same standard output, the same exit status.
#ifndef TRACE_WORKERS_H
#define TRACE_WORKERS_H

// The render loop of Start_Tracing from line first up to Last_Line, on the
// given number of threads, the calling thread among them; the lines are
// committed in raster order. first_is_extra: line first is the extra line
// traced above the first one with anti-aliasing (otherwise Previous_Line
// holds the line above it). Does not write the last line (Start_Tracing
// does). When the system gives fewer threads, renders on those it gives.
void Trace_Lines_Threaded(int first, bool first_is_extra, int threads);

#endif
