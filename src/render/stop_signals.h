// Ctrl-C, SIGTERM and SIGHUP while rendering stop the render as a key of
// +x does, at the next pixel: the lines finished are committed, the output
// closed, and one line on the standard error says where the render got to.
// The program then ends by the signal. A second signal ends it at once.
#ifndef TRACE_RENDER_STOP_SIGNALS_H
#define TRACE_RENDER_STOP_SIGNALS_H

#include <csignal>

// The signal that asked the render to stop; 0 while none has.
extern volatile sig_atomic_t Stop_Signal;

// Takes the three signals over for the render (after the preview and the
// console keys have set theirs, which a second signal still reaches). A
// signal the program was started to ignore stays ignored.
void Install_Stop_Signals();

// Gives the three signals back once the last pixel is traced (the prompt
// at the end of a preview waits for a key, and Ctrl-C must end it). A
// signal that came after the last pixel is raised again now.
void Release_Stop_Signals();

// Ends the program by Stop_Signal, as the signal would have.
[[noreturn]] void End_By_Stop_Signal();

#endif
