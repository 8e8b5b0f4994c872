// Fuzz target of the option reader: the input is a line of trace.def or the
// value of ORVOOPT (read_options), and its first word is also given to
// parse_option as a command-line word. A refused line ends through Fatal,
// which throws here.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/options.h"
#include "core/fatal.h"
#include "core/settings.h"

namespace {

void forget_library_paths() {
    for (int i = 0; i < Library_Path_Index; i++) std::free(Library_Paths[i]);
    Library_Path_Index = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // "Invalid option" warnings would drown the fuzzer's own output, which
    // keeps the stream it took at start-up.
    FILE *quiet = std::fopen("/dev/null", "w");
    if (quiet == nullptr) std::abort();
    stderr = quiet;
    Defer_Fatal_Errors = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string line(reinterpret_cast<const char *>(data), size);
    line = line.substr(0, line.find('\0'));
    forget_library_paths();
    init_vars();
    try {
        read_options(line.c_str());
        std::string word = line.substr(0, line.find_first_of(" \t\n\r\v\f"));
        if (!word.empty()) parse_option(word.c_str());
    } catch (const Render_Failure &) {
        // A refused line or word: the program would have ended here.
    }
    return 0;
}
