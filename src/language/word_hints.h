// What a scene error says about a word that is not what was wanted: the
// keyword or declared name it is close to, and that keywords are upper case.
#ifndef TRACE_LANGUAGE_WORD_HINTS_H
#define TRACE_LANGUAGE_WORD_HINTS_H

#include <string>
#include <vector>

// The edit distance of a and b (an insertion, a deletion, a change or two
// neighbours swapped each count one), letters compared without case.
int Word_Distance(const std::string &a, const std::string &b);

// A line for the word found, or "": "Keywords are upper case: write SPHERE"
// when only case sets it apart from a keyword; "Did you mean ...?" naming
// the closest keyword or declared name (preferred first among equals) when
// one is close enough; otherwise, for a word with lower-case letters where
// a keyword was wanted, that keywords are upper case.
std::string Word_Hint(const std::string &word, const std::vector<std::string> &declared,
                      const std::string &preferred, bool keyword_wanted);

#endif
