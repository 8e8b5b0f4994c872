// The memory of the pictures that the image-map readers fill.
#ifndef TRACE_PICTURES_PICTURE_MEMORY_H
#define TRACE_PICTURES_PICTURE_MEMORY_H

#include <cstddef>

// Where the picture readers take their memory: zeroed, kept until the end,
// null on failure. Scene_Alloc unless a test harness that must give the
// memory back between pictures puts its own here.
extern void *(*Picture_Alloc)(size_t size);

// Zeroed room for count items of size bytes, or null when the product does
// not fit in a size_t or the memory cannot be had.
void *Picture_Alloc_Array(size_t count, size_t size);

#endif
