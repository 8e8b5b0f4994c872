// Fuzz target of the IFF picture reader of image maps.
#include "pictures/iff.h"
#include "picture_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    picture_fuzz::Initialize(".iff");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return picture_fuzz::Run(data, size, Read_Iff_Image);
}
