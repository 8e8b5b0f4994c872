// The entry: settings from trace.def, ORVOOPT and the command line, the
// start-up sequence, the statistics and the program's endings.
#include "trace.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "ibm.h"
#include "objects.h"
#include "parse.h"
#include "prioq.h"
#include "render.h"
#include "texture.h"
#include "tokenize.h"
#include "targa.h"
#include "dump.h"
#include "raw.h"

// OPTION_ bits: a plus sign before the option letter sets the bit, a minus sign clears it.
unsigned Options;
int Quality;
int First_Line;
int Last_Line;
// Set only when option e came with a number, so that a continued render can tell a chosen last
// line from the default one.
bool Last_Line_Given;
double Antialias_Threshold;
// In bytes; 0 until option b is read, and at least 512 after that.
int16_t File_Buffer_Size;
char OutputFormat;
char DisplayFormat;
char Input_File_Name[FILE_NAME_SIZE];
char Output_File_Name[FILE_NAME_SIZE];
// The first Library_Path_Index entries are in use, each a copy on the heap.
char *Library_Paths[MAX_LIBRARY_PATHS];
int Library_Path_Index;
File_Handle *Output_File_Handle;
// Set once display_init has returned, so that the endings close only a display that was opened.
int Display_Started;

// Each thread counts into its own copy without locking; Add_Statistics joins the copies.
constinit thread_local Statistics Stats{};
// While this is null, Out_Printf prints directly; otherwise the thread's text is appended to the
// string it points to.
constinit thread_local std::string *Captured_Output = nullptr;
// When true, Fatal throws its Render_Failure on this thread instead of ending the program.
constinit thread_local bool Defer_Fatal_Errors = false;

// Adds the two records as arrays of int64_t, so a new counter is included without a change here.
// Each field must be an int64_t: the assertion checks only the total size, and two 32-bit fields
// side by side would pass it.
void Add_Statistics(Statistics *total, const Statistics *part) {
    static_assert(sizeof(Statistics) % sizeof(int64_t) == 0);
    int64_t *t = reinterpret_cast<int64_t *>(total);
    const int64_t *p = reinterpret_cast<const int64_t *>(part);
    for (size_t i = 0; i < sizeof(Statistics) / sizeof(int64_t); i++) t[i] += p[i];
}

// ---------------------------------------------------------------- output and endings

static std::string format_text(const char *format, va_list args) {
    // Formatting uses up an argument list, so the measuring pass works on a copy and args is left
    // for the pass that writes.
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A formatting error gives a negative length, which yields an empty string.
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

// Direct output first clears the progress display, so that the two do not mix on one line;
// captured text leaves the terminal alone.
void Out_Printf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    if (Captured_Output != nullptr) {
        Captured_Output->append(format_text(format, args));
    } else {
        Progress_Clear();
        std::vprintf(format, args);
    }
    va_end(args);
}

// Shared by Exit_Program and close_all, so that the display is closed once, whichever of them
// comes first.
static bool Display_Closed = false;

