/*
 * Formats printf-style text and sends it to the thread's Captured_Output, or to standard output
 * when that is null.
 */
#include "core/text_output.h"

#include <cstdarg>
#include <cstdio>

#include "core/progress_line.h"

constinit thread_local std::string *Captured_Output = nullptr;

std::string Format_Text(const char *format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    // This pass only measures; it uses up its argument list, hence the copy. A formatting error
    // gives an empty string.
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

void Out_Printf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    if (Captured_Output != nullptr) {
        Captured_Output->append(Format_Text(format, args));
    } else {
        Progress_Clear();
        std::vprintf(format, args);
    }
    va_end(args);
}
