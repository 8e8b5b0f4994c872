// Reading a scene file (or an INCLUDE file) byte by byte through a buffer
// of its own, with the answers stdio's getc and ungetc would give.
#ifndef TRACE_LANGUAGE_SCENE_READER_H
#define TRACE_LANGUAGE_SCENE_READER_H

#include <cstdint>
#include <cstdio>

class Scene_Reader {
public:
    // Reads from file, which nothing has read from yet, into buffer, which
    // has room for size bytes and one more.
    void Attach(FILE *file, unsigned char *buffer, size_t size);
    void Detach();

    // The next byte, or EOF. As with glibc's getc, the end of the file is
    // final once seen, while a failed read gives EOF once and is tried again
    // by the next call.
    int Get() { return Next < End ? *Next++ : Refill_And_Get(); }
    // Puts back the byte the last Get gave (never EOF).
    void Unget() { Next--; }

    // The bytes read and not yet taken are [Next, End), and *End is 0, so
    // that a scanner for a class of bytes without 0 stops at End with no
    // test of its own; it stores where it stopped. Refill replaces them with
    // the next ones: false at the end of the file (or a failed read), with
    // none left.
    bool Refill();

    const unsigned char *Next = nullptr;
    const unsigned char *End = nullptr;

    // The place in the file of a byte of the buffer (or of End): one
    // addition, as it is taken for every token.
    long long Offset_Of(const unsigned char *p) const {
        return static_cast<long long>(reinterpret_cast<uintptr_t>(p) - Base);
    }

private:
    int Refill_And_Get();

    int Descriptor = -1;
    bool Ended = false;
    bool Terminal = false;
    unsigned char *Buffer = nullptr;
    size_t Size = 0;
    long long Buffer_Offset = 0;  // the place in the file of Buffer[0]
    uintptr_t Base = 0;           // the address of Buffer less Buffer_Offset
};

#endif
