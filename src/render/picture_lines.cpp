// The two picture lines and the steps of the pixel loop that the render on
// one thread and the render on several share: tracing a pixel, showing it,
// the early exit and writing each line one line late.
#include "render/picture_lines.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "core/colour.h"
#include "core/fatal.h"
#include "core/progress_line.h"
#include "core/settings.h"
#include "core/statistics.h"
#include "core/text_output.h"
#include "display/console_keys.h"
#include "display/terminal_preview.h"
#include "geometry/scene_hits.h"
#include "pictures/continuable_output.h"
#include "pictures/output_file.h"
#include "pictures/png.h"
#include "render/camera.h"
#include "render/stop_signals.h"
#include "shading/trace_ray.h"

int Stop_Flag = 0;
Colour *Current_Line = nullptr;
Colour *Previous_Line = nullptr;
unsigned char *Current_Line_Antialiased_Flags = nullptr;
unsigned char *Previous_Line_Antialiased_Flags = nullptr;
int16_t SuperSampleCount = 0;

// ---------------------------------------------------------------- set-up

// The blocks of the two lines and their flags, owned here; the line
// pointers are swapped between them.
static std::unique_ptr<Colour[]> Line_Blocks[2];
static std::unique_ptr<unsigned char[]> Flag_Blocks[2];

void allocate_lines(Colour **previous, Colour **current, unsigned char **previous_flags,
                    unsigned char **current_flags, Ray *ray) {
    VP_Ray = ray;
    size_t entries = static_cast<size_t>(Frame.Screen_Width) + 1;
    for (auto &block : Line_Blocks) {
        block.reset(new (std::nothrow) Colour[entries]);
        if (block == nullptr) Fatal(true, true, 1, "Cannot allocate memory for the picture lines\n");
        for (size_t x = 0; x < entries; x++) block[x] = Colour{0.0, 0.0, 0.0, 0.0};
    }
    *previous = Line_Blocks[0].get();
    *current = Line_Blocks[1].get();
    if (Options & OPTION_ANTIALIAS) {
        for (auto &block : Flag_Blocks) {
            block.reset(new (std::nothrow) unsigned char[entries]());
            if (block == nullptr)
                Fatal(true, true, 1, "Cannot allocate memory for the picture lines\n");
        }
        *previous_flags = Flag_Blocks[0].get();
        *current_flags = Flag_Blocks[1].get();
    }
    ray->Initial = Frame.View_Point.Location;
    ray->Quadric_Terms_Valid = 0;
    Initialize_Ray_Containers(ray);
}

void initialize_renderer() {
    allocate_lines(&Previous_Line, &Current_Line, &Previous_Line_Antialiased_Flags,
                   &Current_Line_Antialiased_Flags, &Primary_Ray);
}

// ---------------------------------------------------------------- the steps of the pixel loop

void Trace_Pixel(int x, int y, Colour *colour) {
    Stats.Number_Of_Pixels++;
    Forget_Shadow_Hints();
    Create_Pixel_Ray(VP_Ray, Frame.Screen_Width, Frame.Screen_Height, x, y);
    Trace_Level = 0;
    Trace(VP_Ray, colour);
    Clip_Colour(colour, colour);
}

void Show_Pixel(int x, int y, const Colour *colour) {
    if (!(Options & OPTION_DISPLAY)) return;
    // Lines outside the picture (+s or +e beyond its height) are not shown.
    if (y < 0 || y >= Frame.Screen_Height || x < 0 || x >= Frame.Screen_Width) return;
    display_plot(x, y, Colour_Byte(colour->Red), Colour_Byte(colour->Green),
                 Colour_Byte(colour->Blue));
}

// The line whose pixels are being committed, for the message of a stop.
static int Line_Being_Traced = 0;

namespace {

// One line on the standard error after a stop: where the render got to and,
// when its output can be continued, how.
void report_stop() {
    // Every line up to the one above the line being traced is in the file: a
    // continued render starts there.
    int next = Line_Being_Traced - 1 > First_Line ? Line_Being_Traced - 1 : First_Line;
    Progress_Clear();
    // With +v the line being traced has printed "Line N" without its line
    // end: the message goes below it.
    std::fflush(stdout);
    const char *above = (Options & OPTION_VERBOSE) ? "\n" : "";
    if (!(Options & OPTION_FILE_OUTPUT)) {
        std::fprintf(stderr, "%sStopped at line %d of %d\n", above, next, Last_Line);
        return;
    }
    std::string obstacle = Output_Not_Continuable(Output_File_Handle, Output_File_Name);
    if (!obstacle.empty())
        std::fprintf(stderr,
                     "%sStopped at line %d of %d: %s is not a regular file, so the render cannot "
                     "be continued\n",
                     above, next, Last_Line, obstacle.c_str());
    else if (File_Handle *lines = PNG_Lines_Handle(Output_File_Handle))
        std::fprintf(stderr,
                     "%sStopped at line %d of %d: continue it with +c and the same options (the "
                     "lines so far are in %s)\n",
                     above, next, Last_Line, lines->Filename);
    else
        std::fprintf(stderr,
                     "%sStopped at line %d of %d: continue it with +c and the same options\n",
                     above, next, Last_Line);
}

}  // namespace

void Poll_Early_Exit() {
    if (Stop_Signal) {
        close_all();
        report_stop();
        End_By_Stop_Signal();
    }
    if (Stop_Flag) {
        close_all();
        if (Options & OPTION_FILE_OUTPUT) report_stop();
        Exit_Program(0);
    }
    if ((Options & OPTION_EARLY_EXIT) && kbhit()) {
        Stop_Flag = 1;
        getch();
    }
}

void check_stats(int y) {
    Line_Being_Traced = y;
    if (Options & OPTION_VERBOSE) Out_Printf("Line %3d", y);
    if (Options & OPTION_ANTIALIAS) SuperSampleCount = 0;
}

void Output_Line(int y, Colour **previous, Colour **current, unsigned char **previous_flags,
                 unsigned char **current_flags) {
    if ((Options & OPTION_FILE_OUTPUT) && y > First_Line)
        Output_File_Handle->Write_Line(Output_File_Handle, *previous, y - 1);

    if (Options & OPTION_VERBOSE) {
        if (Options & OPTION_ANTIALIAS)
            Out_Printf(" supersampled %d times\n", SuperSampleCount);
        else
            Out_Printf("\n");
    }

    Colour *line = *previous;
    *previous = *current;
    *current = line;
    unsigned char *flags = *previous_flags;
    *previous_flags = *current_flags;
    *current_flags = flags;
}
