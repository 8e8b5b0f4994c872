// Settings, statistics and the program's ending paths.
#ifndef TRACE_TRACE_H
#define TRACE_TRACE_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "frame.h"

// Options bits.
constexpr unsigned OPTION_DISPLAY = 0x0001;
constexpr unsigned OPTION_VERBOSE = 0x0002;
constexpr unsigned OPTION_FILE_OUTPUT = 0x0004;
constexpr unsigned OPTION_PROMPT_EXIT = 0x0008;
constexpr unsigned OPTION_ANTIALIAS = 0x0010;
constexpr unsigned OPTION_DEBUG = 0x0020;
constexpr unsigned OPTION_EARLY_EXIT = 0x0080;
constexpr unsigned OPTION_CONTINUE = 0x0100;

extern unsigned Options;
extern int Quality;
extern int First_Line;
extern int Last_Line;
extern bool Last_Line_Given;  // option e was given (a continued render otherwise ends at its file's height)
extern double Antialias_Threshold;
extern int16_t File_Buffer_Size;
extern char OutputFormat;
extern char DisplayFormat;
extern char Input_File_Name[FILE_NAME_SIZE];
extern char Output_File_Name[FILE_NAME_SIZE];
extern char *Library_Paths[MAX_LIBRARY_PATHS];
extern int Library_Path_Index;
extern File_Handle *Output_File_Handle;
extern int Display_Started;

// Statistics. Each thread counts into its own set; the render adds the sets
// of its workers into the main thread's. 64-bit so that big renders do not wrap.
struct Statistics {
    int64_t Number_Of_Pixels;
    int64_t Number_Of_Rays;
    int64_t Number_Of_Pixels_Supersampled;
    int64_t Ray_Sphere_Tests, Ray_Sphere_Tests_Succeeded;
    int64_t Ray_Plane_Tests, Ray_Plane_Tests_Succeeded;
    int64_t Ray_Triangle_Tests, Ray_Triangle_Tests_Succeeded;
    int64_t Ray_Quadric_Tests, Ray_Quadric_Tests_Succeeded;
    int64_t Ray_Quartic_Tests, Ray_Quartic_Tests_Succeeded;
    int64_t Bounding_Region_Tests, Bounding_Region_Tests_Succeeded;
    int64_t Calls_To_Noise, Calls_To_DNoise;
    int64_t Shadow_Ray_Tests, Shadow_Rays_Succeeded;
    int64_t Reflected_Rays_Traced;
    int64_t Refracted_Rays_Traced, Transmitted_Rays_Traced;
};

extern constinit thread_local Statistics Stats;

void Add_Statistics(Statistics *total, const Statistics *part);

void usage();
void init_vars();
void get_defaults();
void read_options(const char *line);
void parse_option(const char *word);
void parse_file_name(const char *name);
void Print_Options();
void print_stats();
void close_all();
FILE *Locate_File(const char *name, const char *mode);

int Trace_Main(int argc, char **argv);

// ---------------------------------------------------------------- output while rendering

// Text for the standard output. On the main thread it is printed at once; on
// a render worker it is kept with the worker's task, so that it can be
// printed in raster order.
void Out_Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Where a worker's text goes while it traces; null on the main thread.
extern constinit thread_local std::string *Captured_Output;

// A fatal error found while rendering: the text of its message, the stream
// it belongs to and whether close_all runs before the exit.
struct Render_Failure {
    std::string text;
    bool to_stderr;
    bool close;
    int status;
};

// Set on render workers: a fatal error is thrown as Render_Failure instead
// of ending the program, and handled when the committer reaches its pixel.
extern constinit thread_local bool Defer_Fatal_Errors;

// Ends the program with a message: printed to standard error (or standard
// output) after the text already printed, close_all first when close is set.
[[noreturn]] void Fatal(bool to_stderr, bool close, int status, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// Carries out a Render_Failure on the main thread.
[[noreturn]] void Fail(const Render_Failure &failure);

// Ends the program at once with the given status, flushing standard output
// and standard error first (other threads may still be running).
[[noreturn]] void Exit_Program(int status);

#endif
