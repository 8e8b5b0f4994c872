// The statistics of a supersample traced ahead, packed small and taken back
// from a total when the committer never used it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/supersample_records.h"

namespace {

bool Same(const Statistics &a, const Statistics &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(Supersample_Records, PackedCountsAreTakenBackExactly) {
    // Values on each side of the seven-bit steps, and the first and last
    // counters of the record.
    const int64_t values[] = {1, 127, 128, 16383, 16384, int64_t{1} << 35, INT64_MAX};
    for (int64_t value : values) {
        SCOPED_TRACE(value);
        Statistics part{};
        part.Number_Of_Pixels = value;
        part.Ray_Sphere_Tests = 3;
        part.Transmitted_Rays_Traced = value;
        std::vector<unsigned char> bytes;
        pack_statistics(part, &bytes);

        Statistics rest{};
        rest.Ray_Sphere_Tests = 7;  // a counter of both
        rest.Calls_To_Noise = 11;   // and one of the rest only
        Statistics total = rest;
        Add_Statistics(&total, &part);
        subtract_packed(&total, bytes.data(), bytes.data() + bytes.size());
        EXPECT_TRUE(Same(total, rest));
    }
}

TEST(Supersample_Records, ZeroCountersTakeNoRoomAndRecordsFollowEachOther) {
    std::vector<unsigned char> bytes;
    pack_statistics(Statistics{}, &bytes);
    EXPECT_TRUE(bytes.empty());

    // Two records packed one after the other are taken back one at a time.
    Statistics first{}, second{};
    first.Number_Of_Rays = 200;
    second.Number_Of_Rays = 5;
    second.Shadow_Ray_Tests = 300;
    pack_statistics(first, &bytes);
    const size_t first_end = bytes.size();
    pack_statistics(second, &bytes);

    Statistics total{};
    Add_Statistics(&total, &first);
    Add_Statistics(&total, &second);
    subtract_packed(&total, bytes.data() + first_end, bytes.data() + bytes.size());
    EXPECT_TRUE(Same(total, first));
}
