#include "scene/arena.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>


// The arena: blocks that stay reachable until the program ends.
struct Arena_Block {
    unsigned char *Memory;
    size_t Size;
    bool Mapped;  // from mmap, else from calloc
};
static void free_block(const Arena_Block &block);
// Frees its blocks when the program ends, so that they stay reachable
// until then.
struct Arena_Block_List : std::vector<Arena_Block> {
    ~Arena_Block_List() {
        for (const Arena_Block &block : *this) free_block(block);
    }
};
static Arena_Block_List Arena_Blocks;
std::vector<unsigned char *> arena_places::Block_Starts;
static unsigned char *Arena_Next = nullptr;
static size_t Arena_Left = 0;
static size_t Arena_Used = 0;  // bytes of all blocks taken so far
constexpr size_t ARENA_BLOCK = 64 * 1024;
// The blocks for small records double in size up to this, so that a big
// mesh takes its memory in few calls, each with its pages mapped at once
// rather than by a fault per page.
constexpr size_t ARENA_BIGGEST_BLOCK = 4 * 1024 * 1024;
static size_t Arena_Block_Size = ARENA_BLOCK;

// A scene that copies declared templates into one another doubles with each
// declaration, and an operating system that overcommits memory kills the
// process rather than refuse it. So the arena refuses past a budget of its
// own: at most 4 GiB, and at most half of the machine's memory.
static size_t Default_Memory_Limit() {
    size_t limit = static_cast<size_t>(4) << 30;
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && page_size > 0) {
        uint64_t half = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size) / 2;
        if (half < limit) limit = static_cast<size_t>(half);
    }
    return limit;
}

static size_t Arena_Limit = 0;  // 0 until first used: then the default

void Set_Scene_Memory_Limit(size_t bytes) { Arena_Limit = bytes; }

// A new block of size bytes, or null when it would go past the budget or
// the memory cannot be had.
// size bytes mapped with their pages, null when they cannot be had. A
// block of whole huge pages is asked to take them, so that walking a big
// mesh's records misses the address cache less.
static unsigned char *map_block(size_t size) {
    constexpr size_t HUGE_PAGE = 2 * 1024 * 1024;
    if (size % HUGE_PAGE != 0) {
        void *memory = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        return memory == MAP_FAILED ? nullptr : static_cast<unsigned char *>(memory);
    }
    // Room for a start on a huge page; the rest is given back.
    void *memory = mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    uintptr_t start = reinterpret_cast<uintptr_t>(memory);
    uintptr_t aligned = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    if (aligned > start) munmap(memory, aligned - start);
    if (start + HUGE_PAGE > aligned) munmap(reinterpret_cast<void *>(aligned + size), start + HUGE_PAGE - aligned);
    unsigned char *block = reinterpret_cast<unsigned char *>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(block, size, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    madvise(block, size, MADV_POPULATE_WRITE);
#endif
    return block;
}

static unsigned char *new_block(size_t size, bool populate = false) {
    if (Arena_Limit == 0) Arena_Limit = Default_Memory_Limit();
    if (size > Arena_Limit || Arena_Used > Arena_Limit - size) return nullptr;
    Arena_Block block{nullptr, size, false};
    if (populate) block.Memory = map_block(size), block.Mapped = block.Memory != nullptr;
    // calloc, which knows when the memory it gives is fresh from the system
    // and so zero already.
    if (block.Memory == nullptr) block.Memory = static_cast<unsigned char *>(std::calloc(size, 1));
    if (block.Memory == nullptr) return nullptr;
    Arena_Blocks.push_back(block);
    arena_places::Block_Starts.push_back(block.Memory);
    Arena_Used += size;
    return block.Memory;
}

static void free_block(const Arena_Block &block) {
    if (block.Mapped)
        munmap(block.Memory, block.Size);
    else
        std::free(block.Memory);
}

void *Scene_Alloc_Aligned(size_t size, size_t alignment) {
    if (size > SIZE_MAX - 15) return nullptr;
    size = (size + alignment - 1) & ~(alignment - 1);
    // Blocks start on 16 bytes (the alignment of calloc).
    if (size > ARENA_BLOCK / 4) return new_block(size);
    size_t padding = (0 - reinterpret_cast<uintptr_t>(Arena_Next)) & (alignment - 1);
    if (Arena_Next == nullptr || padding + size > Arena_Left) {
        // The first block comes from calloc, so that a small scene takes
        // no more than it did.
        size_t block_size = Arena_Block_Size;
        unsigned char *block = new_block(block_size, block_size > ARENA_BLOCK);
        if (block == nullptr) return nullptr;
        if (Arena_Block_Size < ARENA_BIGGEST_BLOCK) Arena_Block_Size *= 2;
        Arena_Next = block;
        Arena_Left = block_size;
        padding = 0;
    }
    void *result = Arena_Next + padding;
    Arena_Next += padding + size;
    Arena_Left -= padding + size;
    return result;
}

void *Scene_Alloc(size_t size) { return Scene_Alloc_Aligned(size, 16); }

// A place: the block's number in the order the blocks were taken, then
// the record's offset in it in 8-byte steps.
constexpr int PLACE_OFFSET_BITS = ARENA_PLACE_OFFSET_BITS;
constexpr uint32_t PLACE_OFFSETS = uint32_t(1) << PLACE_OFFSET_BITS;

// The blocks by where they start, for finding a record's; made again
// when blocks have been taken since.
static std::vector<std::pair<uintptr_t, uint32_t>> Blocks_By_Start;

// The block of the last place found: a list's records are mostly in few.
static size_t Last_Place_Block = SIZE_MAX;

uint32_t Arena_Place(const void *record) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(record);
    size_t index = Last_Place_Block;
    if (index >= Arena_Blocks.size() ||
        at - reinterpret_cast<uintptr_t>(Arena_Blocks[index].Memory) >= Arena_Blocks[index].Size) {
        if (Blocks_By_Start.size() != Arena_Blocks.size()) {
            Blocks_By_Start.clear();
            for (size_t i = 0; i < Arena_Blocks.size(); i++)
                Blocks_By_Start.push_back({reinterpret_cast<uintptr_t>(Arena_Blocks[i].Memory),
                                           static_cast<uint32_t>(i)});
            std::sort(Blocks_By_Start.begin(), Blocks_By_Start.end());
        }
        auto after = std::upper_bound(Blocks_By_Start.begin(), Blocks_By_Start.end(),
                                      std::make_pair(at, UINT32_MAX));
        if (after == Blocks_By_Start.begin()) return NO_ARENA_PLACE;
        index = (after - 1)->second;
        if (at - (after - 1)->first >= Arena_Blocks[index].Size) return NO_ARENA_PLACE;
        Last_Place_Block = index;
    }
    const uintptr_t offset = at - reinterpret_cast<uintptr_t>(Arena_Blocks[index].Memory);
    const uint64_t place = (static_cast<uint64_t>(index) << PLACE_OFFSET_BITS) | (offset / 8);
    if (offset % 8 != 0 || offset / 8 >= PLACE_OFFSETS || place >= NO_ARENA_PLACE)
        return NO_ARENA_PLACE;
    return static_cast<uint32_t>(place);
}

void Arena_Release() {
    Blocks_By_Start.clear();
    Last_Place_Block = SIZE_MAX;
    for (const Arena_Block &block : Arena_Blocks) free_block(block);
    Arena_Blocks.clear();
    arena_places::Block_Starts.clear();
    Arena_Block_Size = ARENA_BLOCK;
    Arena_Next = nullptr;
    Arena_Left = 0;
    Arena_Used = 0;
}

