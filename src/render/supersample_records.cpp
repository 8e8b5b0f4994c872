// The statistics of supersamples traced ahead, packed and taken back.
// Uses core only.
#include "render/supersample_records.h"

#include <cstring>


// Appends the counters of stats that are not zero, each as its index and
// its value seven bits a byte: some 20 bytes for a supersample instead of
// 184, which on 15 threads kept the sets from touching some 15 MB of new
// memory (a page fault every 4 KB).
void pack_statistics(const Statistics &stats, std::vector<unsigned char> *bytes) {
    int64_t counters[COUNTERS];
    std::memcpy(counters, &stats, sizeof stats);
    for (size_t i = 0; i < COUNTERS; i++) {
        uint64_t value = static_cast<uint64_t>(counters[i]);
        if (value == 0) continue;
        bytes->push_back(static_cast<unsigned char>(i));
        for (; value >= 0x80; value >>= 7)
            bytes->push_back(static_cast<unsigned char>(value | 0x80));
        bytes->push_back(static_cast<unsigned char>(value));
    }
}

// Takes the counters packed in bytes from *total.
void subtract_packed(Statistics *total, const unsigned char *bytes, const unsigned char *end) {
    int64_t counters[COUNTERS];
    std::memcpy(counters, total, sizeof *total);
    while (bytes < end) {
        size_t i = *bytes++;
        uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            unsigned char byte = *bytes++;
            value |= static_cast<uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) break;
        }
        counters[i] = static_cast<int64_t>(static_cast<uint64_t>(counters[i]) - value);
    }
    std::memcpy(total, counters, sizeof *total);
}
