// The camera's primary rays, Trace, the line-by-line render loop with its
// adaptive anti-aliasing (on one thread here; on several in workers.cpp),
// the progress line, and reading back the lines of an interrupted render.
#include "render.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "colour.h"
#include "ibm.h"
#include "lighting.h"
#include "raw.h"
#include "ray.h"
#include "texture.h"
#include "trace.h"
#include "workers.h"

// Each pixel becomes a ray in Create_Ray, Trace finds its nearest hit and has it coloured, and the
// colour lands in a buffer of one line. Two lines are held, because anti-aliasing line y can still
// change line y - 1: Output_Line writes a line one step late and then swaps the buffers, and
// Start_Tracing writes the last one. initialize_renderer has to run before lines are traced or
// read back. To continue a render, Read_Rendered_Part must come before Start_Tracing, since it
// moves First_Line past the lines already in the file.
constinit thread_local int Trace_Level = 0;
int Stop_Flag = 0;
Colour *Current_Line = nullptr;
Colour *Previous_Line = nullptr;
unsigned char *Current_Line_Antialiased_Flags = nullptr;
unsigned char *Previous_Line_Antialiased_Flags = nullptr;
int16_t SuperSampleCount = 0;

// The record through which this thread traces its primary rays.
static thread_local Ray Primary_Ray;

namespace {

// Grid step, jitter range, jitter offset and sample weight of supersampling.
constexpr double GRID_STEP = 0.3333333;
constexpr double JITTER_RANGE = 0.33333333;
constexpr double JITTER_OFFSET = 0.16666666;
constexpr double SAMPLE_WEIGHT = 0.11111111;
constexpr double JITTER_DIVISOR = 32768.0;

}  // namespace

// ---------------------------------------------------------------- set-up

void Init_Primary_Ray() {
    // VP_Ray is per thread, so this affects the calling thread alone. The origin is set here once
    // because Create_Ray changes only the direction.
    VP_Ray = &Primary_Ray;
    Primary_Ray.Initial = Frame.View_Point.Location;
    Primary_Ray.Quadric_Terms_Valid = 0;
    Initialize_Ray_Containers(&Primary_Ray);
}

// The blocks of the two lines and their flags, owned here; the line
// pointers are swapped between them.
static std::unique_ptr<Colour[]> Line_Blocks[2];
static std::unique_ptr<unsigned char[]> Flag_Blocks[2];

// Gives the caller two black lines and makes ray this thread's primary ray. The flag pointers are
// left untouched unless anti-aliasing is on. A second call frees the earlier blocks, so pointers
// kept from the first call are then dead.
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
            // The trailing () zeroes the flags: no pixel counts as supersampled yet.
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

// ---------------------------------------------------------------- rays

void Create_Ray(Ray *ray, int width, int height, double x, double y) {
    double w = static_cast<double>(width);
    double h = static_cast<double>(height);
    // Maps x to -0.5 at the left edge and 0 at the middle: with a width of 320, x = 0 gives -0.5
    // and x = 160 gives 0.
    double X_Scalar = (x - w / 2.0) / w;
    // Rows count downwards while Up points upwards, so y is flipped. With both heights 200, y = 0
    // gives (199 - 0 - 100) / 200 = 0.495 and y = 199 gives -0.5.
    double Y_Scalar = (static_cast<double>(Frame.Screen_Height - 1) - y - h / 2.0) / h;
    const Viewpoint &v = Frame.View_Point;
    Vector direction = Add_Vector(Add_Vector(Scale_Vector(v.Up, Y_Scalar),
                                             Scale_Vector(v.Right, X_Scalar)),
                                  v.Direction);
    ray->Direction = Normalise_Vector(direction);
    // The same record serves one ray after another, so the containers and the cached quadric terms
    // of the last ray must be dropped, or they would be applied to the new direction.
    Initialize_Ray_Containers(ray);
    ray->Quadric_Terms_Valid = 0;
}

