// The line-by-line render loop.
#ifndef TRACE_RENDER_RENDER_LOOP_H
#define TRACE_RENDER_RENDER_LOOP_H

// Renders the lines from First_Line (one before it with anti-aliasing) up to
// Last_Line, on as many threads as pay, and writes the last one.
void Start_Tracing();

#endif
