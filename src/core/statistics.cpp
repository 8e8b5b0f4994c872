/*
 * Adds and subtracts whole sets of counters by walking the record as an array of int64_t.
 */
#include "core/statistics.h"

#include <cstddef>

constinit thread_local Statistics Stats{};

void Add_Statistics(Statistics *total, const Statistics *part) {
    // Checks the size only: a double field would pass, yet be summed as integer bits.
    static_assert(sizeof(Statistics) % sizeof(int64_t) == 0);
    int64_t *t = reinterpret_cast<int64_t *>(total);
    const int64_t *p = reinterpret_cast<const int64_t *>(part);
    for (size_t i = 0; i < sizeof(Statistics) / sizeof(int64_t); i++) t[i] += p[i];
}

void Subtract_Statistics(Statistics *total, const Statistics *part) {
    int64_t *t = reinterpret_cast<int64_t *>(total);
    const int64_t *p = reinterpret_cast<const int64_t *>(part);
    for (size_t i = 0; i < sizeof(Statistics) / sizeof(int64_t); i++) t[i] -= p[i];
}
