/*
 * Turns an error kind into one line of text, and does nothing unless OPTION_DEBUG is set. The line
 * goes through Out_Printf, so on a render worker it joins the captured text instead of being
 * printed at once.
 */
#include "core/math_errors.h"

#include "core/settings.h"
#include "core/text_output.h"

void matherr(Math_Error_Kind kind, const char *name) {
    if (!(Options & OPTION_DEBUG)) return;
    switch (kind) {
    case MATH_DOMAIN:
        Out_Printf("DOMAIN error in '%s'\n", name);
        break;
    case MATH_SING:
        Out_Printf("SING   error in '%s'\n", name);
        break;
    case MATH_OVERFLOW:
        Out_Printf("OVERFLOW error in '%s'\n", name);
        break;
    case MATH_UNDERFLOW:
        Out_Printf("UNDERFLOW error in '%s'\n", name);
        break;
    case MATH_TLOSS:
        Out_Printf("TLOSS error in '%s'\n", name);
        break;
    case MATH_PLOSS:
        Out_Printf("PLOSS error in '%s'\n", name);
        break;
    }
}
