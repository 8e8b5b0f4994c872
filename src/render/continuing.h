// Continuing an interrupted render.
#ifndef TRACE_RENDER_CONTINUING_H
#define TRACE_RENDER_CONTINUING_H

// Reads back the lines of the output file (open for reading), shows them
// with +d, sets First_Line after the last whole one, cuts off a line that
// was being written, and reopens the file for appending.
void Read_Rendered_Part();

#endif