// Ends the process through _Exit, which runs no destructors or exit handlers and need not flush
// streams; hence the explicit flushes. The output file is not closed here, so callers that want it
// closed run close_all first.
void Exit_Program(int status) {
    Progress_Clear();
    // Leave the terminal as it was found, whatever path ends the program.
    if ((Options & OPTION_DISPLAY) && Display_Started && !Display_Closed) {
        // Set before the call, so that an ending reached from inside display_close does not close
        // the display again.
        Display_Closed = true;
        display_close();
    }
    console_restore();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

// Reports a failure and ends the program. The message goes out before close_all, so it is seen
// even if closing fails in its turn, and stdout is flushed first to keep earlier output ahead of
// it.
void Fail(const Render_Failure &failure) {
    Progress_Clear();
    FILE *stream = failure.to_stderr ? stderr : stdout;
    std::fflush(stdout);
    std::fputs(failure.text.c_str(), stream);
    std::fflush(stream);
    if (failure.close) close_all();
    Exit_Program(failure.status);
}

// Does not return to its caller: it either throws the failure or ends the program through Fail.
// The text is formatted into the failure at once, so a thrown failure does not depend on the
// caller's arguments.
void Fatal(bool to_stderr, bool close, int status, const char *format, ...) {
    va_list args;
    va_start(args, format);
    Render_Failure failure{format_text(format, args), to_stderr, close, status};
    va_end(args);
    if (Defer_Fatal_Errors) throw failure;
    Fail(failure);
}

// Closes the display, restores the console and closes the output file. It copes with being called
// before there is a display or a file, as early failures do.
void close_all() {
    if ((Options & OPTION_DISPLAY) && Display_Started && !Display_Closed) {
        Display_Closed = true;
        display_close();
    }
    console_restore();
    if (Output_File_Handle != nullptr && Output_File_Handle->File_Open)
        Output_File_Handle->Close_File(Output_File_Handle);
}

// ---------------------------------------------------------------- file search

FILE *Locate_File(const char *name, const char *mode) {
    // The name is tried as given first, then under each library directory in the order the l
    // options added them. The caller owns the stream returned; null means that no place had the
    // file.
    FILE *file = std::fopen(name, mode);
    if (file != nullptr) return file;
    for (int i = 0; i < Library_Path_Index; i++) {
        char path[FILE_NAME_SIZE];
        // snprintf returns the length the whole path needs, so a result of FILE_NAME_SIZE or more
        // means the path was cut short.
        int length = std::snprintf(path, sizeof path, "%s/%s", Library_Paths[i], name);
        if (length < 0 || length >= FILE_NAME_SIZE) continue;  // would not fit: never opened
        file = std::fopen(path, mode);
        if (file != nullptr) return file;
    }
    return nullptr;
}

// ---------------------------------------------------------------- settings

static void print_usage_text();

// Ends with status 1, whereas the --help option prints the same text and returns 0.
void usage() {
    print_usage_text();
    Exit_Program(1);
}

static void print_usage_text() {
    static const char *const text[] = {
        "\nUsage:",
        "\n   trace  [+/-] Option1 [+/-] Option2",
        "\n",
        "\n Options:",
        "\n    dx = display in format x",
        "\n    v  = verbose",
        "\n    p  = prompt exit",
        "\n    x  = enable early exit by key hit",
        "\n    fx = write output file in format x",
        "\n         ft - Uncompressed Targa-24  fd - Orvo/QRT Dump  fr - 3 Raw Files",
        "\n    a  = perform antialiasing",
        "\n    c  = continue aborted trace",
        "\n    qx = image quality 0=rough, 9=full",
        "\n    lxxx = library path prefix",
        "\n    wxxx = width of the screen",
        "\n    hxxx = height of the screen",
        "\n    sxxx = start at line number xxx",
        "\n    exxx = end at line number xxx",
        "\n    bxxx = Use xxx kilobytes for output file buffer space",
        "\n    ifilename = input file name",
        "\n    ofilename = output file name",
        "\n\n",
    };
    for (const char *line : text) std::fputs(line, stdout);
}

// Sets the values that hold until trace.def, ORVOOPT or the command line changes them, so it has
// to run before the first option is read.
void init_vars() {
    Options = 0;
    Quality = 9;
    First_Line = 0;
    // Stands for "not given"; Trace_Main replaces it with the picture height once all options are
    // read.
    Last_Line = -1;
    Last_Line_Given = false;
    Antialias_Threshold = 0.3;
    File_Buffer_Size = 0;
    OutputFormat = '\0';
    DisplayFormat = '\0';
    std::strcpy(Input_File_Name, "object.dat");
    Output_File_Name[0] = '\0';
    for (char *&path : Library_Paths) path = nullptr;
    Library_Path_Index = 0;
    Output_File_Handle = nullptr;
    Display_Started = 0;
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
    // The increment steps past either sign, while only a minus makes the number negative.
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    // Without a digit *value is left untouched, so an option with no number keeps its earlier
    // setting.
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Growth stops once v reaches ten thousand million. The largest value possible is then
        // 99999999999, which fits a long long and is still far enough outside int to be clamped
        // below.
        if (v < 10000000000LL) v = v * 10 + (*p - '0');
        p++;
    }
    if (negative) v = -v;
    // 3000000000 becomes 2147483647, and -3000000000 becomes -2147483648.
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    *value = static_cast<int>(v);
    return true;
}

