// The settings of a run, read from the option words: which options are on,
// the quality, the lines to render, the names of the files and the library
// directories searched for them.
#ifndef TRACE_CORE_SETTINGS_H
#define TRACE_CORE_SETTINGS_H

#include <cstdint>

constexpr int FILE_NAME_SIZE = 150;
constexpr int MAX_LIBRARY_PATHS = 10;

// Options bits.
constexpr unsigned OPTION_DISPLAY = 0x0001;
constexpr unsigned OPTION_VERBOSE = 0x0002;
constexpr unsigned OPTION_FILE_OUTPUT = 0x0004;
constexpr unsigned OPTION_PROMPT_EXIT = 0x0008;
constexpr unsigned OPTION_ANTIALIAS = 0x0010;
constexpr unsigned OPTION_DEBUG = 0x0020;
constexpr unsigned OPTION_EARLY_EXIT = 0x0080;
constexpr unsigned OPTION_CONTINUE = 0x0100;
// +u, an addition: rays walk a bounding hierarchy built after parsing.
constexpr unsigned OPTION_BOUNDING_HIERARCHY = 0x0200;

extern unsigned Options;
extern int Quality;
extern int First_Line;
extern int Last_Line;
extern bool Last_Line_Given;  // option e was given (a continued render otherwise ends at its file's height)
extern double Antialias_Threshold;
// --exact-band: a render of some lines of a picture (+s, +e) with +a also
// traces, without writing them, the lines around it that the anti-aliasing
// of a whole render compares them with, so that its lines are those of the
// whole render.
extern bool Exact_Band;
extern int16_t File_Buffer_Size;
extern char OutputFormat;
extern char DisplayFormat;
extern char Input_File_Name[FILE_NAME_SIZE];
extern char Output_File_Name[FILE_NAME_SIZE];
extern char *Library_Paths[MAX_LIBRARY_PATHS];
extern int Library_Path_Index;

#endif
