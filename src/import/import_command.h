// trace --import MODEL [OUTPUT]: a model of a modelling tool written as an
// include file of the scene language.
#ifndef TRACE_IMPORT_IMPORT_COMMAND_H
#define TRACE_IMPORT_IMPORT_COMMAND_H

#include <string>

// Whether a word is a keyword of the scene language, which a declared name
// must not be. Given by the caller: the importer knows no parser.
using Reserved_Word_Test = bool (*)(const char *word);

// The words after --import. Returns the exit status: 0 when the file is
// written, 1 (with one line on the standard error) when nothing is.
int Import_Main(int count, char **words, Reserved_Word_Test reserved);

// The identifier a model file is declared as: its stem with every byte
// that an identifier cannot hold made "_", "_" before a leading digit, at
// most 39 characters, and "_" after a keyword.
std::string Model_Identifier(const std::string &path, Reserved_Word_Test reserved);

#endif
