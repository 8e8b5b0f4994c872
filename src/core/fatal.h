// The one way the program ends on an error, and the endings themselves.
#ifndef TRACE_CORE_FATAL_H
#define TRACE_CORE_FATAL_H

#include <string>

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
// and standard error first (other threads may still be running). The
// terminal is given back first.
[[noreturn]] void Exit_Program(int status);

// Leaves the display, gives the terminal back and closes the output file.
void close_all();

// What the endings do that this layer cannot name: release_terminal leaves
// the preview and the console keys (at every ending), close_output closes
// the output file (in close_all, after release_terminal). Either may be
// null.
void Set_Ending_Actions(void (*release_terminal)(), void (*close_output)());

#endif
