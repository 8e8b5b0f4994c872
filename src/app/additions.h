// The option words, commands and settings that the usage text does not
// list: printed by trace --help after it.
#ifndef TRACE_APP_ADDITIONS_H
#define TRACE_APP_ADDITIONS_H

// The table of the additions, after a heading, on the standard output.
void print_additions();

#endif
