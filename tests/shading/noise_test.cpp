// The noise library: checksum, tables, lattice noise, octave sums, waves.
// Expected values come from tests/data/noise_reference.py, a separate
// calculation of the same formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/generator.h"
#include "core/statistics.h"
#include "shading/noise.h"

namespace {

// Checks the noise library against small recomputations written here, stored reference values, and
// properties such as range, period and symmetry. One helper recomputes the checksum without its
// table, and the other rebuilds the coefficient slot that Noise uses at a whole-number point.
// Tests on the fixture need the tables that Initialize_Noise fills once before the first of them
// runs, while the checksum tests run without it. The call counters and the random generator are
// shared global state, so counter tests compare differences, and the generator test initialises
// again before it draws.
class Noise_Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Initialize_Noise(); }
};

// CRC-16/ARC computed bit by bit, without the table.
uint16_t Bitwise_Crc(const unsigned char *data, int count) {
    unsigned crc = 0;
    for (int i = 0; i < count; i++) {
        crc ^= data[i];
        // Bits leave from the low end, so the polynomial appears in its reflected form, 0xA001.
        // The register starts at zero and gets no final inversion.
        for (int bit = 0; bit < 8; bit++) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
    }
    return static_cast<uint16_t>(crc);
}

// Chains three table lookups, one per axis, so the result depends on the order x, y, z. Masking
// with 4095 keeps each index inside the table, also for negative cells, and the final mask gives 0
// to 255, within the 267 entries of RTable.
int Lattice_Hash(int cx, int cy, int cz) {
    int h = hashTable[cx & 4095];
    h = hashTable[(h ^ (cy & 4095)) & 4095];
    h = hashTable[(h ^ (cz & 4095)) & 4095];
    return h & 255;
}

}  // namespace

TEST(Crc16, CrcTableIsTheArcTable) {
    EXPECT_EQ(crctab[0], 0x0000);
    EXPECT_EQ(crctab[1], 0xC0C1);
    EXPECT_EQ(crctab[2], 0xC181);
    EXPECT_EQ(crctab[3], 0x0140);
    // Byte 0x80 needs seven plain shifts to bring its bit to the bottom; the eighth step then
    // leaves just the polynomial.
    EXPECT_EQ(crctab[128], 0xA001);
    EXPECT_EQ(crctab[0xA5], 0x7BC0);
    EXPECT_EQ(crctab[255], 0x4040);
    for (int n = 0; n < 256; n++) {
        unsigned char byte = static_cast<unsigned char>(n);
        ASSERT_EQ(crctab[n], Bitwise_Crc(&byte, 1)) << n;
    }
}

TEST(Crc16, CheckValueAndEmptyInput) {
    const unsigned char *check = reinterpret_cast<const unsigned char *>("123456789");
    EXPECT_EQ(Crc16(check, 9), 0xBB3D);
    EXPECT_EQ(Crc16(check, 0), 0);
    const unsigned char zeros[24] = {};
    // With a zero start value, zero bytes never change the register, so the checksum can't tell
    // runs of zeros of different lengths apart.
    EXPECT_EQ(Crc16(zeros, 24), 0);
    // The bytes from 0x80 up would expose a table index taken from a sign-extended char.
    const unsigned char mixed[] = {0x00, 0xFF, 0x12, 0x80, 0x7F, 0x33};
    EXPECT_EQ(Crc16(mixed, 6), Bitwise_Crc(mixed, 6));
}

TEST(Crc16, RScalesInPlaceAndHashesLittleEndianBytes) {
    Vector v = Make_Vector(1.0, 1.0, 1.0);
    // R has a side effect: it multiplies the caller's vector by 0.12345 and then hashes the scaled
    // bytes. Starting from 1.0 makes the products exact, so they can be compared with EXPECT_EQ.
    EXPECT_EQ(R(&v), 25938);
    EXPECT_EQ(v.x, 0.12345);
    EXPECT_EQ(v.y, 0.12345);
    EXPECT_EQ(v.z, 0.12345);

    // The same bytes laid out by hand: the double 0.12345 is 0x3FBF9A6B50B0F27C.
    unsigned char bytes[24];
    // Least significant byte first, so this layout matches memory only on a little-endian machine.
    // Three copies make up the 24 bytes of x, y and z.
    const unsigned char one[8] = {0x7C, 0xF2, 0xB0, 0x50, 0x6B, 0x9A, 0xBF, 0x3F};
    for (int c = 0; c < 3; c++) std::memcpy(bytes + 8 * c, one, 8);
    EXPECT_EQ(Bitwise_Crc(bytes, 24), 25938);
}

