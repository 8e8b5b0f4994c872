// Fuzz target of the GIF picture reader of image maps.
#include "pictures/gif.h"
#include "picture_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    picture_fuzz::Initialize(".gif");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return picture_fuzz::Run(data, size, Read_Gif_Image);
}
