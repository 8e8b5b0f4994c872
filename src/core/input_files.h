// The files a run reads: the scene, its INCLUDE files, the pictures of its
// image maps and the files of options. They are kept by device and inode, so
// that the output file can be refused when it is one of them under any name.
#ifndef TRACE_CORE_INPUT_FILES_H
#define TRACE_CORE_INPUT_FILES_H

#include <cstdio>

// Notes a file just opened for reading under the given name.
void Record_Input_File(FILE *file, const char *name);

// The name under which the file at path was read, or null when the run has
// read no such file. Only regular files count: writing to a terminal, a pipe
// or /dev/null destroys nothing that was read.
const char *Input_File_Named(const char *path);

#endif
