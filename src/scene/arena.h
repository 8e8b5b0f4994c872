// The memory of the scene: every scene record comes from the arena and
// lives until the program ends.
#ifndef TRACE_SCENE_ARENA_H
#define TRACE_SCENE_ARENA_H

#include <cstddef>

// Zeroed memory from the scene arena, or null when it cannot be had. Only
// while the scene is built (one thread).
void *Scene_Alloc(size_t size);

// The same on a boundary of alignment bytes (a power of two up to 16), so
// that the many small records of a big mesh take only their own size.
void *Scene_Alloc_Aligned(size_t size, size_t alignment);

// The most memory the arena gives out in all, in bytes (by default the
// smaller of 4 GiB and half of the machine's memory); past it Scene_Alloc
// returns null. For harnesses that must stay within a smaller budget.
void Set_Scene_Memory_Limit(size_t bytes);

// Gives back everything the arena holds (Scene_Release also forgets the
// records that point into it).
void Arena_Release();

#endif
