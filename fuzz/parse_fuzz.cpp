// Fuzz target of the scene reader: each input is written to a scene file and
// parsed whole. A scene error ends in Render_Failure (fatal errors are
// deferred), which is an expected outcome, not a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame.h"
#include "parse.h"
#include "tokenize.h"
#include "trace.h"

static std::string Scene_Path;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    char dir[] = "/tmp/parse_fuzz_XXXXXX";
    if (mkdtemp(dir) == nullptr) std::abort();
    // An empty directory and no library paths: INCLUDE and IMAGEMAP names
    // written in an input find nothing but the scene itself.
    if (chdir(dir) != 0) std::abort();
    Scene_Path = std::string(dir) + "/scene.dat";
    Library_Path_Index = 0;
    // The progress dots and line ends are of no interest here, nor the
    // reports that go straight to the standard error stream (illegal
    // characters, degenerate triangles). Only the stream is replaced, not
    // descriptor 2, on which the sanitizers and libFuzzer still report.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    FILE *quiet = std::fopen("/dev/null", "w");
    if (quiet == nullptr) std::abort();
    stderr = quiet;
    // A scene that doubles its templates with every declaration must end in
    // the allocation message well inside the fuzzer's memory limit.
    Set_Scene_Memory_Limit(static_cast<size_t>(512) << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *file = std::fopen(Scene_Path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    Defer_Fatal_Errors = true;
    try {
        Initialize_Tokenizer(Scene_Path.c_str());
        Parse(&Frame);
    } catch (const Render_Failure &) {
        // The report of a scene error: the parse ends there.
    }
    Terminate_Tokenizer();
    // Every record of the scene (and of its pictures) goes back, so that
    // memory does not grow from one input to the next.
    Scene_Release();
    return 0;
}
