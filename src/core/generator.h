// The program's own pseudo-random generator, used by the noise tables and
// the diffuse dither: state = state * 1103515245 + 12345 (mod 2^32), result
// (state >> 16) & 0x7FFF. Per thread; state 1 at start.
#ifndef TRACE_CORE_GENERATOR_H
#define TRACE_CORE_GENERATOR_H

namespace prng {
void srand(unsigned seed);
int rand();
}

#endif