TEST_F(Noise_Test, LatticeCoefficients) {
    // Coefficients map a checksum from 0..65535 onto -1..1, so -1 corresponds to checksum 0. Entry
    // 1 uses the 25938 seen above: 25938 * 2 / 65535 - 1 is about -0.2084.
    EXPECT_EQ(RTable[0], -1.0);
    EXPECT_DOUBLE_EQ(RTable[1], 25938 * (2.0 / 65535.0) - 1.0);
    EXPECT_NEAR(RTable[1], -0.2084230, 1e-7);
    EXPECT_DOUBLE_EQ(RTable[2], -0.33253986419470516);
    EXPECT_DOUBLE_EQ(RTable[266], -0.7570763714045929);
    for (int i = 0; i < 267; i++) {
        ASSERT_GE(RTable[i], -1.0);
        // The slack allows for rounding when a checksum near 65535 is scaled to the top of the
        // range.
        ASSERT_LE(RTable[i], 1.0 + 1e-15);
    }
}

TEST_F(Noise_Test, HashTableIsTheShuffledPermutation) {
    std::vector<int> seen(4096, 0);
    for (int i = 0; i < 4096; i++) {
        ASSERT_GE(hashTable[i], 0);
        ASSERT_LT(hashTable[i], 4096);
        // The range assertions must come first, because they end the test before a bad value could
        // index outside the vector.
        seen[hashTable[i]]++;
    }
    for (int i = 0; i < 4096; i++) ASSERT_EQ(seen[i], 1) << i;

    // The shuffle seeded with 0, j drawn over the whole table each step.
    EXPECT_EQ(hashTable[0], 810);
    EXPECT_EQ(hashTable[1], 3490);
    EXPECT_EQ(hashTable[2], 3213);
    EXPECT_EQ(hashTable[3], 3661);
    EXPECT_EQ(hashTable[4095], 1271);
}

TEST_F(Noise_Test, SineTableAndWaveTables) {
    EXPECT_EQ(sintab[0], 0.0);
    // Exact equality depends on this same shortened value of two pi and the same order of
    // operations; a more precise constant could change the last bits.
    EXPECT_EQ(sintab[250], std::sin(250 / 1000.0 * 6.28318530718));
    EXPECT_EQ(sintab[999], std::sin(999 / 1000.0 * 6.28318530718));

    EXPECT_DOUBLE_EQ(Wave_Sources[0].x, 0.8637832643826118);
    EXPECT_DOUBLE_EQ(Wave_Sources[0].y, 0.48253313292012595);
    EXPECT_DOUBLE_EQ(Wave_Sources[0].z, 0.1450525691148105);
    EXPECT_DOUBLE_EQ(Wave_Sources[9].x, -0.4418162091185811);
    EXPECT_DOUBLE_EQ(Wave_Sources[9].y, 0.7713237181249628);
    EXPECT_DOUBLE_EQ(Wave_Sources[9].z, 0.45810278237309265);
    EXPECT_DOUBLE_EQ(frequency[0], 0.7037162388988922);
    EXPECT_DOUBLE_EQ(frequency[9], 0.8752302621539964);
    for (int i = 0; i < 10; i++) {
        EXPECT_NEAR(Vector_Length(Wave_Sources[i]), 1.0, 1e-15) << i;
        EXPECT_GE(frequency[i], 0.01);
        EXPECT_LE(frequency[i], 1.01);
    }
}

TEST_F(Noise_Test, InitialisationLeavesTheGeneratorAfterItsDraws) {
    // 4096 draws for the shuffle and ten for the wave frequencies.
    Initialize_Noise();
    // Matching the next draw pins both the seed and the total of 4106 draws. One draw more or
    // fewer during initialisation would shift the sequence seen by later users of the generator.
    EXPECT_EQ(prng::rand(), 10212);
}

TEST_F(Noise_Test, InitialisationCountsItsTenVectorNoiseCalls) {
    int64_t before = Stats.Calls_To_DNoise;
    int64_t noise_before = Stats.Calls_To_Noise;
    Initialize_Noise();
    EXPECT_EQ(Stats.Calls_To_DNoise - before, 10);
    EXPECT_EQ(Stats.Calls_To_Noise, noise_before);
}