// First_Line and Last_Line are 16-bit fields: a number beyond their range
// is held at its end, so that the render loop's arithmetic on them (one line
// before the first, one before the last) cannot overflow.
static int line_number(int value) {
    // For example, 40000 becomes 32767 and -40000 becomes -32768.
    if (value > INT16_MAX) return INT16_MAX;
    if (value < INT16_MIN) return INT16_MIN;
    return value;
}

// Text after the number is ignored. When there is no number the result is false and *value is not
// written.
static bool scan_double(const char *text, double *value) {
    return std::sscanf(text, "%lf", value) == 1;
}

// The target must hold FILE_NAME_SIZE bytes. A name that leaves no room for the terminator ends
// the program instead of being cut; what names the file in the message.
static void copy_file_name(char *target, const char *name, const char *what) {
    if (std::strlen(name) >= static_cast<size_t>(FILE_NAME_SIZE))
        Fatal(true, false, 1, "\n%s file name is too long (at most %d characters): %s\n", what,
              FILE_NAME_SIZE - 1, name);
    std::strcpy(target, name);
}

// Takes one word made of a sign, a letter in either case and an argument joined to it: "+ft" gives
// plus, 'f' and "t". Switches set bit, which is applied after the switch statement. Options that
// only carry a value leave bit at 0, so their sign makes no difference.
void parse_option(const char *word) {
    bool plus = word[0] != '-';
    char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(word[1])));
    // For a word that is only a sign, argument points at the terminator instead of beyond it.
    const char *argument = word[1] != '\0' ? word + 2 : word + 1;
    unsigned bit = 0;
    int number;

    switch (letter) {
    case 'a': {
        double threshold;
        // A bare a changes only the switch and keeps the threshold already set.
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
        // 20 kilobytes give 20480, which fits. 40 give 40960, which wraps to -24576 and is then
        // raised to 512.
        int16_t wrapped = static_cast<int16_t>(static_cast<uint16_t>(bytes & 0xFFFF));
        File_Buffer_Size = wrapped < 512 ? 512 : wrapped;
        break;
    }
    case 'c':
        bit = OPTION_CONTINUE;
        break;
    case 'd':
        // The first character of the argument is kept in upper case; a bare d selects '0'.
        DisplayFormat = argument[0] != '\0'
                            ? static_cast<char>(std::toupper(static_cast<unsigned char>(argument[0])))
                            : '0';
        bit = OPTION_DISPLAY;
        break;
    case 'e':
        if (scan_int(argument, &number)) {
            Last_Line = line_number(number);
            Last_Line_Given = true;
        }
        break;
    case 'f':
        // A bare f selects Targa.
        if (argument[0] == '\0')
            OutputFormat = 't';
        else if (std::isupper(static_cast<unsigned char>(argument[0])))
            OutputFormat = static_cast<char>(std::tolower(static_cast<unsigned char>(argument[0])));
        else
            OutputFormat = argument[0];
        bit = OPTION_FILE_OUTPUT;
        break;
    case 'h':
        if (scan_int(argument, &number)) Frame.Screen_Height = number;
        break;
    case 'i':
        copy_file_name(Input_File_Name, argument, "Input");
        break;
    case 'l': {
        if (Library_Path_Index >= MAX_LIBRARY_PATHS)
            Fatal(true, false, 1, "Too many library directories specified\n");
        // The limit leaves room for the '/' that Locate_File adds and for the terminator.
        if (std::strlen(argument) >= static_cast<size_t>(FILE_NAME_SIZE - 1))
            Fatal(true, false, 1,
                  "\nLibrary directory name is too long (at most %d characters): %s\n",
                  FILE_NAME_SIZE - 2, argument);
        // The word may lie in the local buffer of read_options, which the next word overwrites, so
        // the directory needs a copy of its own.
        char *copy = static_cast<char *>(std::malloc(std::strlen(argument) + 1));
        if (copy == nullptr) Fatal(true, false, 1, "Cannot allocate memory for library pathname\n");
        std::strcpy(copy, argument);
        Library_Paths[Library_Path_Index++] = copy;
        break;
    }
    case 'o':
        copy_file_name(Output_File_Name, argument, "Output");
        break;
    case 'p':
        bit = OPTION_PROMPT_EXIT;
        break;
    case 'q':
        if (scan_int(argument, &number)) Quality = number;
        break;
    case 's':
        if (scan_int(argument, &number)) First_Line = line_number(number);
        break;
    case 'v':
        bit = OPTION_VERBOSE;
        break;
    case 'w':
        if (scan_int(argument, &number)) Frame.Screen_Width = number;
        break;
    case 'x':
        bit = OPTION_EARLY_EXIT;
        break;
    case 'z':
        bit = OPTION_DEBUG;
        break;
    default:
        // An unknown letter is only reported; reading goes on with the next option.
        std::fprintf(stderr, "\nInvalid option: %s\n\n", word);
        return;
    }
    if (bit != 0) {
        if (plus)
            Options |= bit;
        else
            Options &= ~bit;
    }
}