// Tests the ray against the whole object list and colours the closest hit. A ray that hits nothing
// keeps the background: black, or the fog colour when fog is on. Callers starting a primary ray
// must set Trace_Level to 0 first.
void Trace(Ray *ray, Colour *colour) {
    Stats.Number_Of_Rays++;
    *colour = Colour{0.0, 0.0, 0.0, 0.0};
    // A ray beyond the depth limit adds black, which ends the recursion; it has already been
    // counted in the statistics.
    if (Trace_Level > MAX_TRACE_LEVEL) return;

    if (Frame.Fog_Distance != 0.0) *colour = Frame.Fog_Colour;

    if (Options & OPTION_DEBUG) Out_Printf("Calculating intersections level %d\n", Trace_Level);

    // nearest holds nothing until found is set, so the depth test below must check found first.
    Intersection nearest, hit;
    bool found = false;
    for (Scene_Item *object = Frame.Objects; object != nullptr; object = object->Next_Object) {
        if (object->Methods->Intersect(object, ray, &hit)) {
            // On equal depths the object earlier in the list keeps the hit.
            if (!found || nearest.Depth > hit.Depth) {
                nearest = hit;
                found = true;
            }
        }
    }
    if (found) Determine_Surface_Colour(&nearest, colour, ray, 0);
}

// ---------------------------------------------------------------- anti-aliasing

void Supersample(Colour *result, int x, int y, int width, int height) {
    Stats.Number_Of_Pixels_Supersampled++;
    *result = Colour{0.0, 0.0, 0.0, 0.0};

    // The jitter is a function of the pixel alone, from the noise tables
    // taken as 16-bit values, so a pixel is always sampled on the same grid.
    int16_t x16 = static_cast<int16_t>(x);
    // With anti-aliasing a render may begin at line -1. The masks below turn even a negative value
    // into a table index from 0 to 4095.
    int16_t y16 = static_cast<int16_t>(y);
    int16_t h = hashTable[x16 & 4095];
    int16_t i = hashTable[(h ^ y16) & 4095];
    // Dropping the top bit leaves 0 to 32767, so the jitter runs from -0.16666666 (c = 0) to about
    // 0.16665650 (c = 32767): a sixth of a pixel either way, half a grid step.
    int c = crctab[i & 255] & 32767;
    double jitter = static_cast<double>(c) / JITTER_DIVISOR * JITTER_RANGE - JITTER_OFFSET;

    // The centre and its eight neighbours, a third of a pixel apart. All nine share one jitter, so
    // the grid moves as a whole and its spacing stays even.
    static const double offsets[9][2] = {
        {0.0, 0.0},
        {-GRID_STEP, -GRID_STEP},
        {-GRID_STEP, 0.0},
        {-GRID_STEP, GRID_STEP},
        {0.0, -GRID_STEP},
        {0.0, GRID_STEP},
        {GRID_STEP, -GRID_STEP},
        {GRID_STEP, 0.0},
        {GRID_STEP, GRID_STEP},
    };
    double base_x = static_cast<double>(x) + jitter;
    double base_y = static_cast<double>(y) + jitter;
    for (const auto &offset : offsets) {
        double sample_x = offset[0] == 0.0 ? base_x : base_x + offset[0];
        double sample_y = offset[1] == 0.0 ? base_y : base_y + offset[1];
        Colour sample;
        Create_Ray(VP_Ray, width, height, sample_x, sample_y);
        Trace_Level = 0;
        Trace(VP_Ray, &sample);
        // Clipping comes before weighting: if only the sum were clipped, one very bright sample
        // could drown the other eight. The nine weights add up to 0.99999999.
        Clip_Colour(&sample, &sample);
        Scale_Colour(&sample, &sample, SAMPLE_WEIGHT);
        Add_Colour(result, result, &sample);
    }
}

static void supersample_here(void *, Colour *result, int x, int y) {
    Supersample(result, x, y, Frame.Screen_Width, Frame.Screen_Height);
}

int Antialias_Pixel(Colour *current, Colour *previous, unsigned char *current_flags,
                    unsigned char *previous_flags, int x, int y, bool extra_line, Colour *colour) {
    return Antialias_Pixel_From(current, previous, current_flags, previous_flags, x, y, extra_line,
                                colour, supersample_here, nullptr);
}