TEST_F(Noise_Test, NoiseAtLatticePointsIsHalfTheFirstCoefficient) {
    const int points[][3] = {{3, -2, 7}, {0, 0, 0}, {-9999, 4095, 12}, {100, 200, -300}};
    for (const auto &p : points) {
        // The offset of 10000 mirrors the shift that Noise applies before it splits a coordinate
        // into cell and fraction, so -9999 becomes cell 1. At whole numbers the fractions are zero
        // and just the first coefficient counts.
        int m = Lattice_Hash(p[0] + 10000, p[1] + 10000, p[2] + 10000);
        // Maps a coefficient from -1..1 onto 0..1; a coefficient of -1 gives 0.
        double expected = 0.5 * RTable[m] + 0.5;
        EXPECT_EQ(Noise(p[0], p[1], p[2]), expected) << p[0] << " " << p[1] << " " << p[2];
    }
    EXPECT_EQ(Lattice_Hash(10003, 9998, 10007), 149);
}

TEST_F(Noise_Test, NoiseAndVectorNoiseMatchTheReference) {
    struct Case {
        double x, y, z, noise;
        Vector dnoise;
        double turbulence;
        Vector dturbulence;
    };
    // In each row the x part of the vector noise equals the scalar noise minus 0.5, for example
    // 0.9594 and 0.4594, so the two functions must agree on their first coefficient.
    const Case cases[] = {
        {0.3, 0.7, 0.1, 0.9594299949410163,
         {0.45942999494101633, 0.2712881888706717, -0.09598222950221025}, 1.4129465055410337,
         {0.48735202220396984, 0.31459434305678147, -0.07387219718060925}},
        {-12.25, 3.5, 100.125, 0.20560605698231377,
         {-0.2943939430176862, 0.2636492288475534, 0.43331350400899504}, 0.8392653730920261,
         {-0.08231624836978811, 0.32490180380749845, 0.4368618822610741}},
        {1.5, 2.5, 3.5, 0.7075665674830244,
         {0.20756656748302438, -0.006307698176546889, 0.011425192645151433}, 1.0688906691081104,
         {0.13884005207141223, 0.05972869935912108, -0.02151462481879913}},
    };
    // Plain arithmetic in a fixed order: the values agree to the last bit.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
        EXPECT_EQ(Noise(c.x, c.y, c.z), c.noise);
        Vector v;
        DNoise(&v, c.x, c.y, c.z);
        EXPECT_EQ(v.x, c.dnoise.x);
        EXPECT_EQ(v.y, c.dnoise.y);
        EXPECT_EQ(v.z, c.dnoise.z);
        EXPECT_EQ(Turbulence(c.x, c.y, c.z), c.turbulence);
        DTurbulence(&v, c.x, c.y, c.z);
        EXPECT_EQ(v.x, c.dturbulence.x);
        EXPECT_EQ(v.y, c.dturbulence.y);
        EXPECT_EQ(v.z, c.dturbulence.z);
    }
}

TEST_F(Noise_Test, NoiseRepeatsEvery4096Units) {
    const double points[][3] = {{0.3, 0.7, 0.1}, {-5.75, 12.5, 3.125}, {100.01, -40.2, 7.7}};
    for (const auto &p : points) {
        double n = Noise(p[0], p[1], p[2]);
        // The 4095 mask makes cells 4096 apart hash alike. The tolerance is needed because adding
        // 4096 rounds away low bits of the fraction.
        EXPECT_NEAR(Noise(p[0] + 4096, p[1], p[2]), n, 1e-9);
        EXPECT_NEAR(Noise(p[0], p[1] - 4096, p[2]), n, 1e-9);
        EXPECT_NEAR(Noise(p[0], p[1], p[2] + 4096), n, 1e-9);
        Vector a, b;
        DNoise(&a, p[0], p[1], p[2]);
        DNoise(&b, p[0], p[1], p[2] + 4096);
        EXPECT_NEAR(a.x, b.x, 1e-9);
        EXPECT_NEAR(a.y, b.y, 1e-9);
        EXPECT_NEAR(a.z, b.z, 1e-9);
    }
}

TEST_F(Noise_Test, ValuesStayInRangeOverAGridOfPoints) {
    for (int i = -20; i <= 20; i++)
        for (int j = -20; j <= 20; j++) {
            // Unequal steps per axis spread the points over different positions within their cells
            // instead of repeating a few fractions.
            double x = i * 0.37, y = j * 0.53, z = i * 0.11 - j * 0.29;
            double n = Noise(x, y, z);
            ASSERT_GE(n, 0.0);
            ASSERT_LE(n, 1.0);
            double t = Turbulence(x, y, z);
            ASSERT_GE(t, 0.0);
            // Four octaves with halving weights can reach at most 1 + 0.5 + 0.25 + 0.125 = 1.875
            // when each noise value is at most 1.
            ASSERT_LE(t, 1.875);
        }
}

