// Runs the built trace binary in a fresh temporary directory and captures
// what a user would see: standard output, standard error, exit status and
// the files left behind.
#ifndef TRACE_TESTS_CLI_H
#define TRACE_TESTS_CLI_H

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "full_device.h"
#include "test_directory.h"

struct Trace_Run {
    std::string out;
    std::string err;
    int status = -1;   // exit status, or 128 + signal
    std::string dir;   // the directory the program ran in (kept until the process ends)
    std::string file(const std::string &name) const;  // bytes of a file in dir ("" if missing)
    bool exists(const std::string &name) const;
};

struct Trace_Setup {
    std::map<std::string, std::string> files;  // name (may contain '/') -> content
    std::map<std::string, std::string> env;    // extra environment (ORVOOPT, ORVO_THREADS, ...)
    std::string input;                         // standard input (not a terminal)
    std::string dir;                           // run in this existing directory instead of a new one
    std::function<void()> in_child;            // run in the child just before the program starts
};

// args are the words after the program name.
Trace_Run Run_Trace(const std::vector<std::string> &args, const Trace_Setup &setup = {});

// The title every run prints first.
extern const char *const TITLE;

// Standard error without the lines that follow a scene error to show its
// place ("scene.dat:3:1: ..." and the lines after it): what the described
// messages alone say.
std::string Without_Notes(const std::string &err);

// The standard output of a +u run without the lines that +u may change:
// the settings line, which says +u, and the counters of intersection and
// shadow tests, which count the tests made.
std::string Without_Test_Counters(const std::string &out);

// Reads a whole file; "" when it does not exist.
std::string Read_File(const std::string &path);

// Writes a file, making the directories of its path.
void Write_File(const std::string &path, const std::string &content);

#endif
