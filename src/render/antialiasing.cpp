// Adaptive anti-aliasing: a pixel that differs too much from its left or
// upper neighbour is traced again with nine jittered rays.
#include "render/antialiasing.h"

#include <cstdint>

#include "core/colour.h"
#include "core/statistics.h"
#include "geometry/scene_hits.h"
#include "render/camera.h"
#include "shading/noise.h"
#include "shading/trace_ray.h"

namespace {

// Grid step, jitter range, jitter offset and sample weight of supersampling.
constexpr double GRID_STEP = 0.3333333;
constexpr double JITTER_RANGE = 0.33333333;
constexpr double JITTER_OFFSET = 0.16666666;
constexpr double SAMPLE_WEIGHT = 0.11111111;
constexpr double JITTER_DIVISOR = 32768.0;

}  // namespace

// Sums a 3 by 3 grid of weighted samples; one jitter value shifts the whole grid equally in x and
// y.
void Supersample(Colour *result, int x, int y, int width, int height) {
    Stats.Number_Of_Pixels_Supersampled++;
    Forget_Shadow_Hints();
    *result = Colour{0.0, 0.0, 0.0, 0.0};

    // The jitter is a function of the pixel alone, from the noise tables
    // taken as 16-bit values, so a pixel is always sampled on the same grid.
    int16_t x16 = static_cast<int16_t>(x);
    int16_t y16 = static_cast<int16_t>(y);
    // The mask keeps the index within 0 to 4095 even for a negative coordinate: -1 gives 4095.
    int16_t h = hashTable[x16 & 4095];
    int16_t i = hashTable[(h ^ y16) & 4095];
    int c = crctab[i & 255] & 32767;
    // With c from 0 to 32767 the jitter spans about -1/6 to 1/6, and 16384 gives almost 0. Added
    // to a grid step of a third, it keeps every sample within half a pixel of (x, y).
    double jitter = static_cast<double>(c) / JITTER_DIVISOR * JITTER_RANGE - JITTER_OFFSET;

    static const double offsets[9][2] = {
        {0.0, 0.0},
        {-GRID_STEP, -GRID_STEP},
        {-GRID_STEP, 0.0},
        {-GRID_STEP, GRID_STEP},
        {0.0, -GRID_STEP},
        {0.0, GRID_STEP},
        {GRID_STEP, -GRID_STEP},
        {GRID_STEP, 0.0},
        {GRID_STEP, GRID_STEP},
    };
    double base_x = static_cast<double>(x) + jitter;
    double base_y = static_cast<double>(y) + jitter;
    for (const auto &offset : offsets) {
        double sample_x = offset[0] == 0.0 ? base_x : base_x + offset[0];
        double sample_y = offset[1] == 0.0 ? base_y : base_y + offset[1];
        Colour sample;
        // Create_Ray renews the direction but not the start point, so Init_Primary_Ray must
        // already have set up this thread's VP_Ray.
        Create_Ray(VP_Ray, width, height, sample_x, sample_y);
        Trace_Level = 0;
        Trace(VP_Ray, &sample);
        // Clipped before it is weighted, so that one over-bright sample cannot outweigh the other
        // eight.
        Clip_Colour(&sample, &sample);
        Scale_Colour(&sample, &sample, SAMPLE_WEIGHT);
        Add_Colour(result, result, &sample);
    }
}

static void supersample_here(void *, Colour *result, int x, int y) {
    Supersample(result, x, y, Frame.Screen_Width, Frame.Screen_Height);
}

int Antialias_Pixel(Colour *current, Colour *previous, unsigned char *current_flags,
                    unsigned char *previous_flags, int x, int y, bool extra_line, Colour *colour) {
    return Antialias_Pixel_From(current, previous, current_flags, previous_flags, x, y, extra_line,
                                colour, supersample_here, nullptr);
}

int Antialias_Pixel_From(Colour *current, Colour *previous, unsigned char *current_flags,
                         unsigned char *previous_flags, int x, int y, bool extra_line,
                         Colour *colour, Supersample_Source source, void *context) {
    double threshold = Frame.Threshold;
    int supersampled = 0;
    bool mark = false;
    // The row may still hold the flag of an earlier line; the pixel to the right and the one below
    // rely on this one.
    current_flags[x] = 0;

    if (x > 0 && Colour_Distance(&current[x - 1], &current[x]) >= threshold) {
        mark = true;
        // A neighbour already supersampled is not traced or counted again, but the difference
        // still marks this pixel.
        if (current_flags[x - 1] == 0) {
            source(context, &current[x - 1], x - 1, y);
            current_flags[x - 1] = 1;
            supersampled++;
        }
    }
    if (!extra_line && Colour_Distance(&previous[x], &current[x]) >= threshold) {
        mark = true;
        if (previous_flags[x] == 0) {
            source(context, &previous[x], x, y - 1);
            previous_flags[x] = 1;
            supersampled++;
        }
    }
    // Replaced last, so that both comparisons above see the colour first traced for this pixel.
    // Without a mark, colour is left as the caller set it.
    if (mark) {
        source(context, &current[x], x, y);
        current_flags[x] = 1;
        supersampled++;
        *colour = current[x];
    }
    // From 0 to 3: two differing neighbours give 3 if neither was flagged, 1 if both were.
    return supersampled;
}