// Includes the terminator, so a word has at most 79 characters.
constexpr int OPTION_WORD_SIZE = 80;

// Splits a text into words at white space and hands each to parse_option: "+ft -w320" leads to two
// calls. in_word tells whether a word has been started, and length how much of it is stored.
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
                length = 0;
                word[length++] = static_cast<char>(c);
                continue;
            }
            // Outside a word only white space or a sign may appear, so an option text cannot name
            // a further option file.
            Fatal(true, false, 1, "\nBad default file format.  Offending char: (%c), val: %d.\n",
                  static_cast<char>(c), static_cast<int>(c));
        }
        if (std::isspace(c)) {
            word[length] = '\0';
            parse_option(word);
            in_word = false;
            continue;
        }
        // Checked before storing, which keeps the last element of word free for the terminator.
        if (length >= OPTION_WORD_SIZE - 1) {
            word[length] = '\0';
            Fatal(true, false, 1, "\nOption word is too long (at most %d characters): %s...\n",
                  OPTION_WORD_SIZE - 1, word);
        }
        word[length++] = static_cast<char>(c);
    }
    // The last word may end with the text itself, as in an environment value without a trailing
    // space.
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

// trace.def is read before ORVOOPT, so for the same setting the environment wins. Either may be
// missing without an error.
void get_defaults() {
    FILE *defaults = std::fopen("trace.def", "r");
    if (defaults != nullptr) {
        read_option_file(defaults);
        std::fclose(defaults);
    }
    const char *environment = std::getenv("ORVOOPT");
    if (environment != nullptr) read_options(environment);
}

// A command line word without a sign names a file of options, not the scene; the scene comes from
// option i. A second such word ends the program.
void parse_file_name(const char *name) {
    // Keeps its count between calls, and a name whose file cannot be opened counts too.
    static int file_names = 0;
    if (++file_names > 1)
        Fatal(true, false, 1, "\nOnly %d file names are allowed in a command line.", 1);
    FILE *file = std::fopen(name, "r");
    // A file that cannot be opened is passed over without a message.
    if (file == nullptr) return;
    read_option_file(file);
    std::fclose(file);
}

// Lists the settings in the form in which they could be typed. Options that carry only a value are
// shown with a minus, since parse_option ignores their sign.
void Print_Options() {
    std::printf("Options in effect: ");
    std::printf((Options & OPTION_CONTINUE) ? "+c " : "-c ");
    if (Options & OPTION_DISPLAY)
        std::printf("+d%c ", DisplayFormat);
    else
        std::printf("-d ");
    std::printf((Options & OPTION_VERBOSE) ? "+v " : "-v ");
    if (Options & OPTION_FILE_OUTPUT)
        std::printf("+f%c ", OutputFormat);
    else
        std::printf("-f ");
    std::printf((Options & OPTION_PROMPT_EXIT) ? "+p " : "-p ");
    std::printf((Options & OPTION_EARLY_EXIT) ? "+x " : "-x ");
    if (Options & OPTION_ANTIALIAS)
        std::printf("+a%f ", Antialias_Threshold);
    else
        std::printf("-a ");
    if (Options & OPTION_DEBUG) std::printf("+z ");
    // Shown in kilobytes again: 20480 bytes print as -b20.
    if (File_Buffer_Size != 0) std::printf("-b%d ", File_Buffer_Size / 1024);
    std::printf("-q%d -w%d -h%d -s%d -e%d\n-i%s ", Quality, Frame.Screen_Width,
                Frame.Screen_Height, First_Line, Last_Line, Input_File_Name);
    if (Options & OPTION_FILE_OUTPUT) std::printf("-o%s ", Output_File_Name);
    for (int i = 0; i < Library_Path_Index; i++) std::printf("-l%s ", Library_Paths[i]);
    std::printf("\n");
}

