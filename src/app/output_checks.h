// What the start-up makes sure of before the output file is opened.
#ifndef TRACE_APP_OUTPUT_CHECKS_H
#define TRACE_APP_OUTPUT_CHECKS_H

// Ends the program (status 1) when a file of the output is a file this run
// has read (the scene, an INCLUDE file, a picture, a file of options), under
// whatever name: writing it would destroy it.
void Refuse_Output_Over_Input();

#endif
