// Finding the scene, its INCLUDE files and its pictures.
#ifndef TRACE_CORE_LOCATE_FILE_H
#define TRACE_CORE_LOCATE_FILE_H

#include <cstdio>
#include <string>

// Opens name as written, or else joined to each library directory in turn
// ("dir/name"); null when none opens. A directory is not a file that opens.
// Every file opened is recorded as an input of the run.
FILE *Locate_File(const char *name, const char *mode);

// Why the last Locate_File found nothing: the system's error of the most
// telling attempt (a file that is there but cannot be read rather than one
// that is not there).
int Locate_File_Error();

// The path at which the file of that name was found, for reading it again;
// empty when no search has found it.
std::string Located_Path(const char *name);

// The lines that follow the message that the last search did not find name:
// why, the paths tried, where the scene names it (from the hook below) and
// how to add a directory to look in.
std::string Missing_File_Note(const char *name);

// The lines that say where the scene being read names a file; the scene
// reader sets it.
void Set_File_Place_Note(std::string (*place)());

#endif
