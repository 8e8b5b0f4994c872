#include "language/scene_reader.h"

#include <unistd.h>

void Scene_Reader::Attach(FILE *file, unsigned char *buffer, size_t size) {
    Descriptor = fileno(file);
    Ended = false;
    // glibc flushes the line-buffered output streams before it reads from
    // a terminal: a scene typed in sees the dots printed so far.
    Terminal = isatty(Descriptor) != 0;
    Buffer = buffer;
    Size = size;
    Buffer_Offset = 0;
    Base = reinterpret_cast<uintptr_t>(buffer);
    Next = End = buffer;
    buffer[0] = 0;
}

void Scene_Reader::Detach() {
    Descriptor = -1;
    Ended = false;
    Buffer = nullptr;
    Next = End = nullptr;
}

bool Scene_Reader::Refill() {
    Buffer_Offset += End - Buffer;
    Base = reinterpret_cast<uintptr_t>(Buffer) - static_cast<uintptr_t>(Buffer_Offset);
    Next = End = Buffer;
    Buffer[0] = 0;
    if (Ended || Descriptor < 0) return false;
    if (Terminal) std::fflush(stdout);
    // One read, as stdio's underflow does: no retry after an interrupted
    // call, which also reads as the end.
    ssize_t count = read(Descriptor, Buffer, Size);
    if (count <= 0) {
        if (count == 0) Ended = true;
        return false;
    }
    End = Buffer + count;
    Buffer[count] = 0;
    return true;
}

int Scene_Reader::Refill_And_Get() { return Refill() ? *Next++ : EOF; }
