// Finding the scene, its INCLUDE files and its pictures.
#ifndef TRACE_CORE_LOCATE_FILE_H
#define TRACE_CORE_LOCATE_FILE_H

#include <cstdio>

// Opens name as written, or else joined to each library directory in turn
// ("dir/name"); null when none opens.
FILE *Locate_File(const char *name, const char *mode);

#endif
