// trace --join: the command's words, the parts read and checked, the
// joined picture written, and one line on the standard error when it is
// refused.
#include "app/join.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pictures/bands.h"

namespace {

// The sizes of the raw files, as trace takes them.
constexpr int MAX_SIZE = 32767;

int refuse(const std::string &problem) {
    std::fprintf(stderr, "trace --join: %s\n", problem.c_str());
    return 1;
}

// For mistakes in the words themselves; refuse is for parts that cannot be read or joined and for
// a picture that cannot be written.
int usage(const std::string &problem) {
    std::fprintf(stderr,
                 "trace --join: %s\n"
                 "Usage: trace --join OUTPUT PART...\n"
                 "       trace --join +wWIDTH +hHEIGHT OUTPUT PART...   (raw: base names, in "
                 "picture order)\n",
                 problem.c_str());
    return 1;
}

// A size word: +w or +h (either sign, either case) and a whole number.
bool size_word(const char *word, char *letter, long *value) {
    // A sign alone is refused here, which also keeps word + 2 below within the string.
    if ((word[0] != '+' && word[0] != '-') || word[1] == '\0') return false;
    *letter = static_cast<char>(std::tolower(static_cast<unsigned char>(word[1])));
    const char *digits = word + 2;
    // strtol would skip spaces and take a second sign, so +w+5 must be stopped before it.
    if (!std::isdigit(static_cast<unsigned char>(*digits))) {
        *value = -1;
        // True with -1 means a known shape with a bad number: the caller's range check then names
        // the size instead of calling the word unknown.
        return true;
    }
    char *end = nullptr;
    *value = std::strtol(digits, &end, 10);
    // Anything after the digits spoils the number: +w640x gives -1. A number too big for long
    // comes back as LONG_MAX and fails the caller's range check.
    if (*end != '\0') *value = -1;
    return true;
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

int Join_Main(int count, char **words) {
    long width = 0, height = 0;
    int i = 0;
    // Size words come first: the loop stops at the first word without a sign, which is OUTPUT. A
    // repeated size replaces the earlier one.
    for (; i < count && (words[i][0] == '+' || words[i][0] == '-'); i++) {
        char letter;
        long value;
        // letter and value are set only when size_word succeeds, so its result has to be tested
        // first.
        if (!size_word(words[i], &letter, &value) || (letter != 'w' && letter != 'h'))
            return usage(std::string("unknown word ") + words[i]);
        if (value < 1 || value > MAX_SIZE)
            return usage(std::string(words[i]) + ": the " + (letter == 'w' ? "width" : "height") +
                         " must be 1 to " + std::to_string(MAX_SIZE));
        (letter == 'w' ? width : height) = value;
    }
    if (i >= count) return usage("no OUTPUT");
    std::string output = words[i++];
    if (i >= count) return usage("no PART to join");

    // 0 can only mean not given, since the check above lets nothing below 1 through.
    const bool raw = width != 0 || height != 0;
    if (raw && (width == 0 || height == 0))
        return usage("raw bands need both +wWIDTH and +hHEIGHT");

    std::vector<Band_Part> parts;
    parts.reserve(static_cast<size_t>(count - i));
    std::string problem;
    for (; i < count; i++) {
        Band_Part part;
        std::string name = words[i];
        bool read = raw ? Read_Raw_Band_Part(name, static_cast<int>(width),
                                             static_cast<int>(height), &part, &problem)
                        : Read_Band_Part(name, &part, &problem);
        if (!read) {
            // The most likely slip: the other kind of part.
            if (!raw && !exists(name) && exists(name + ".r8"))
                problem += " (raw bands are joined with +wWIDTH +hHEIGHT and their base names)";
            else if (raw && exists(name) && !exists(name + ".r8"))
                problem += " (with +w and +h the parts are the base names of raw bands)";
            return refuse(problem);
        }
        parts.push_back(std::move(part));
    }

    Join_Plan plan;
    // By now every part has been read, so a bad one has ended the command before OUTPUT is
    // touched.
    if (!Plan_Join(parts, &plan, &problem)) return refuse(problem);
    if (!Write_Joined_Picture(parts, plan, output, &problem)) return refuse(problem);
    return 0;
}
