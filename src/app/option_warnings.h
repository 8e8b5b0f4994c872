// The warnings of option words that do not do what they look like: a number
// that is not read, a value beyond its range, an option file that is not
// there, an output file named but not written or named for another format,
// a word that looks for help. Each is a line on the standard error; the
// word still does what it always does.
#ifndef TRACE_APP_OPTION_WARNINGS_H
#define TRACE_APP_OPTION_WARNINGS_H

// Option letter (e, h, q, s or w) in word whose number cannot be read; next
// is the command-line word after it, or null.
void Warn_Of_Unread_Number(const char *word, char letter, const char *next);

// Option letter i, o or l in word with nothing after it; next is the
// command-line word after it, or null.
void Warn_Of_Name_Apart(const char *word, const char *next);

// A number read that lies outside what the option takes.
void Warn_Of_Range(const char *word, char letter, int value);

// After "Invalid option": the word that was meant.
void Hint_After_Invalid_Option(const char *word);

// An option file named on the command line that cannot be opened (error is
// the system's reason).
void Warn_Of_Missing_Option_File(const char *name, int error);

// After all the words: an output file named while none is written.
void Warn_Of_Output_Name_Without_File_Output();

// After the output format is chosen: a name whose extension says another
// format than the one written.
void Warn_Of_Output_Extension();

// True when text is a number as a command-line word: digits, perhaps a sign
// before them.
bool Is_Number_Word(const char *text);

#endif
