// Continuing an interrupted render.
#ifndef TRACE_RENDER_CONTINUING_H
#define TRACE_RENDER_CONTINUING_H

// Opens the output file for reading once it is sure that it can be
// continued: a regular file, with a picture size the renderer can take,
// holding the lines of a picture of that size one after another inside its
// height (bar a cut last line). Otherwise the program ends (status 1) with
// the file untouched. Takes the picture size from the file and fits the
// line range to it.
void Open_Continued_File();

// Reads back the lines of the output file (open for reading), shows them
// with +d, sets First_Line after the last whole one, cuts off a line that
// was being written, and reopens the file for appending. Says on the
// standard error from which line the render goes on, or that nothing is
// left to render.
void Read_Rendered_Part();

#endif
