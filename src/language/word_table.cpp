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
    key.Length = static_cast<uint32_t>(length);
    return key;
}

Word_Table::Word_Table(size_t capacity) {
    int bits = 1;
    while ((size_t{1} << bits) < 2 * capacity) bits++;
    Slots.assign(size_t{1} << bits, Slot{Word_Key{0, 0, 0}, nullptr, -1});
    Mask = Slots.size() - 1;
    Shift = 64 - bits;
}

void Word_Table::Add(const Word_Key &key, const char *text, int16_t value) {
    size_t i = Home(key);
    while (Slots[i].Text != nullptr) i = (i + 1) & Mask;
    Slots[i] = Slot{key, text, value};
    Count++;
}

void Word_Table::Clear() {
    if (Count == 0) return;
    for (Slot &slot : Slots) slot = Slot{Word_Key{0, 0, 0}, nullptr, -1};
    Count = 0;
}
