/*
 * Ends the program, with or without a message. Fatal formats its text into a Render_Failure, then
 * throws it when the calling thread has Defer_Fatal_Errors set, or hands it to Fail, which prints
 * it and finishes through Exit_Program.
 */
#include "core/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/progress_line.h"
#include "core/text_output.h"

constinit thread_local bool Defer_Fatal_Errors = false;

static void (*Release_Terminal)() = nullptr;
static void (*Close_Output)() = nullptr;

void Set_Ending_Actions(void (*release_terminal)(), void (*close_output)()) {
    Release_Terminal = release_terminal;
    Close_Output = close_output;
}

void close_all() {
    if (Release_Terminal != nullptr) Release_Terminal();
    if (Close_Output != nullptr) Close_Output();
}

void Exit_Program(int status) {
    Progress_Clear();
    // Leave the terminal as it was found, whatever path ends the program.
    if (Release_Terminal != nullptr) Release_Terminal();
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit runs no atexit handlers or static destructors, so objects that other threads still use
    // stay intact.
    std::_Exit(status);
}

void Fail(const Render_Failure &failure) {
    Progress_Clear();
    FILE *stream = failure.to_stderr ? stderr : stdout;
    std::fflush(stdout);
    std::fputs(failure.text.c_str(), stream);
    std::fflush(stream);
    // With close set, Release_Terminal runs here and again in Exit_Program, so it has to bear a
    // second call.
    if (failure.close) close_all();
    Exit_Program(failure.status);
}

void Fatal(bool to_stderr, bool close, int status, const char *format, ...) {
    va_list args;
    va_start(args, format);
    Render_Failure failure{Format_Text(format, args), to_stderr, close, status};
    va_end(args);
    if (Defer_Fatal_Errors) throw failure;
    Fail(failure);
}
