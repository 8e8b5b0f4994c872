/*
 * Sizes picture arrays without overflow; an empty one still asks the replaceable allocator for 1
 * byte.
 */
#include "pictures/picture_memory.h"

#include <cstdint>

#include "scene/arena.h"

void *(*Picture_Alloc)(size_t size) = Scene_Alloc;

void *Picture_Alloc_Array(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    return Picture_Alloc(count * size == 0 ? 1 : count * size);
}
