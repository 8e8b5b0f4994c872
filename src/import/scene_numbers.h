// Numbers as the scene language reads them back: the shortest decimal that
// reads as the same double (at most 17 significant digits), and no "+" in
// an exponent (the tokenizer ends a number there). A minus sign is the parser's negation,
// which gives back the same double, negative zero included.
#ifndef TRACE_IMPORT_SCENE_NUMBERS_H
#define TRACE_IMPORT_SCENE_NUMBERS_H

// The longest text written, with room to spare.
inline constexpr int SCENE_NUMBER_ROOM = 32;

// Writes a finite value at `at`, which has SCENE_NUMBER_ROOM bytes; returns
// the end of the text (not terminated).
char *Write_Scene_Number(char *at, double value);

#endif
