// Room for the working arrays of a tree's build, left unwritten until the
// build writes it, whose pages can be given back as soon as the build is
// done with them: a big tree's build then never holds its items and its
// nodes in full at once.
#ifndef TRACE_GEOMETRY_BUILD_ROOM_H
#define TRACE_GEOMETRY_BUILD_ROOM_H

#include <cstddef>
#include <new>
#include <type_traits>

class Build_Room {
public:
    // Room for bytes bytes; throws std::bad_alloc when it cannot be had.
    explicit Build_Room(size_t bytes);
    ~Build_Room();
    Build_Room(const Build_Room &) = delete;
    Build_Room &operator=(const Build_Room &) = delete;

    void *data() const { return memory_; }
    // Gives back the whole pages within bytes [from, to) of the room: they
    // read as zero after. Only for room that no other thread uses meanwhile.
    void release(size_t from, size_t to);

private:
    void *memory_;
    size_t bytes_;
    bool mapped_;  // pages of its own, else from the heap (small rooms)
};

// Room for count values of a plain type T.
template <typename T>
class Build_Array {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    explicit Build_Array(size_t count) : room_(count == 0 ? 1 : count * sizeof(T)) {}
    T *data() const { return static_cast<T *>(room_.data()); }
    T &operator[](size_t i) const { return data()[i]; }
    // Gives back the whole pages of values [from, to).
    void release(size_t from, size_t to) { room_.release(from * sizeof(T), to * sizeof(T)); }

private:
    Build_Room room_;
};

#endif