TEST_F(Noise_Test, CoordinatesOutsideTheDesignedRangeStayFinite) {
    const double points[][3] = {
        {-10000.5, 0.25, 0.25}, {-25000.3, -1e5, 3.0}, {1e17, -1e17, 5e16}, {3e9, 0.0, -3e9}};
    // The points cover several limits: -10000.5 is still negative after the 10000 shift, 3e9
    // exceeds a 32-bit int, and at 1e17 neighbouring doubles are 16 apart, so no fraction is left.
    for (const auto &p : points) {
        double n = Noise(p[0], p[1], p[2]);
        EXPECT_TRUE(std::isfinite(n));
        EXPECT_GE(n, 0.0);
        EXPECT_LE(n, 1.0);
        Vector v;
        DNoise(&v, p[0], p[1], p[2]);
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
}

TEST_F(Noise_Test, CallCounters) {
    Vector v;
    // The counters keep running across tests, so these starting values are the base for the totals
    // below: one direct call plus four octaves makes 5, and one plus seven makes 8.
    int64_t noise = Stats.Calls_To_Noise, dnoise = Stats.Calls_To_DNoise;
    Noise(0.5, 0.5, 0.5);
    EXPECT_EQ(Stats.Calls_To_Noise - noise, 1);
    Turbulence(0.5, 0.5, 0.5);
    EXPECT_EQ(Stats.Calls_To_Noise - noise, 5);  // four octaves
    EXPECT_EQ(Stats.Calls_To_DNoise, dnoise);
    DNoise(&v, 0.5, 0.5, 0.5);
    EXPECT_EQ(Stats.Calls_To_DNoise - dnoise, 1);
    DTurbulence(&v, 0.5, 0.5, 0.5);
    EXPECT_EQ(Stats.Calls_To_DNoise - dnoise, 8);  // seven octaves
    EXPECT_EQ(Stats.Calls_To_Noise - noise, 5);
}

TEST_F(Noise_Test, Cycloidal) {
    EXPECT_EQ(cycloidal(0.25), sintab[250]);
    EXPECT_NEAR(cycloidal(0.25), 1.0, 1e-11);
    EXPECT_EQ(cycloidal(-0.25), -sintab[250]);
    EXPECT_EQ(cycloidal(1.0), 0.0);
    EXPECT_EQ(cycloidal(0.0), 0.0);
    // The fraction 0.1237 times 1000 is 123.7, which is truncated to entry 123, not rounded or
    // interpolated.
    EXPECT_EQ(cycloidal(3.1237), sintab[123]);    // whole periods drop out
    EXPECT_EQ(cycloidal(-2.9999), -sintab[999]);  // f = 0.9999
    EXPECT_EQ(cycloidal(0.0005), sintab[0]);      // one table step is 1/1000
    for (double v = -3.0; v <= 3.0; v += 0.0137) {
        double c = cycloidal(v);
        ASSERT_GE(c, -1.0);
        ASSERT_LE(c, 1.0);
        // Negative inputs look up the absolute value and flip the sign, so the symmetry is exact
        // and needs no tolerance.
        ASSERT_EQ(cycloidal(-v), -c) << v;
    }
}

TEST_F(Noise_Test, TriangleWave) {
    // Pairs of input and expected height. The wave is even, with period 1 and peak 1 at one half:
    // 2.1 leaves 0.1 and gives 0.2, while 7.875 leaves 0.875 and gives 2 * (1 - 0.875) = 0.25.
    const double cases[][2] = {
        {0.25, 0.5}, {0.5, 1.0}, {0.75, 0.5}, {-0.25, 0.5}, {-1.0, 0.0}, {0.0, 0.0},
        {1.0, 0.0},  {2.1, 0.2}, {-0.4, 0.8}, {-3.5, 1.0},  {7.875, 0.25},
    };
    for (const auto &c : cases) EXPECT_NEAR(Triangle_Wave(c[0]), c[1], 1e-12) << c[0];
    EXPECT_EQ(Triangle_Wave(-1.0), 0.0);
    EXPECT_EQ(Triangle_Wave(-2.0), 0.0);
}
