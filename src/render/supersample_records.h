// The supersamples that threads trace ahead of the committer: each one's
// record, the set of those one task traced, and their statistics packed
// small. Uses core only (colours, statistics, the failure of a ray).
#ifndef TRACE_RENDER_SUPERSAMPLE_RECORDS_H
#define TRACE_RENDER_SUPERSAMPLE_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/colour.h"
#include "core/fatal.h"
#include "core/statistics.h"

// A supersample's index in its line's per-pixel arrays: the set (the
// segment that traced it) above RECORD_BITS, the record below.
constexpr int RECORD_BITS = 16;  // above the widest picture
constexpr int RECORD_MASK = (1 << RECORD_BITS) - 1;

// A pixel supersampled ahead of the committer. Its statistics are kept
// apart, packed: the committer reads them only for the few records never
// used.
struct Supersample_Record {
    Colour colour;
    size_t text_begin, text_end;       // its text in its set's text
    uint32_t stats_begin, stats_end;   // its statistics in its set's packed ones
    int failure;                       // index in its set's failures, or -1
    bool used;                         // taken by the committer
};

constexpr size_t COUNTERS = sizeof(Statistics) / sizeof(int64_t);
static_assert(sizeof(Statistics) == COUNTERS * sizeof(int64_t));

// Appends the counters of stats that are not zero, each as its index and
// its value seven bits a byte.
void pack_statistics(const Statistics &stats, std::vector<unsigned char> *bytes);

// Takes the counters packed in bytes from *total.
void subtract_packed(Statistics *total, const unsigned char *bytes, const unsigned char *end);

// A set first makes room for a record per this many pixels of its pass,
// and grows when a pass supersamples more (glass +a0.2 supersamples one
// pixel in four). Any of 2, 8 and 32 rendered glass on 15 threads within
// 0.5 % of the others: the room only saves a few early reallocations.
constexpr int RESERVE_PER = 8;

// The supersamples one task traced, with their text, statistics and
// failures.
struct Supersample_Set {
    std::vector<Supersample_Record> records;
    std::vector<unsigned char> stats;  // of each record, packed
    Statistics total{};                // of them all
    std::string text;
    std::vector<Render_Failure> failures;

    // Empties the set for a pass over the given number of pixels, with
    // room for a record per RESERVE_PER pixels to begin with.
    void clear(int pixels) {
        size_t room = static_cast<size_t>(pixels / RESERVE_PER + 1);
        if (records.capacity() < room) {
            records.reserve(room);
            stats.reserve(32 * room);
        }
        records.clear();
        stats.clear();
        total = Statistics{};
        text.clear();
        failures.clear();
    }
};

#endif
