// Finding the scene, its INCLUDE files and its pictures.
#ifndef TRACE_CORE_LOCATE_FILE_H
#define TRACE_CORE_LOCATE_FILE_H

#include <cstdio>

// Opens name as written, or else joined to each library directory in turn
// ("dir/name"); null when none opens. A directory is not a file that opens.
// Every file opened is recorded as an input of the run.
FILE *Locate_File(const char *name, const char *mode);

// Why the last Locate_File found nothing: the system's error of the most
// telling attempt (a file that is there but cannot be read rather than one
// that is not there).
int Locate_File_Error();

#endif