// Prints the calling thread's counters only, so counts made on other threads must have been added
// to them first.
void print_stats() {
    const Statistics &s = Stats;
    // int64_t is not long long on every platform; the cast makes the argument match %lld.
    auto n = [](int64_t v) { return static_cast<long long>(v); };
    std::printf("                  Statistics\n");
    std::printf("                  ----------\n\n");
    std::printf("# Rays:  %10lld    # Pixels:  %10lld  # Pixels supersampled: %10lld\n\n",
                n(s.Number_Of_Rays), n(s.Number_Of_Pixels), n(s.Number_Of_Pixels_Supersampled));
    std::printf("\nIntersection Tests:\n\n");
    std::printf("   Type       Tests    Succeeded\n");
    std::printf("   ----    ----------  ----------\n\n");
    std::printf("  Sphere   %10lld  %10lld\n", n(s.Ray_Sphere_Tests), n(s.Ray_Sphere_Tests_Succeeded));
    std::printf("  Plane    %10lld  %10lld\n", n(s.Ray_Plane_Tests), n(s.Ray_Plane_Tests_Succeeded));
    std::printf("  Triangle %10lld  %10lld\n", n(s.Ray_Triangle_Tests),
                n(s.Ray_Triangle_Tests_Succeeded));
    std::printf("  Quadric  %10lld  %10lld\n", n(s.Ray_Quadric_Tests),
                n(s.Ray_Quadric_Tests_Succeeded));
    std::printf("  Quartic  %10lld  %10lld\n", n(s.Ray_Quartic_Tests),
                n(s.Ray_Quartic_Tests_Succeeded));
    std::printf("  Bounds   %10lld  %10lld\n\n", n(s.Bounding_Region_Tests),
                n(s.Bounding_Region_Tests_Succeeded));
    std::printf("  Calls to Noise:   %10lld\n", n(s.Calls_To_Noise));
    std::printf("  Calls to DNoise:  %10lld\n", n(s.Calls_To_DNoise));
    std::printf("  Shadow Ray Tests: %10lld     Blocking Objects Found:  %10lld\n",
                n(s.Shadow_Ray_Tests), n(s.Shadow_Rays_Succeeded));
    std::printf("  Reflected Rays:   %10lld\n", n(s.Reflected_Rays_Traced));
    std::printf("  Refracted Rays:   %10lld\n", n(s.Refracted_Rays_Traced));
    std::printf("  Transmitted Rays: %10lld\n", n(s.Transmitted_Rays_Traced));
}

// ---------------------------------------------------------------- start-up

// The picture's lines are tracked in 16-bit fields of the output files.
constexpr int MAX_SCREEN_SIZE = 32767;

// Applied to the size from the options and again to the size found when a render is continued.
static bool valid_size(int width, int height) {
    return width >= 1 && height >= 1 && width <= MAX_SCREEN_SIZE && height <= MAX_SCREEN_SIZE;
}

// Passes the addresses of the frame's width and height, so that opening for reading can replace
// them with the size in the file. Any result but 1 closes everything and ends the program.
static void open_output_file(int mode) {
    if (Output_File_Handle->Open_File(Output_File_Handle, Output_File_Name, &Frame.Screen_Width,
                                      &Frame.Screen_Height, File_Buffer_Size, mode) != 1) {
        std::fprintf(stderr, "Error opening output file\n");
        close_all();
        Exit_Program(1);
    }
}

