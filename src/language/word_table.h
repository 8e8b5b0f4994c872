// A table of words by their text (the reserved words, the identifiers of a
// scene): open addressing over a key made of the word's first and last
// eight bytes and its length, so that a lookup needs no string object and,
// for words of up to sixteen characters, no comparison of texts.
#ifndef TRACE_LANGUAGE_WORD_TABLE_H
#define TRACE_LANGUAGE_WORD_TABLE_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

struct Word_Key {
    uint64_t First;  // the first eight bytes, those past the word zero
    uint64_t Last;   // the last eight bytes of a word longer than eight, else zero
    uint32_t Length;

    bool operator==(const Word_Key &) const = default;
};

// The key of text[0, length), where text has room for at least eight bytes
// (those past the word may be anything).
inline Word_Key Padded_Word_Key(const char *text, size_t length) {
    uint64_t first = 0, last = 0;
    std::memcpy(&first, text, 8);
    if (length < 8) {
        // Keep the bytes of the word, the first ones in memory.
        uint64_t keep = length == 0 ? 0 : ~uint64_t{0} >> (64 - 8 * length);
        if constexpr (std::endian::native == std::endian::big) keep = ~(~uint64_t{0} >> (8 * length));
        first &= keep;
    } else if (length > 8) {
        std::memcpy(&last, text + length - 8, 8);
    }
    return Word_Key{first, last, static_cast<uint32_t>(length)};
}

// The key of any text, read no further than its length.
Word_Key Word_Key_Of(const char *text, size_t length);

class Word_Table {
public:
    // Room for capacity words, at most half full; the memory is taken at
    // the first Add, so that a run that reads no scene does not touch it.
    explicit Word_Table(size_t capacity) : Capacity(capacity) {}

    // The value of the word whose key is key and text text, or -1.
    int16_t Find(const Word_Key &key, const char *text) const {
        for (size_t i = Home(key);; i = (i + 1) & Mask) {
            const Slot &slot = Table[i];
            if (slot.Text == nullptr) return -1;
            if (slot.Key == key && (key.Length <= 16 || std::memcmp(slot.Text, text, key.Length) == 0))
                return slot.Value;
        }
    }
    // Adds a word that is not in the table and would not make it more than
    // half full; text must stay alive and unchanged while it is in it.
    void Add(const Word_Key &key, const char *text, int16_t value);
    void Clear();
    bool Empty() const { return Count == 0; }

private:
    struct Slot {
        Word_Key Key;
        const char *Text;  // null in a free slot
        int16_t Value;
    };
    size_t Home(const Word_Key &key) const {
        uint64_t mixed = key.First ^ std::rotl(key.Last, 29) ^ (uint64_t{key.Length} << 56);
        return static_cast<size_t>((mixed * 0x9E3779B97F4A7C15u) >> 32) & Mask;
    }

    static const Slot Free_Slot;
    size_t Capacity;
    std::vector<Slot> Slots;
    const Slot *Table = &Free_Slot;  // one free slot until the first Add
    size_t Mask = 0;
    size_t Count = 0;
};

#endif
