// What the program prints of itself.
#ifndef TRACE_APP_PRINTOUTS_H
#define TRACE_APP_PRINTOUTS_H

// The usage text on the standard output.
void print_usage_text();
// What --help adds after the usage text: the words beyond the described ones.
void print_additions();
// The usage text, then the end with status 1.
[[noreturn]] void usage();
// "Options in effect: " and the settings.
void Print_Options();
// The statistics of the render.
void print_stats();

#endif
