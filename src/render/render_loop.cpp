// The line-by-line render loop: on one thread here, on several in
// render_threads.
#include "render/render_loop.h"

#include "core/fatal.h"
#include "core/progress_line.h"
#include "core/settings.h"
#include "pictures/output_file.h"
#include "render/antialiasing.h"
#include "render/exact_band.h"
#include "render/picture_lines.h"
#include "render/render_crew.h"
#include "render/render_order.h"
#include "render/render_threads.h"
#include "render/stop_signals.h"

// The render loop on this thread alone. first_is_extra: line first is the
// extra line of anti-aliasing, traced only to compare the next one with.
static void trace_lines_here(int first, bool first_is_extra) {
    bool antialias = (Options & OPTION_ANTIALIAS) != 0;
    int width = Frame.Screen_Width;
    // As the committer of the threaded render does: without early exit only
    // a stop signal needs the key test (the stop flag is set by the test).
    const bool polls = (Options & OPTION_EARLY_EXIT) != 0;
    const bool shows = (Options & OPTION_DISPLAY) != 0;

    for (int y = first; y < Last_Line; y++) {
        bool extra_line = first_is_extra && y == first;
        check_stats(y);
        for (int x = 0; x < width; x++) {
            if (polls || Stop_Signal) Poll_Early_Exit();
            Colour colour;
            Trace_Pixel(x, y, &colour);
            Current_Line[x] = colour;
            if (antialias) {
                int count = Antialias_Pixel(Current_Line, Previous_Line,
                                            Current_Line_Antialiased_Flags,
                                            Previous_Line_Antialiased_Flags, x, y, extra_line,
                                            &colour);
                SuperSampleCount = static_cast<int16_t>(SuperSampleCount + count);
            }
            if (shows && !extra_line) Show_Pixel(x, y, &colour);
        }
        Output_Line(y, &Previous_Line, &Current_Line, &Previous_Line_Antialiased_Flags,
                    &Current_Line_Antialiased_Flags);
        Progress_Line_Done();
    }
}

static int Threads_Used = 1;

int Render_Threads_Used() { return Threads_Used; }

void Fit_Line_Range() {
    if (Last_Line > Frame.Screen_Height) Last_Line = Frame.Screen_Height;
    if (First_Line >= Frame.Screen_Height)
        Fatal(true, true, 1, "\nThe first line must be below the picture's height of %d, not %d\n",
              Frame.Screen_Height, First_Line);
}

void Start_Tracing() {
    bool antialias = (Options & OPTION_ANTIALIAS) != 0;
    int first = antialias ? First_Line - 1 : First_Line;
    bool first_is_extra = antialias;
    // An exact band starts from the line above it as the whole render has it.
    if (Band_Needs_Line_Above()) {
        Trace_Line_Above_Band(Previous_Line, Previous_Line_Antialiased_Flags);
        first = First_Line;
        first_is_extra = false;
    }

    Install_Stop_Signals();
    Progress_Start(first, Last_Line);
    int threads = first < Last_Line ? Render_Thread_Count() : 1;
    if (threads <= 1 || Render_Order_Matters()) {
        trace_lines_here(first, first_is_extra);
        Threads_Used = 1;
    } else {
        Trace_Lines_Threaded(first, first_is_extra, threads);
        Threads_Used = threads < Last_Line - first ? threads : Last_Line - first;
    }

    if ((Options & OPTION_FILE_OUTPUT) && Last_Line - 1 >= First_Line) {
        if (Band_Needs_Line_Below())
            Finish_Line_Below_Band(Previous_Line, Previous_Line_Antialiased_Flags);
        Output_File_Handle->Write_Line(Output_File_Handle, Previous_Line, Last_Line - 1);
    }
    Release_Stop_Signals();
    Progress_End();
}
