// Decimal digits read eight bytes at a time: where a run of them ends and
// the number it writes, from bytes loaded as one 64-bit word.
#ifndef TRACE_LANGUAGE_DIGIT_BYTES_H
#define TRACE_LANGUAGE_DIGIT_BYTES_H

#include <bit>
#include <cstdint>
#include <cstring>

// Eight bytes at p, the first the lowest.
inline uint64_t Load_Eight(const unsigned char *p) {
    uint64_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
    return bytes;
}

// A byte that is not 0 to 9 where the eight bytes hold one, 0 where they
// hold a digit: its high half is not 3, or its low half is past 9 (adding 6
// carries into the high half). A carry out of a byte of 0xFA or more can
// only mark the bytes after it, which come after a byte that is no digit.
inline uint64_t Not_Digits(uint64_t bytes) {
    constexpr uint64_t highs = 0xF0F0F0F0F0F0F0F0, threes = 0x3030303030303030;
    uint64_t high = (bytes & highs) ^ threes;
    uint64_t low = ((bytes + 0x0606060606060606) & highs) ^ threes;
    return high | (low >> 4);
}

// The number that eight digit bytes write, the first the most significant.
inline uint64_t Eight_Digits(uint64_t bytes) {
    uint64_t value = bytes - 0x3030303030303030;
    value = value * 10 + (value >> 8);  // pairs of digits in each 16 bits
    value = (((value & 0x000000FF000000FF) * (100 + (uint64_t{1000000} << 32))) +
             (((value >> 16) & 0x000000FF000000FF) * (1 + (uint64_t{10000} << 32)))) >>
            32;
    return value & 0xFFFFFFFF;
}

// The number that the first count (1 to 7) of eight digit bytes write.
inline uint64_t Leading_Digits(uint64_t bytes, int count) {
    if (count == 1) return (bytes & 0xFF) - '0';
    int shift = 8 * (8 - count);
    return Eight_Digits((bytes << shift) | (0x3030303030303030 >> (64 - shift)));
}

#endif
