#include "geometry/build_room.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Below this the heap serves: a small room's pages are few, and a mapping
// of its own would cost more than it gives back.
constexpr size_t MAPPED_ROOM = 1 << 20;
constexpr size_t ROOM_ALIGNMENT = 64;

size_t Page_Size() {
    static const size_t page = [] {
        long size = sysconf(_SC_PAGE_SIZE);
        return size > 0 ? static_cast<size_t>(size) : static_cast<size_t>(4096);
    }();
    return page;
}

}  // namespace

Build_Room::Build_Room(size_t bytes) : memory_(nullptr), bytes_(bytes), mapped_(false) {
    if (bytes >= MAPPED_ROOM) {
        void *memory =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) {
            memory_ = memory;
            mapped_ = true;
            return;
        }
    }
    // Node rooms hold records aligned to a cache line; malloc promises 16.
    size_t whole = (bytes / ROOM_ALIGNMENT + 1) * ROOM_ALIGNMENT;
    memory_ = std::aligned_alloc(ROOM_ALIGNMENT, whole);
    if (memory_ == nullptr) throw std::bad_alloc();
}

Build_Room::~Build_Room() {
    if (mapped_)
        munmap(memory_, bytes_);
    else
        std::free(memory_);
}

void Build_Room::release(size_t from, size_t to) {
    if (!mapped_) return;
    const size_t page = Page_Size();
    size_t first = (from + page - 1) / page * page;
    size_t last = (to < bytes_ ? to : bytes_) / page * page;
    if (first >= last) return;
    madvise(static_cast<unsigned char *>(memory_) + first, last - first, MADV_DONTNEED);
}
