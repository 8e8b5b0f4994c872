// The memory of the scene: every scene record comes from the arena and
// lives until the program ends.
#ifndef TRACE_SCENE_ARENA_H
#define TRACE_SCENE_ARENA_H

#include <cstddef>
#include <cstdint>
#include <vector>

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

// A record's place among those the arena gave out, in 32 bits, for lists
// of very many records: within a block places grow in the order the
// records were given out, but a big record gets a block of its own with a
// higher number while later small ones may still go to an older block, so
// a list's places must be checked to run one way. NO_ARENA_PLACE when the record is not in the arena, not on 8
// bytes, or its place does not fit. On the thread that builds the scene.
inline constexpr uint32_t NO_ARENA_PLACE = UINT32_MAX;
uint32_t Arena_Place(const void *record);

// The record at a place that Arena_Place gave.
inline constexpr int ARENA_PLACE_OFFSET_BITS = 19;  // then the block's number
namespace arena_places {
extern std::vector<unsigned char *> Block_Starts;  // in the order the blocks were taken
}
inline void *Arena_Record(uint32_t place) {
    return arena_places::Block_Starts[place >> ARENA_PLACE_OFFSET_BITS] +
           static_cast<size_t>(place & ((uint32_t(1) << ARENA_PLACE_OFFSET_BITS) - 1)) * 8;
}

// Gives back everything the arena holds (Scene_Release also forgets the
// records that point into it).
void Arena_Release();

#endif
