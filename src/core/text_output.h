// Text for the standard output while rendering.
#ifndef TRACE_CORE_TEXT_OUTPUT_H
#define TRACE_CORE_TEXT_OUTPUT_H

#include <cstdarg>
#include <string>

// On the main thread the text is printed at once; on a render worker it is
// kept with the worker's task, so that it can be printed in raster order.
void Out_Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Where a worker's text goes while it traces; null on the main thread.
extern constinit thread_local std::string *Captured_Output;

// The text of a printf format and its arguments.
std::string Format_Text(const char *format, va_list args);

#endif
