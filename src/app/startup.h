// The entry of the program: the start-up sequence, from the title and the
// option words through parsing and rendering to the statistics.
#ifndef TRACE_APP_STARTUP_H
#define TRACE_APP_STARTUP_H

// The display has been opened.
extern int Display_Started;

int Trace_Main(int argc, char **argv);

#endif
