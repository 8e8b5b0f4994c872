/*
 * Turns option words that were misread, and settings that do not fit together, into one-line
 * warnings on the standard error. Nothing here changes a setting: the functions read Options, the
 * output name and format, the line range and the picture size as they stand when called. The
 * per-word warnings are therefore called by parse_option while words are still being read, and a
 * value they report as staying can still be changed by a later word. The two output warnings judge
 * the final settings and belong after the last word.
 */
#include "app/option_warnings.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/settings.h"
#include "language/word_hints.h"
#include "scene/frame.h"

namespace {

// The standard output is flushed first, so that where both streams reach one terminal or file the
// warning follows the text printed before it.
void warn(const std::string &text) {
    std::fflush(stdout);
    std::fprintf(stderr, "Warning: %s\n", text.c_str());
    std::fflush(stderr);
}

// What each number option sets and a number it could be given.
struct Number_Option {
    char letter;
    const char *what;
    const char *example;
};

const Number_Option NUMBER_OPTIONS[] = {
    {'e', "the last line", "20"}, {'h', "the height", "240"}, {'q', "the quality", "9"},
    {'s', "the first line", "10"}, {'w', "the width", "320"},
};

// Expects a lower-case letter, as parse_option passes it; null for a letter that takes no number.
const Number_Option *number_option(char letter) {
    for (const Number_Option &o : NUMBER_OPTIONS)
        if (o.letter == letter) return &o;
    return nullptr;
}

// The default stands for w, so the letter must already have been found by number_option.
int current_value(char letter) {
    switch (letter) {
        case 'e': return Last_Line;
        case 'h': return Frame.Screen_Height;
        case 'q': return Quality;
        case 's': return First_Line;
        default: return Frame.Screen_Width;
    }
}

std::string lower(const std::string &text) {
    std::string result = text;
    for (char &c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// The format letter an output name's extension stands for; '?' for a
// picture format that trace does not write, 0 for no telling extension.
char format_of_extension(const char *name) {
    const char *dot = std::strrchr(name, '.');
    const char *slash = std::strrchr(name, '/');
    // A dot before the last slash belongs to a directory: "out.d/picture" has no extension and
    // gives 0.
    if (dot == nullptr || (slash != nullptr && dot < slash)) return 0;
    std::string extension = lower(dot + 1);
    if (extension == "tga") return 't';
    if (extension == "png") return 'p';
    if (extension == "dis") return 'd';
    if (extension == "r8" || extension == "g8" || extension == "b8") return 'r';
    for (const char *other :
         {"jpg", "jpeg", "gif", "bmp", "ppm", "pgm", "tif", "tiff", "webp", "iff"})
        if (extension == other) return '?';
    return 0;
}

const char *format_name(char letter) {
    switch (letter) {
        case 't': return "Targa";
        case 'p': return "PNG";
        case 'd': return "dump";
        case 'r': return "raw";
        // The empty name marks a format letter unknown here, which keeps Warn_Of_Output_Extension
        // silent.
        default: return "";
    }
}

}  // namespace

bool Is_Number_Word(const char *text) {
    if (*text == '+' || *text == '-') text++;
    // At least one digit is required, so an empty text or a lone sign is no number.
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    while (std::isdigit(static_cast<unsigned char>(*text))) text++;
    return *text == '\0';
}

// The word must hold a sign and a letter, since word[1] and word[2] are read. For "+w" followed by
// "320", with the width at 100, it says that +w needs its number right after the letter, shows
// +w320, and adds that the width stays 100.
void Warn_Of_Unread_Number(const char *word, char letter, const char *next) {
    const Number_Option *option = number_option(letter);
    if (option == nullptr) return;
    std::string sign(1, word[0] == '-' ? '-' : '+');
    std::string written = sign + word[1];
    std::string example = next != nullptr && Is_Number_Word(next) ? next : option->example;
    char stays[80];
    // -1 is what init_vars sets when no last line is given; printed as a number it would tell the
    // user nothing.
    if (letter == 'e' && Last_Line == -1)
        std::snprintf(stays, sizeof stays, " (the last line stays the height's)");
    else
        std::snprintf(stays, sizeof stays, " (%s stays %d)", option->what, current_value(letter));
    // Only a bare letter can have its number in the next word. In "+wabc" something else is
    // attached, so the table's example is shown instead.
    if (word[2] == '\0') {
        warn(written + " needs its number right after the letter: " + written + example + stays);
    } else {
        warn(std::string(word) + " is not read: " + written + " needs a whole number right after "
             "the letter, as in " + written + option->example + stays);
    }
    // -h and -help look for help, and find the height.
    if (letter == 'h' && word[0] == '-' && (word[2] == '\0' || lower(word + 1) == "help"))
        warn("-h sets the height; for the list of options, give --help");
}

void Warn_Of_Name_Apart(const char *word, const char *next) {
    char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(word[1])));
    const char *what = letter == 'l' ? "directory" : "file name";
    // A next word that begins with a sign is taken for another option, and a placeholder is shown
    // in place of the name.
    std::string example = next != nullptr && next[0] != '+' && next[0] != '-'
                              ? next
                              : (letter == 'l' ? "DIRECTORY" : letter == 'i' ? "scene.dat" : "picture.tga");
    warn(std::string(word) + " needs its " + what + " right after the letter: " + word + example);
}

