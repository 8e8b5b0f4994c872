// The preview of the picture on the terminal while it renders, in the grey
// levels of a VGA display mode (or in colour with +dT), and the end-of-run
// prompt.
#ifndef TRACE_DISPLAY_TERMINAL_PREVIEW_H
#define TRACE_DISPLAY_TERMINAL_PREVIEW_H

#include <cstdint>
#include <string>

// The display.
extern int16_t whichvga;
extern int16_t vga_512K;
extern int16_t svga_width, svga_height;

void display_init(int width, int height);
void display_plot(int x, int y, unsigned char red, unsigned char green, unsigned char blue);
void display_finished();
void display_close();

// The 64 grey levels: entry i of the colour table is (i, i, i), 0..63 per
// channel; the other entries stay black.
void pallete_init();
void set_pallette_register(int index, int red, int green, int blue);

// The part of display_init that needs no screen: chooses whichvga and the
// mode size for a picture of width x height, clears the framebuffer of the
// mode and loads the palette. display_init calls it, then opens the preview.
void display_mode_init(int width, int height);

// The mode's screen: svga_width x svga_height bytes, row by row, each a grey
// level 0..63 (an index into the colour table). Empty before display_mode_init.
const unsigned char *display_framebuffer();

// The colour table: 256 entries of red, green, blue, 0..63 each.
const unsigned char *display_palette();

// The display letter of the colour preview (+dT): the picture in its own
// colours, at the size of the 640 x 480 mode, instead of the grey levels.
constexpr char DISPLAY_COLOUR_LETTER = 'T';

// With the colour letter: the mode's screen as red, green, blue bytes
// (0..255) per pixel, row by row; otherwise null.
const unsigned char *display_colour_framebuffer();

// The preview on the terminal. The picture is drawn in cells of two pixels
// (upper half block, foreground above, background below), fitted into the
// terminal with the picture's own proportions.
struct Preview_Layout {
    int columns;    // character cells across
    int half_rows;  // pixels down: two per character row
};
Preview_Layout preview_fit(int terminal_columns, int terminal_rows, int picture_width,
                           int picture_height);

// A channel of the colour table (0..63) as a 24-bit terminal colour channel.
int preview_channel(int level);

// The text that draws the whole framebuffer of the current mode on a
// terminal of the given size (cursor moves, colours, half blocks; no clear).
std::string preview_frame_text(int terminal_columns, int terminal_rows);

#endif
