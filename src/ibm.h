// The console and display layer: the preview of the picture on the terminal,
// the key test of early exit, the end-of-run prompt, and the program's own
// pseudo-random generator.
#ifndef TRACE_IBM_H
#define TRACE_IBM_H

#include <cstdint>

// The generator: state = state * 1103515245 + 12345 (mod 2^32), result
// (state >> 16) & 0x7FFF. Per thread; state 1 at start.
namespace prng {
void srand(unsigned seed);
int rand();
}

// The display.
extern int16_t whichvga;
extern int16_t svga_width, svga_height;

void display_init(int width, int height);
void display_plot(int x, int y, unsigned char red, unsigned char green, unsigned char blue);
void display_finished();
void display_close();

// The console: a key-hit test and taking one key. Early exit turns the
// terminal to non-canonical, no-echo input for the render.
void console_init();
int kbhit();
int getch();
void console_restore();

#endif
