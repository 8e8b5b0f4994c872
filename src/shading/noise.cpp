// The solid-noise library under every pattern and perturbation: the lattice
// tables, scalar and vector noise, their octave sums and two periodic waves.
// The tables are built once on the main thread before rendering and are only
// read afterwards, so the render threads share them without locks.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/fatal.h"
#include "core/generator.h"
#include "core/statistics.h"
#include "shading/noise.h"

namespace {

// CRC-16/ARC lookup table (reflected polynomial 0xA001).
constexpr std::array<uint16_t, 256> Make_Crc_Table() {
    std::array<uint16_t, 256> table{};
    for (unsigned n = 0; n < 256; n++) {
        unsigned crc = n;
        for (int bit = 0; bit < 8; bit++) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        table[n] = static_cast<uint16_t>(crc);
    }
    return table;
}

constexpr std::array<uint16_t, 256> Crc_Table = Make_Crc_Table();

// Lattice coordinate of a shifted point: truncation toward zero. A value
// outside the 32-bit range (or not a number) gives the integer-indefinite
// value INT32_MIN, as the x86 conversion does, instead of undefined behaviour.
inline int32_t Lattice_Index(double x) {
    if (x > -2147483649.0 && x < 2147483648.0) return static_cast<int32_t>(x);
    return INT32_MIN;
}

inline int32_t Next_Index(int32_t i) {
    return static_cast<int32_t>(static_cast<uint32_t>(i) + 1u);
}

// The lattice hash of an integer corner, 0..255. Only the low 12 bits of each
// coordinate take part, so every index stays inside the tables.
inline int Lattice_Hash(int32_t cx, int32_t cy, int32_t cz) {
    int h = hashTable[cx & 4095];
    h = hashTable[(h ^ (cy & 4095)) & 4095];
    h = hashTable[(h ^ (cz & 4095)) & 4095];
    return h & 255;
}

// One corner's contribution to a noise value: its value (half the first
// coefficient) plus its gradient dotted with the offset from the corner.
inline double Corner_Term(int m, double dx, double dy, double dz) {
    return 0.5 * RTable[m] + RTable[m + 1] * dx + RTable[m + 2] * dy + RTable[m + 3] * dz;
}

// Index of the sine table for a fraction of a period in [0, 1). Anything that
// would fall outside the table (not a number) reads entry 0.
inline int Sine_Index(double fraction) {
    double index = fraction * 1000;
    if (!(index >= 0.0 && index < 1000.0)) return 0;
    return static_cast<int>(index);
}

}  // namespace

const uint16_t crctab[256] = {
#define ROW(n)                                                                                 \
    Crc_Table[n], Crc_Table[n + 1], Crc_Table[n + 2], Crc_Table[n + 3], Crc_Table[n + 4],      \
        Crc_Table[n + 5], Crc_Table[n + 6], Crc_Table[n + 7]
    ROW(0),   ROW(8),   ROW(16),  ROW(24),  ROW(32),  ROW(40),  ROW(48),  ROW(56),
    ROW(64),  ROW(72),  ROW(80),  ROW(88),  ROW(96),  ROW(104), ROW(112), ROW(120),
    ROW(128), ROW(136), ROW(144), ROW(152), ROW(160), ROW(168), ROW(176), ROW(184),
    ROW(192), ROW(200), ROW(208), ROW(216), ROW(224), ROW(232), ROW(240), ROW(248),
#undef ROW
};

double RTable[267];
int16_t *hashTable = nullptr;
double sintab[1000];
double frequency[10];
Vector Wave_Sources[10];

uint16_t Crc16(const unsigned char *buf, int count) {
    uint16_t crc = 0;
    for (int i = 0; i < count; i++)
        crc = static_cast<uint16_t>((crc >> 8) ^ crctab[(buf[i] ^ crc) & 0xFF]);
    return crc;
}

