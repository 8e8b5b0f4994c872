// The line-by-line render loop.
#ifndef TRACE_RENDER_RENDER_LOOP_H
#define TRACE_RENDER_RENDER_LOOP_H

// The picture's lines are tracked in 16-bit fields of the output files.
constexpr int MAX_SCREEN_SIZE = 32767;

inline bool Valid_Screen_Size(int width, int height) {
    return width >= 1 && height >= 1 && width <= MAX_SCREEN_SIZE && height <= MAX_SCREEN_SIZE;
}

// Keeps the render inside the picture: Last_Line is held to its height, and
// a First_Line at or beyond the height ends the program with a message
// (status 1), as it would render nothing but lines below the picture.
void Fit_Line_Range();

// The threads the last Start_Tracing rendered on.
int Render_Threads_Used();

// Renders the lines from First_Line (one before it with anti-aliasing) up to
// Last_Line, on as many threads as pay, and writes the last one.
void Start_Tracing();

#endif
