/*
 * Linear congruential generator whose seed keeps only 16 bits: 65537 starts the same sequence as
 * 1.
 */
#include "core/generator.h"

#include <cstdint>

namespace prng {

static thread_local uint32_t state = 1;

void srand(unsigned seed) { state = static_cast<uint16_t>(seed); }

int rand() {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

}  // namespace prng
