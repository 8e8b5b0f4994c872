// The entry: settings from trace.def, ORVOOPT and the command line, the
// start-up sequence, the statistics and the program's endings.
#include "trace.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "ibm.h"

unsigned Options;
int Quality;
int First_Line;
int Last_Line;
bool Last_Line_Given;
double Antialias_Threshold;
int16_t File_Buffer_Size;
char OutputFormat;
char DisplayFormat;
char Input_File_Name[FILE_NAME_SIZE];
char Output_File_Name[FILE_NAME_SIZE];
char *Library_Paths[MAX_LIBRARY_PATHS];
int Library_Path_Index;
File_Handle *Output_File_Handle;
int Display_Started;

thread_local Statistics Stats;
thread_local std::string *Captured_Output = nullptr;
thread_local bool Defer_Fatal_Errors = false;

void Add_Statistics(Statistics *total, const Statistics *part) {
    static_assert(sizeof(Statistics) % sizeof(int64_t) == 0);
    int64_t *t = reinterpret_cast<int64_t *>(total);
    const int64_t *p = reinterpret_cast<const int64_t *>(part);
    for (size_t i = 0; i < sizeof(Statistics) / sizeof(int64_t); i++) t[i] += p[i];
}

// ---------------------------------------------------------------- output and endings

static std::string format_text(const char *format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

void Out_Printf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    if (Captured_Output != nullptr)
        Captured_Output->append(format_text(format, args));
    else
        std::vprintf(format, args);
    va_end(args);
}

void Exit_Program(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

void Fail(const Render_Failure &failure) {
    FILE *stream = failure.to_stderr ? stderr : stdout;
    std::fflush(stdout);
    std::fputs(failure.text.c_str(), stream);
    std::fflush(stream);
    if (failure.close) close_all();
    Exit_Program(failure.status);
}

void Fatal(bool to_stderr, bool close, int status, const char *format, ...) {
    va_list args;
    va_start(args, format);
    Render_Failure failure{format_text(format, args), to_stderr, close, status};
    va_end(args);
    if (Defer_Fatal_Errors) throw failure;
    Fail(failure);
}

void close_all() {
    if ((Options & OPTION_DISPLAY) && Display_Started) display_close();
    if (Output_File_Handle != nullptr && Output_File_Handle->File_Open)
        Output_File_Handle->Close_File(Output_File_Handle);
}

// ---------------------------------------------------------------- file search

FILE *Locate_File(const char *name, const char *mode) {
    FILE *file = std::fopen(name, mode);
    if (file != nullptr) return file;
    for (int i = 0; i < Library_Path_Index; i++) {
        char path[FILE_NAME_SIZE];
        int length = std::snprintf(path, sizeof path, "%s/%s", Library_Paths[i], name);
        if (length < 0 || length >= FILE_NAME_SIZE) continue;  // would not fit: never opened
        file = std::fopen(path, mode);
        if (file != nullptr) return file;
    }
    return nullptr;
}
