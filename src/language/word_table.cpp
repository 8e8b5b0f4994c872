/*
 * Builds the keys by which words are looked up and fills or empties the slots that
 * Word_Table::Find probes; the first Add allocates the slots and Clear keeps them for reuse.
 */
#include "language/word_table.h"

Word_Key Word_Key_Of(const char *text, size_t length) {
    char padded[24] = {};
    if (length <= 16) {
        std::memcpy(padded, text, length);
        return Padded_Word_Key(padded, length);
    }
    // The first and the last eight bytes are all the key holds.
    std::memcpy(padded, text, 8);
    std::memcpy(padded + 8, text + length - 8, 8);
    Word_Key key = Padded_Word_Key(padded, 16);
    // Puts back the real length: a word of 20 characters must key as 20, not 16, for Find to
    // compare its text.
    key.Length = static_cast<uint32_t>(length);
    return key;
}

const Word_Table::Slot Word_Table::Free_Slot{Word_Key{0, 0, 0}, nullptr, -1};

void Word_Table::Add(const Word_Key &key, const char *text, int16_t value) {
    if (Slots.empty()) {
        // A capacity of 500 gives 1024 slots; Mask needs a power of two to wrap the index.
        size_t size = 2;
        while (size < 2 * Capacity) size *= 2;
        Slots.assign(size, Free_Slot);
        Table = Slots.data();
        Mask = size - 1;
    }
    size_t i = Home(key);
    while (Slots[i].Text != nullptr) i = (i + 1) & Mask;
    Slots[i] = Slot{key, text, value};
    Count++;
}

void Word_Table::Clear() {
    if (Count == 0) return;
    for (Slot &slot : Slots) slot = Free_Slot;
    Count = 0;
}