// Compares pixel x with its left and upper neighbours, and where the colours differ by the
// threshold or more, supersamples both sides of the edge. Pixels must come in order from left to
// right, since the left neighbour's colour and flag are read. Returns the number of pixels
// supersampled, 0 to 3; colour is changed only when pixel x is one of them.
int Antialias_Pixel_From(Colour *current, Colour *previous, unsigned char *current_flags,
                         unsigned char *previous_flags, int x, int y, bool extra_line,
                         Colour *colour, Supersample_Source source, void *context) {
    double threshold = Frame.Threshold;
    int supersampled = 0;
    bool mark = false;
    // The flag lines are swapped along with the colour lines, so this entry still holds the answer
    // for an older line.
    current_flags[x] = 0;

    if (x > 0 && Colour_Distance(&current[x - 1], &current[x]) >= threshold) {
        mark = true;
        // The flag stops a neighbour on several edges from being sampled again. If x - 1 was
        // already done for its own left edge, only x is sampled here.
        if (current_flags[x - 1] == 0) {
            source(context, &current[x - 1], x - 1, y);
            current_flags[x - 1] = 1;
            supersampled++;
        }
    }
    // The extra line has no line above it to compare with. On other lines this may alter the line
    // above, which is why that line has not been written yet.
    if (!extra_line && Colour_Distance(&previous[x], &current[x]) >= threshold) {
        mark = true;
        if (previous_flags[x] == 0) {
            source(context, &previous[x], x, y - 1);
            previous_flags[x] = 1;
            supersampled++;
        }
    }
    if (mark) {
        source(context, &current[x], x, y);
        current_flags[x] = 1;
        supersampled++;
        *colour = current[x];
    }
    return supersampled;
}

// ---------------------------------------------------------------- the render loop

