// What the scene fuzz targets share: an empty working directory holding the
// one scene file, quiet output streams, a small scene budget, and a parse
// whose errors end in Render_Failure instead of the process.
#ifndef TRACE_FUZZ_SCENE_FUZZ_H
#define TRACE_FUZZ_SCENE_FUZZ_H

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/fatal.h"
#include "core/settings.h"
#include "language/parser.h"
#include "language/tokenizer.h"
#include "test_directory.h"

inline std::string Scene_Path;

// An empty directory and no library paths: INCLUDE and IMAGEMAP names
// written in an input find nothing but the scene itself. Only the output
// streams are replaced, not descriptor 2, on which the sanitizers and
// libFuzzer report.
inline void Prepare_Scene_Fuzzing(const char *name) {
    std::string pattern = New_Test_Directory(name);
    if (chdir(pattern.c_str()) != 0) std::abort();
    Scene_Path = pattern + "/scene.dat";
    Library_Path_Index = 0;
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    FILE *quiet = std::fopen("/dev/null", "w");
    if (quiet == nullptr) std::abort();
    stderr = quiet;
    // A scene that doubles its templates with every declaration must end in
    // the allocation message well inside the fuzzer's memory limit.
    Set_Scene_Memory_Limit(static_cast<size_t>(512) << 20);
    Defer_Fatal_Errors = true;
}

// Writes the scene and parses it; false when the scene ends in an error,
// whose report goes to *failure when it is given.
inline bool Parse_Fuzzed_Scene(const uint8_t *data, size_t size, std::string *failure = nullptr) {
    FILE *file = std::fopen(Scene_Path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    bool parsed = false;
    try {
        Initialize_Tokenizer(Scene_Path.c_str());
        Parse(&Frame);
        parsed = true;
    } catch (const Render_Failure &f) {
        // The report of a scene error: the parse ends there.
        if (failure != nullptr) *failure = f.text;
    }
    Terminate_Tokenizer();
    return parsed;
}

#endif
