// The option words: from trace.def, ORVOOPT, option files and the command
// line, into the settings.
#ifndef TRACE_APP_OPTIONS_H
#define TRACE_APP_OPTIONS_H

// The settings before any option word.
void init_vars();
// trace.def, then ORVOOPT.
void get_defaults();
// A line of option words, each starting with a sign.
void read_options(const char *line);
// One option word.
void parse_option(const char *word);
// A command-line word without a sign: a file of option words.
void parse_file_name(const char *name);
// The words of the command line in order (argv[1] to argv[argc - 1]), each
// an option word or an option file.
void parse_command_line(int argc, char **argv);

// Copies name into target (FILE_NAME_SIZE bytes); a longer name ends the
// program with "<what> file name is too long".
void copy_file_name(char *target, const char *name, const char *what);

#endif
