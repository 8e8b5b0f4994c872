// The console keys of early exit.
#ifndef TRACE_DISPLAY_CONSOLE_KEYS_H
#define TRACE_DISPLAY_CONSOLE_KEYS_H

// The console: a key-hit test and taking one key. Early exit turns the
// terminal to non-canonical, no-echo input for the render.
void console_init();
int kbhit();
int getch();
void console_restore();

// Forgets a key seen by kbhit but not taken (the end-of-run prompt takes
// its own).
void console_forget_key();

#endif