uint16_t R(Vector *v) {
    v->x *= 0.12345;
    v->y *= 0.12345;
    v->z *= 0.12345;

    // The checksum is over the three doubles as little-endian IEEE bytes,
    // whatever the byte order of this machine.
    unsigned char bytes[24];
    const double components[3] = {v->x, v->y, v->z};
    for (int c = 0; c < 3; c++) {
        uint64_t bits = std::bit_cast<uint64_t>(components[c]);
        for (int b = 0; b < 8; b++) bytes[c * 8 + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
    return Crc16(bytes, 24);
}

void InitTextureTable() {
    prng::srand(0);

    // Built once; a second initialisation (the unit tests) reuses the table.
    if (hashTable == nullptr) {
        hashTable = static_cast<int16_t *>(std::malloc(4096 * sizeof(int16_t)));
        if (hashTable == nullptr) Fatal(false, false, 1, "Cannot allocate memory for hash table\n");
    }

    for (int i = 0; i < 4096; i++) hashTable[i] = static_cast<int16_t>(i);

    // j is drawn from the whole table on every step, not only from 0..i.
    for (int i = 4095; i >= 0; i--) {
        int j = prng::rand() % 4096;
        int16_t temp = hashTable[i];
        hashTable[i] = hashTable[j];
        hashTable[j] = temp;
    }
}

void InitRTable() {
    InitTextureTable();

    for (int i = 0; i < 267; i++) {
        Vector v = Make_Vector(i, i, i);
        RTable[i] = R(&v) * (2.0 / 65535.0) - 1.0;
    }
}

void Initialize_Noise() {
    InitRTable();

    for (int i = 0; i < 1000; i++) sintab[i] = std::sin(i / 1000.0 * 6.28318530718);

    for (int i = 0; i < 10; i++) {
        Vector v;
        DNoise(&v, static_cast<double>(i), 0.0, 0.0);
        Wave_Sources[i] = Normalise_Vector(v);
        frequency[i] = (prng::rand() & 0x7FFF) / 32767.0 + 0.01;
    }
}

void setup_lattice(double *x, double *y, double *z, int32_t *ix, int32_t *iy, int32_t *iz,
                   int32_t *jx, int32_t *jy, int32_t *jz, double *sx, double *sy, double *sz,
                   double *tx, double *ty, double *tz) {
    double t;

    *x = *x + 10000.0;
    *ix = Lattice_Index(*x);
    *jx = Next_Index(*ix);
    t = *x - *ix;
    *sx = t * t * (3.0 - 2.0 * t);
    *tx = 1.0 - *sx;

    *y = *y + 10000.0;
    *iy = Lattice_Index(*y);
    *jy = Next_Index(*iy);
    t = *y - *iy;
    *sy = t * t * (3.0 - 2.0 * t);
    *ty = 1.0 - *sy;

    *z = *z + 10000.0;
    *iz = Lattice_Index(*z);
    *jz = Next_Index(*iz);
    t = *z - *iz;
    *sz = t * t * (3.0 - 2.0 * t);
    *tz = 1.0 - *sz;
}

double Noise(double x, double y, double z) {
    int32_t ix, iy, iz, jx, jy, jz;
    double sx, sy, sz, tx, ty, tz;

    Stats.Calls_To_Noise++;

    setup_lattice(&x, &y, &z, &ix, &iy, &iz, &jx, &jy, &jz, &sx, &sy, &sz, &tx, &ty, &tz);

    double sum = 0.0;
    int m;

    m = Lattice_Hash(ix, iy, iz);
    sum += tx * ty * tz * Corner_Term(m, x - ix, y - iy, z - iz);
    m = Lattice_Hash(jx, iy, iz);
    sum += sx * ty * tz * Corner_Term(m, x - jx, y - iy, z - iz);
    m = Lattice_Hash(ix, jy, iz);
    sum += tx * sy * tz * Corner_Term(m, x - ix, y - jy, z - iz);
    m = Lattice_Hash(jx, jy, iz);
    sum += sx * sy * tz * Corner_Term(m, x - jx, y - jy, z - iz);
    m = Lattice_Hash(ix, iy, jz);
    sum += tx * ty * sz * Corner_Term(m, x - ix, y - iy, z - jz);
    m = Lattice_Hash(jx, iy, jz);
    sum += sx * ty * sz * Corner_Term(m, x - jx, y - iy, z - jz);
    m = Lattice_Hash(ix, jy, jz);
    sum += tx * sy * sz * Corner_Term(m, x - ix, y - jy, z - jz);
    m = Lattice_Hash(jx, jy, jz);
    sum += sx * sy * sz * Corner_Term(m, x - jx, y - jy, z - jz);

    sum = sum + 0.5;
    if (sum < 0.0) return 0.0;
    if (sum > 1.0) return 1.0;
    return sum;
}

namespace {

// One corner of the vector noise: component k reads the coefficients
// m + 4k to m + 4k + 3.
inline Vector DNoise_Corner(int m, double weight, double dx, double dy, double dz) {
    return Vector{weight * Corner_Term(m, dx, dy, dz), weight * Corner_Term(m + 4, dx, dy, dz),
                  weight * Corner_Term(m + 8, dx, dy, dz)};
}

inline void Accumulate(Vector *result, const Vector &v) {
    result->x += v.x;
    result->y += v.y;
    result->z += v.z;
}

}  // namespace

void DNoise(Vector *result, double x, double y, double z) {
    int32_t ix, iy, iz, jx, jy, jz;
    double sx, sy, sz, tx, ty, tz;

    Stats.Calls_To_DNoise++;

    setup_lattice(&x, &y, &z, &ix, &iy, &iz, &jx, &jy, &jz, &sx, &sy, &sz, &tx, &ty, &tz);

    // The vector noise visits the corners in its own order.
    *result = DNoise_Corner(Lattice_Hash(ix, iy, iz), tx * ty * tz, x - ix, y - iy, z - iz);
    Accumulate(result, DNoise_Corner(Lattice_Hash(jx, iy, iz), sx * ty * tz, x - jx, y - iy, z - iz));
    Accumulate(result, DNoise_Corner(Lattice_Hash(jx, jy, iz), sx * sy * tz, x - jx, y - jy, z - iz));
    Accumulate(result, DNoise_Corner(Lattice_Hash(ix, jy, iz), tx * sy * tz, x - ix, y - jy, z - iz));
    Accumulate(result, DNoise_Corner(Lattice_Hash(ix, jy, jz), tx * sy * sz, x - ix, y - jy, z - jz));
    Accumulate(result, DNoise_Corner(Lattice_Hash(jx, jy, jz), sx * sy * sz, x - jx, y - jy, z - jz));
    Accumulate(result, DNoise_Corner(Lattice_Hash(jx, iy, jz), sx * ty * sz, x - jx, y - iy, z - jz));
    Accumulate(result, DNoise_Corner(Lattice_Hash(ix, iy, jz), tx * ty * sz, x - ix, y - iy, z - jz));
}

double Turbulence(double x, double y, double z) {
    double t = 0.0;
    for (double scale = 1.0; scale > 0.1; scale *= 0.5)
        t += std::fabs(Noise(x / scale, y / scale, z / scale)) * scale;
    return t;
}

void DTurbulence(Vector *result, double x, double y, double z) {
    Vector v;
    *result = Make_Vector(0.0, 0.0, 0.0);
    for (double scale = 1.0; scale > 0.01; scale *= 0.5) {
        DNoise(&v, x / scale, y / scale, z / scale);
        result->x += v.x * scale;
        result->y += v.y * scale;
        result->z += v.z * scale;
    }
}

double cycloidal(double value) {
    if (value >= 0.0) return sintab[Sine_Index(value - std::floor(value))];
    double f = (-value) - std::floor(-value);
    return -sintab[Sine_Index(f)];
}

double Triangle_Wave(double value) {
    double offset;
    if (value >= 0.0)
        offset = value - std::floor(value);
    else
        offset = value + 1.0 + std::floor(std::fabs(value));
    if (offset >= 0.5) return 2.0 * (1.0 - offset);
    return 2.0 * offset;
}
