// Fuzz target of the dump picture reader of image maps.
#include "pictures/dump.h"
#include "picture_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    picture_fuzz::Initialize(".dis");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return picture_fuzz::Run(data, size, Read_Dump_Image);
}