void Trace_Pixel(int x, int y, Colour *colour) {
    Stats.Number_Of_Pixels++;
    Create_Ray(VP_Ray, Frame.Screen_Width, Frame.Screen_Height, static_cast<double>(x),
               static_cast<double>(y));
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

// A key press only sets Stop_Flag; the next call closes everything and exits. getch takes the key
// so that it is not left waiting in the input.
void Poll_Early_Exit() {
    if (Stop_Flag) {
        close_all();
        Exit_Program(0);
    }
    if ((Options & OPTION_EARLY_EXIT) && kbhit()) {
        Stop_Flag = 1;
        getch();
    }
}

// The verbose line is left open here; Output_Line adds the supersample count and ends it.
void check_stats(int y) {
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

    // Swapping the pointers makes the finished line the previous one without copying; the old
    // previous line is overwritten next.
    Colour *line = *previous;
    *previous = *current;
    *current = line;
    unsigned char *flags = *previous_flags;
    *previous_flags = *current_flags;
    *current_flags = flags;
}

// The render loop on this thread alone.
static void trace_lines_here(int first) {
    bool antialias = (Options & OPTION_ANTIALIAS) != 0;
    int width = Frame.Screen_Width;

    for (int y = first; y < Last_Line; y++) {
        // The line above the first one wanted is traced only so that the first has something to be
        // compared with; it is neither shown nor written.
        bool extra_line = antialias && y == first;
        check_stats(y);
        for (int x = 0; x < width; x++) {
            Poll_Early_Exit();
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
            if (!extra_line) Show_Pixel(x, y, &colour);
        }
        Output_Line(y, &Previous_Line, &Current_Line, &Previous_Line_Antialiased_Flags,
                    &Current_Line_Antialiased_Flags);
        Progress_Line_Done();
    }
}

void Start_Tracing() {
    bool antialias = (Options & OPTION_ANTIALIAS) != 0;
    // With anti-aliasing, tracing starts one line early to supply that line for comparison.
    int first = antialias ? First_Line - 1 : First_Line;

    Progress_Start(first, Last_Line);
    // An empty range is never given to threads. When Trace_Lines_Threaded returns false, this
    // thread renders everything from first, so false has to mean that no lines were output.
    int threads = first < Last_Line ? Render_Thread_Count() : 1;
    if (threads <= 1 || Render_Order_Matters() || !Trace_Lines_Threaded(first, threads))
        trace_lines_here(first);

    // The last swap left the final line in Previous_Line, and no later line will push it out. The
    // test keeps an empty range from writing the extra line.
    if ((Options & OPTION_FILE_OUTPUT) && Last_Line - 1 >= First_Line)
        Output_File_Handle->Write_Line(Output_File_Handle, Previous_Line, Last_Line - 1);
    Progress_End();
}

// ---------------------------------------------------------------- progress

namespace {

struct Progress_State {
    bool on = false;
    bool shown = false;  // the line is on the terminal now
    int total = 0;
    int done = 0;
    size_t width = 0;  // characters of the line last drawn
    timespec start{};
    timespec last_draw{};
};

Progress_State Progress;

constexpr double PROGRESS_INTERVAL = 0.25;  // seconds between redraws

double seconds_between(const timespec &from, const timespec &to) {
    // The nanosecond part may be negative and still comes out right: from 1.9 s to 2.1 s is 1 -
    // 0.8 = 0.2.
    return static_cast<double>(to.tv_sec - from.tv_sec) +
           static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e9;
}

// Carries on after a partial write or an interrupting signal. Any other failure is ignored, since
// a lost progress line is no reason to stop a render.
void progress_write(const char *text, size_t length) {
    while (length > 0) {
        ssize_t n = write(STDERR_FILENO, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

// Estimates the time left from the average rate since the start. It divides by Progress.total,
// which Progress_Start makes positive before it turns progress on.
void progress_draw(const timespec &now) {
    double elapsed = seconds_between(Progress.start, now);
    double rate = elapsed > 0.0 ? Progress.done / elapsed : 0.0;
    int percent = static_cast<int>(100LL * Progress.done / Progress.total);
    char left[32] = "";
    if (rate > 0.0) {
        double seconds = (Progress.total - Progress.done) / rate;
        // The cap is 99:59:59, which keeps the text short when the first lines are very slow.
        if (seconds > 359999.0) seconds = 359999.0;
        // Rounds to whole seconds: 3725 prints as 1:02:05 left, and 125 as 2:05 left.
        long s = static_cast<long>(seconds + 0.5);
        if (s >= 3600)
            std::snprintf(left, sizeof left, "%ld:%02ld:%02ld left", s / 3600, s / 60 % 60, s % 60);
        else
            std::snprintf(left, sizeof left, "%ld:%02ld left", s / 60, s % 60);
    }
    char text[128];
    int length = std::snprintf(text + 1, sizeof text - 1, "%3d%%  %.1f lines/s  %s", percent,
                               rate, left);
    if (length < 0) return;
    size_t size = static_cast<size_t>(length);
    // snprintf returns the length it wanted, not what fitted, so the size is cut to the 126
    // characters the buffer can hold after the carriage return.
    if (size > sizeof text - 2) size = sizeof text - 2;
    text[0] = '\r';
    // Blank out what is left of a longer line drawn before.
    size_t end = size + 1;
    // If the last line had 30 characters and this one has 27, three spaces are added.
    while (size < Progress.width && end < sizeof text) {
        text[end++] = ' ';
        size++;
    }
    // Text still buffered for stdout must come out first, or it could land in the middle of the
    // progress line.
    std::fflush(stdout);
    progress_write(text, end);
    Progress.width = static_cast<size_t>(length);
    Progress.shown = true;
    Progress.last_draw = now;
}

}  // namespace

// Progress stays off when there are no lines, when verbose output or the display is on, or when
// stderr is not a terminal. The later progress calls then do nothing.
void Progress_Start(int first_line, int last_line) {
    Progress = Progress_State{};
    if (last_line <= first_line) return;
    if (Options & (OPTION_VERBOSE | OPTION_DISPLAY)) return;
    if (!isatty(STDERR_FILENO)) return;
    Progress.on = true;
    Progress.total = last_line - first_line;
    clock_gettime(CLOCK_MONOTONIC, &Progress.start);
    // Counting from the start means nothing is drawn in the first quarter of a second, so a very
    // quick render shows no progress line.
    Progress.last_draw = Progress.start;
}

void Progress_Line_Done() {
    if (!Progress.on) return;
    Progress.done++;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (seconds_between(Progress.last_draw, now) >= PROGRESS_INTERVAL) progress_draw(now);
}

// Overwrites the line with spaces and returns the cursor to the left edge. Progress itself stays
// on, so a later finished line can draw it again; a second call in a row does nothing.
void Progress_Clear() {
    if (!Progress.shown) return;
    char blank[128];
    size_t width = Progress.width < sizeof blank - 2 ? Progress.width : sizeof blank - 2;
    blank[0] = '\r';
    std::memset(blank + 1, ' ', width);
    blank[width + 1] = '\r';
    progress_write(blank, width + 2);
    Progress.shown = false;
    Progress.width = 0;
}

void Progress_End() {
    Progress_Clear();
    Progress.on = false;
}

// ---------------------------------------------------------------- continuing

namespace {

// The output file is one stream for most formats and three for the raw one.
int output_streams(File_Handle *handle, FILE **files, std::string *names) {
    // The reader function identifies the format, and this test is what makes the cast to
    // Raw_File_Handle valid.
    if (handle->Read_Line == Read_Raw_Line) {
        Raw_File_Handle *raw = static_cast<Raw_File_Handle *>(handle);
        static const char *const extensions[3] = {".r8", ".g8", ".b8"};
        files[0] = raw->Red_File;
        files[1] = raw->Green_File;
        files[2] = raw->Blue_File;
        if (names != nullptr)
            for (int i = 0; i < 3; i++) names[i] = std::string(handle->Filename) + extensions[i];
        return 3;
    }
    files[0] = handle->File;
    if (names != nullptr) names[0] = handle->Filename;
    return 1;
}

void reopen_for_appending(File_Handle *handle) {
    if (handle->Open_File(handle, Output_File_Name, &Frame.Screen_Width, &Frame.Screen_Height,
                          File_Buffer_Size, APPEND_MODE) != 1)
        Fatal(true, false, 1, "Error opening output file\n");
}

}  // namespace

// Reads every whole line already in the file, sets First_Line to the one after the last, and
// leaves the file open for appending. If no whole line is found, First_Line stays as it was.
void Read_Rendered_Part() {
    File_Handle *handle = Output_File_Handle;
    int line_number = 0;
    int last_complete = 0;  // the number of the last whole line read
    int lines_read = 0;
    int result;
    FILE *files[3];
    long complete[3] = {-1, -1, -1};  // where each stream's last whole line ends

    for (;;) {
        // Positions are taken before each read, so when a read fails they mark where the broken
        // line begins. Ten whole raw lines of 320 pixels and a piece of an eleventh leave 3200 for
        // each channel file, and each is cut to that size.
        int count = output_streams(handle, files, nullptr);
        for (int i = 0; i < count; i++)
            complete[i] = files[i] != nullptr ? std::ftell(files[i]) : -1;
        result = handle->Read_Line(handle, Previous_Line, &line_number);
        if (result != 1) break;
        last_complete = line_number;
        lines_read++;
        if (Options & OPTION_DISPLAY)
            for (int x = 0; x < Frame.Screen_Width; x++)
                Show_Pixel(x, line_number, &Previous_Line[x]);
    }

    // A reader that stops inside a line may already have taken its number.
    if (lines_read > 0) First_Line = last_complete + 1;

    // 0 is an end exactly between lines, so nothing has to be cut off. The file was open for
    // reading and must be closed before it is opened again.
    if (result == 0) {
        handle->Close_File(handle);
        reopen_for_appending(handle);
        return;
    }

    // The file ends inside a line: cut it back to the end of its last whole
    // line, so that the lines appended now follow on from it.
    std::fprintf(stderr, "Error reading aborted data file\n");
    std::string names[3];
    int count = output_streams(handle, files, names);
    // The streams are closed before the files are resized, so that no open stream keeps a position
    // beyond the new end.
    handle->Close_File(handle);
    for (int i = 0; i < count; i++) {
        std::error_code error;
        if (complete[i] >= 0)
            std::filesystem::resize_file(names[i], static_cast<std::uintmax_t>(complete[i]),
                                         error);
        // A position of -1 means the stream was missing or could not report one. Without a known
        // end of the last whole line, appending would put later pixels out of step, so the program
        // stops.
        if (complete[i] < 0 || error)
            Fatal(true, true, 1, "Cannot repair output file %s\n", names[i].c_str());
    }
    reopen_for_appending(handle);
}
