// Whether +c could continue the output of this run: the one answer that the
// stop messages (+x, Ctrl-C, SIGTERM, SIGHUP) and +c itself give.
#ifndef TRACE_PICTURES_CONTINUABLE_OUTPUT_H
#define TRACE_PICTURES_CONTINUABLE_OUTPUT_H

#include <string>

#include "pictures/output_file.h"

// "" when the output named name can be continued: every format reads its
// lines back, from files that must be regular ones (or not there yet).
// Otherwise the file that is not a regular file: a pipe or a device is
// neither read back nor appended to, and a PNG written straight to one
// keeps no lines beside it.
std::string Output_Not_Continuable(const File_Handle *handle, const char *name);

#endif
