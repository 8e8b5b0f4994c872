// Fuzz target of the scene reader: each input is written to a scene file and
// parsed whole. A scene error ends in Render_Failure (fatal errors are
// deferred), which is an expected outcome, not a finding.
#include "scene_fuzz.h"

#include "scene/frame.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    Prepare_Scene_Fuzzing("parse_fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Parse_Fuzzed_Scene(data, size);
    // Every record of the scene (and of its pictures) goes back, so that
    // memory does not grow from one input to the next.
    Scene_Release();
    return 0;
}
