// Fuzz target of the model importer: any bytes as a model, through the
// library and on to the scene text.
#include <cstdint>
#include <cstdio>
#include <string>

#include "import/model_frame.h"
#include "import/model_reading.h"
#include "import/scene_text.h"
#include "import/triangle_cleaning.h"

static std::FILE *Nowhere;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    Nowhere = std::fopen("/dev/null", "w");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Model model;
    std::string problem;
    if (size == 0 || !Read_Model_Memory(data, size, Model_Normals::AS_GIVEN, &model, &problem))
        return 0;
    To_Scene_Frame(&model);
    Fit_Model(&model, 2.0);
    Cleaning_Counts dropped = Clean_Triangles(&model);
    if (!model.Parts.empty())
        Write_Scene_Text(Nowhere, model, Scene_Text_Facts{"fuzz", "fuzz", "", 2.0, dropped});
    return 0;
}