// Runs the whole program in a fixed order: options, output format, scene, display, output file,
// tables, tracing and closing. Each stage relies on the settings of those before it. It returns 0
// on success, while failures along the way end the process themselves.
int Trace_Main(int argc, char **argv) {
    // Looked for before anything is printed, so --version works in any position and prints a
    // single line.
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Orvo Ray Trace   Version 2.12\n");
            return 0;
        }
    }
    std::printf("\n\n          Orvo Ray Trace   Version 2.12\n");
    std::printf("          ----------------------------\n\n");
    if (argc == 1) usage();
    // Has to come before the options are parsed, where the leading minus would make --help an
    // invalid option.
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--help") == 0) {
            print_usage_text();
            return 0;
        }
    }

    init_vars();
    Output_File_Name[0] = '\0';
    Library_Paths[0] = nullptr;
    Library_Path_Index = 0;

    get_defaults();
    // Words take effect from left to right: an option file overrides the options before it and is
    // overridden by those after it.
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '+' || argv[i][0] == '-')
            parse_option(argv[i]);
        else
            parse_file_name(argv[i]);
    }

    // Waits until all options are read, because an h option may still have changed the height.
    if (Last_Line == -1) Last_Line = Frame.Screen_Height;

    if (!valid_size(Frame.Screen_Width, Frame.Screen_Height))
        Fatal(true, false, 1, "\nThe picture must be 1 to %d pixels wide and high, not %d x %d\n",
              MAX_SCREEN_SIZE, Frame.Screen_Width, Frame.Screen_Height);

    if (Options & OPTION_FILE_OUTPUT) {
        switch (OutputFormat) {
        case 't':
        case 'T':
            Output_File_Handle = Get_Targa_File_Handle();
            break;
        case 'd':
        case 'D':
        case '\0':
            Output_File_Handle = Get_Dump_File_Handle();
            break;
        case 'r':
        case 'R':
            Output_File_Handle = Get_Raw_File_Handle();
            break;
        default:
            std::fprintf(stderr, "Unrecognized output file format %c\n", OutputFormat);
            Exit_Program(1);
        }
        // The handle may be null when its memory cannot be had.
        if (Output_File_Handle == nullptr) {
            close_all();
            Exit_Program(1);
        }
        // The default name belongs to the chosen format, so it can be filled in only after the
        // handle is known.
        if (Output_File_Name[0] == '\0')
            copy_file_name(Output_File_Name, Output_File_Handle->Default_File_Name(), "Output");
    }

    Print_Options();

    // The tokenizer is open only around Parse, which fills Frame with the objects and view point
    // used below.
    Initialize_Tokenizer(Input_File_Name);
    std::printf("Parsing...\n");
    std::fflush(stdout);
    Parse(&Frame);
    Terminate_Tokenizer();

    if (Options & OPTION_DISPLAY) {
        std::printf("Displaying...\n");
        std::fflush(stdout);
        display_init(Frame.Screen_Width, Frame.Screen_Height);
        Display_Started = 1;
    }

    if (!(Options & OPTION_FILE_OUTPUT)) {
        // Each of the three branches calls this only after the picture size is settled; for a
        // continued render that is after the file has been opened.
        initialize_renderer();
    } else if (Options & OPTION_CONTINUE) {
        open_output_file(READ_MODE);
        // A continued render has its file's size; without option e it runs
        // to the file's last line.
        if (!valid_size(Frame.Screen_Width, Frame.Screen_Height)) {
            std::fprintf(stderr,
                         "Cannot continue %s: its header gives a picture of %d x %d pixels\n",
                         Output_File_Name, Frame.Screen_Width, Frame.Screen_Height);
            close_all();
            Exit_Program(1);
        }
        if (!Last_Line_Given) Last_Line = Frame.Screen_Height;
        initialize_renderer();
        Read_Rendered_Part();
    } else {
        open_output_file(WRITE_MODE);
        initialize_renderer();
    }

    pq_init();
    // Must run before tracing starts, since the patterns read the noise tables while they shade.
    Initialize_Noise();
    // Needs the parsed objects and the final view point, from which the primary rays start.
    Fill_Primary_Ray_Caches(Frame.Objects, &Frame.View_Point.Location);

    if (!(Options & OPTION_DISPLAY)) std::printf("Rendering...\n");
    std::fflush(stdout);
    // Only early exit needs the console set up for key hits; console_restore undoes this in
    // close_all and Exit_Program.
    if (Options & OPTION_EARLY_EXIT) console_init();

    Start_Tracing();
    display_finished();
    // The display is closed and the console restored before the statistics, so that they appear on
    // the ordinary terminal.
    close_all();
    print_stats();
    std::fflush(stdout);
    return 0;
}
