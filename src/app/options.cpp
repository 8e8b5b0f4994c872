// The option words: from trace.def, ORVOOPT, option files and the command
// line, into the settings.
#include "app/options.h"

#include <cerrno>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/option_warnings.h"
#include "core/fatal.h"
#include "core/input_files.h"
#include "core/settings.h"
#include "core/statistics.h"
#include "pictures/output_file.h"

void init_vars() {
    Options = 0;
    Quality = 9;
    First_Line = 0;
    Last_Line = -1;
    Last_Line_Given = false;
    Antialias_Threshold = 0.3;
    Exact_Band = false;
    File_Buffer_Size = 0;
    OutputFormat = '\0';
    DisplayFormat = '\0';
    std::strcpy(Input_File_Name, "object.dat");
    Output_File_Name[0] = '\0';
    for (char *&path : Library_Paths) path = nullptr;
    Library_Path_Index = 0;
    Output_File_Handle = nullptr;
    Frame.Screen_Width = 100;
    Frame.Screen_Height = 100;
    Stats = Statistics{};
}

// Reads a decimal integer as "%d" would: optional white space and sign, then
// digits. Values beyond the range of int are clamped rather than left to
// overflow.
static bool scan_int(const char *text, int *value) {
    const char *p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        if (v < 10000000000LL) v = v * 10 + (*p - '0');
        p++;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    *value = static_cast<int>(v);
    return true;
}

// First_Line and Last_Line are 16-bit fields: a number beyond their range
// is held at its end, so that the render loop's arithmetic on them (one line
// before the first, one before the last) cannot overflow.
static int line_number(int value) {
    if (value > INT16_MAX) return INT16_MAX;
    if (value < INT16_MIN) return INT16_MIN;
    return value;
}

static bool scan_double(const char *text, double *value) {
    return std::sscanf(text, "%lf", value) == 1;
}

void copy_file_name(char *target, const char *name, const char *what) {
    if (std::strlen(name) >= static_cast<size_t>(FILE_NAME_SIZE))
        Fatal(true, false, 1, "\n%s file name is too long (at most %d characters): %s\n", what,
              FILE_NAME_SIZE - 1, name);
    std::strcpy(target, name);
}

// The command-line word after the one being read, for the warning of a
// number given as a word of its own.
static const char *Next_Word = nullptr;

// A number option's number: read, or warned of; a number read is checked
// against the option's range.
static bool number_of(const char *word, char letter, const char *argument, int *number) {
    if (scan_int(argument, number)) {
        Warn_Of_Range(word, letter, *number);
        return true;
    }
    Warn_Of_Unread_Number(word, letter, Next_Word);
    return false;
}

void parse_option(const char *word) {
    bool plus = word[0] != '-';
    char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(word[1])));
    const char *argument = word[1] != '\0' ? word + 2 : word + 1;
    unsigned bit = 0;
    int number;

    switch (letter) {
    case 'a': {
        double threshold;
        if (scan_double(argument, &threshold)) Antialias_Threshold = threshold;
        bit = OPTION_ANTIALIAS;
        break;
    }
    case 'b': {
        // Kilobytes into a signed 16-bit byte count, wrapping as 16-bit
        // arithmetic does; a bare b takes the current size as its number.
        int kilobytes = File_Buffer_Size;
        if (scan_int(argument, &number)) kilobytes = number;
        int64_t bytes = static_cast<int64_t>(kilobytes) * 1024;
        int16_t wrapped = static_cast<int16_t>(static_cast<uint16_t>(bytes & 0xFFFF));
        File_Buffer_Size = wrapped < 512 ? 512 : wrapped;
        break;
    }
    case 'c':
        bit = OPTION_CONTINUE;
        break;
    case 'd':
        DisplayFormat = argument[0] != '\0'
                            ? static_cast<char>(std::toupper(static_cast<unsigned char>(argument[0])))
                            : '0';
        bit = OPTION_DISPLAY;
        break;
    case 'e':
        if (number_of(word, letter, argument, &number)) {
            Last_Line = line_number(number);
            Last_Line_Given = true;
        }
        break;
    case 'f':
        if (argument[0] == '\0')
            OutputFormat = 't';
        else if (std::isupper(static_cast<unsigned char>(argument[0])))
            OutputFormat = static_cast<char>(std::tolower(static_cast<unsigned char>(argument[0])));
        else
            OutputFormat = argument[0];
        bit = OPTION_FILE_OUTPUT;
        break;
    case 'h':
        if (number_of(word, letter, argument, &number)) Frame.Screen_Height = number;
        break;
    case 'i':
        if (argument[0] == '\0') Warn_Of_Name_Apart(word, Next_Word);
        copy_file_name(Input_File_Name, argument, "Input");
        break;
    case 'l': {
        if (argument[0] == '\0') Warn_Of_Name_Apart(word, Next_Word);
        if (Library_Path_Index >= MAX_LIBRARY_PATHS)
            Fatal(true, false, 1, "Too many library directories specified\n");
        if (std::strlen(argument) >= static_cast<size_t>(FILE_NAME_SIZE - 1))
            Fatal(true, false, 1,
                  "\nLibrary directory name is too long (at most %d characters): %s\n",
                  FILE_NAME_SIZE - 2, argument);
        char *copy = static_cast<char *>(std::malloc(std::strlen(argument) + 1));
        if (copy == nullptr) Fatal(true, false, 1, "Cannot allocate memory for library pathname\n");
        std::strcpy(copy, argument);
        Library_Paths[Library_Path_Index++] = copy;
        break;
    }
    case 'o':
        if (argument[0] == '\0') Warn_Of_Name_Apart(word, Next_Word);
        copy_file_name(Output_File_Name, argument, "Output");
        break;
    case 'p':
        bit = OPTION_PROMPT_EXIT;
        break;
    case 'q':
        if (number_of(word, letter, argument, &number)) Quality = number;
        break;
    case 's':
        // No line lies above the picture: a first line below 0 is held at 0.
        if (number_of(word, letter, argument, &number))
            First_Line = number < 0 ? 0 : line_number(number);
        break;
    case 'u':
        bit = OPTION_BOUNDING_HIERARCHY;
        break;
    case 'v':
        bit = OPTION_VERBOSE;
        break;
    case 'w':
        if (number_of(word, letter, argument, &number)) Frame.Screen_Width = number;
        break;
    case 'x':
        bit = OPTION_EARLY_EXIT;
        break;
    case 'z':
        bit = OPTION_DEBUG;
        break;
    case '-':
        // The words of the additions.
        if (std::strcmp(word, "--exact-band") == 0) {
            Exact_Band = true;
            return;
        }
        std::fprintf(stderr, "\nInvalid option: %s\n\n", word);
        Hint_After_Invalid_Option(word);
        return;
    default:
        std::fprintf(stderr, "\nInvalid option: %s\n\n", word);
        Hint_After_Invalid_Option(word);
        return;
    }
    if (bit != 0) {
        if (plus)
            Options |= bit;
        else
            Options &= ~bit;
    }
}