// Called for every number option that was read, but only q has a range here. The value is not
// clamped: after "+q12" parse_option still stores 12.
void Warn_Of_Range(const char *word, char letter, int value) {
    if (letter == 'q' && (value < 0 || value > 9))
        warn(std::string(word) + ": the quality goes from 0 (rough) to 9 (full); " +
             std::to_string(value) + " is taken as it is");
}

void Hint_After_Invalid_Option(const char *word) {
    static const char *const WORDS[] = {"--help", "--version", "--exact-band", "--join"};
    std::string text = lower(word);
    // Only words that begin with two dashes are compared; the rest get the general hint. The first
    // known word within distance 2 wins.
    if (text.rfind("--", 0) == 0) {
        for (const char *known : WORDS)
            if (Word_Distance(text, known) <= 2) {
                warn(std::string("did you mean ") + known + "?");
                return;
            }
    }
    warn("--help lists the options");
}

// The reason comes as an argument because the stream calls in warn could change errno before it is
// put into words.
void Warn_Of_Missing_Option_File(const char *name, int error) {
    warn(std::string(name) + " is named as a file of options, and it cannot be opened (" +
         std::strerror(error) + "); to render a scene, give it with +i, as in +i" + name);
}

void Warn_Of_Output_Name_Without_File_Output() {
    if (Output_File_Name[0] == '\0' || (Options & OPTION_FILE_OUTPUT)) return;
    char letter = format_of_extension(Output_File_Name);
    // An extension that names no writable format leads to a plain +f, which parse_option takes as
    // Targa; "out.png" leads to +fp.
    std::string add = letter != 0 && letter != '?' ? std::string("+f") + letter : "+f";
    warn(std::string("no output file is written: add ") + add + " to write " + Output_File_Name);
}

void Warn_Of_Output_Extension() {
    char letter = format_of_extension(Output_File_Name);
    // With no format chosen the picture counts as a dump, so "a.tga" is warned of then as well.
    char written = OutputFormat == '\0' ? 'd' : OutputFormat;
    if (letter == 0 || letter == written || *format_name(written) == '\0') return;
    std::string text = std::string(Output_File_Name) + " is written as a " + format_name(written) +
                       " file (+f" + written + ")";
    if (letter == '?')
        text += ": trace writes Targa (+ft), dump (+fd), raw (+fr) and PNG (+fp)";
    else
        text += std::string("; for a ") + format_name(letter) + " file give +f" + letter;
    warn(text);
}