constexpr int OPTION_WORD_SIZE = 80;

// The option file named on the command line while it is read, and whether
// a word has been read from it: a file whose very first character is not a
// sign is most likely a scene given without +i.
static const char *Option_File_Word = nullptr;
static bool Option_File_Has_Words = false;

void read_options(const char *line) {
    char word[OPTION_WORD_SIZE];
    int length = 0;
    bool in_word = false;
    for (const char *p = line;; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\0') break;
        if (!in_word) {
            if (std::isspace(c)) continue;
            if (c == '+' || c == '-') {
                in_word = true;
                Option_File_Has_Words = true;
                length = 0;
                word[length++] = static_cast<char>(c);
                continue;
            }
            if (Option_File_Word != nullptr && !Option_File_Has_Words)
                Fatal(true, false, 1,
                      "\nBad default file format.  Offending char: (%c), val: %d.\n"
                      "%s is not a file of options: to render it, give the scene with +i%s\n",
                      static_cast<char>(c), static_cast<int>(c), Option_File_Word,
                      Option_File_Word);
            Fatal(true, false, 1, "\nBad default file format.  Offending char: (%c), val: %d.\n",
                  static_cast<char>(c), static_cast<int>(c));
        }
        if (std::isspace(c)) {
            word[length] = '\0';
            parse_option(word);
            in_word = false;
            continue;
        }
        if (length >= OPTION_WORD_SIZE - 1) {
            word[length] = '\0';
            Fatal(true, false, 1, "\nOption word is too long (at most %d characters): %s...\n",
                  OPTION_WORD_SIZE - 1, word);
        }
        word[length++] = static_cast<char>(c);
    }
    if (in_word) {
        word[length] = '\0';
        parse_option(word);
    }
}

// Lines of at most 255 characters; a longer line is taken in pieces.
static void read_option_file(FILE *file) {
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) read_options(line);
}

void get_defaults() {
    FILE *defaults = std::fopen("trace.def", "r");
    if (defaults != nullptr) {
        Record_Input_File(defaults, "trace.def");
        read_option_file(defaults);
        std::fclose(defaults);
    }
    const char *environment = std::getenv("ORVOOPT");
    if (environment != nullptr) read_options(environment);
}

// Off for the value of an option word written apart from it.
static bool Warn_Of_Missing_File = true;

void parse_file_name(const char *name) {
    static int file_names = 0;
    if (++file_names > 1)
        Fatal(true, false, 1, "\nOnly %d file names are allowed in a command line.", 1);
    FILE *file = std::fopen(name, "r");
    if (file == nullptr) {
        if (Warn_Of_Missing_File) Warn_Of_Missing_Option_File(name, errno);
        return;
    }
    Record_Input_File(file, name);
    Option_File_Word = name;
    Option_File_Has_Words = false;
    read_option_file(file);
    Option_File_Word = nullptr;
    std::fclose(file);
}

void parse_command_line(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        const char *word = argv[i];
        Next_Word = i + 1 < argc ? argv[i + 1] : nullptr;
        if (word[0] == '+' || word[0] == '-') {
            parse_option(word);
        } else {
            const char *before = argv[i - 1];
            // The value of an option word written apart from it, which
            // that option's warning has told of.
            bool bare = i > 1 && (before[0] == '+' || before[0] == '-') && before[1] != '\0' &&
                        before[2] == '\0';
            bool apart = bare && (std::strchr("iloILO", before[1]) != nullptr ||
                                  (std::strchr("ehqswEHQSW", before[1]) != nullptr &&
                                   Is_Number_Word(word)));
            Warn_Of_Missing_File = !apart;
            parse_file_name(word);
            Warn_Of_Missing_File = true;
        }
    }
    Next_Word = nullptr;
    Warn_Of_Output_Name_Without_File_Output();
}
