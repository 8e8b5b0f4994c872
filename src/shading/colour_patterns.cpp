// Colour patterns: the colour of a texture layer at a point, from a plain
// colour, a checker, or a pattern value looked up in a colour map (or the
// pattern's own built-in colours). Read-only on the scene; any thread.
#include "shading/colour_patterns.h"

#include <cmath>
#include <cstdint>

#include "core/math_errors.h"
#include "core/matrices.h"
#include "core/settings.h"
#include "core/text_output.h"
#include "shading/image_maps.h"
#include "shading/noise.h"

namespace {

// Adds to the colour already there instead of replacing it, as most patterns here do. The surface
// loop passes Colour_At a cleared colour, so there the sum is just the pattern's own colour.
inline void Add_To(Colour *colour, const Colour &c) {
    colour->Red += c.Red;
    colour->Green += c.Green;
    colour->Blue += c.Blue;
    colour->Alpha += c.Alpha;
}

// Leaves Alpha as it was, so the built-in colours drawn through this add no transparency; a
// pattern gets that from its colour map.
inline void Add_Rgb(Colour *colour, double red, double green, double blue) {
    colour->Red += red;
    colour->Green += green;
    colour->Blue += blue;
}

// The pattern value through the layer's colour map, all four components added.
inline void Add_Mapped(Colour *colour, Colour_Map *map, double value) {
    Colour mapped;
    Compute_Colour(&mapped, map, value);
    Add_To(colour, mapped);
}

// The offset is sampled at the undisplaced point and then scaled. A turbulence of 0 skips the
// noise work and leaves the point bit for bit the same.
inline void Add_Turbulence(Vector *point, const Texture *texture) {
    if (texture->Turbulence != 0.0) {
        Vector t;
        DTurbulence(&t, point->x, point->y, point->z);
        *point = Add_Vector(*point, Scale_Vector(t, texture->Turbulence));
    }
}

inline bool Debugging() { return (Options & OPTION_DEBUG) != 0; }

// The whole-number part of a checker coordinate: floor, except at negative
// whole numbers, where it is one less. Kept in 16 bits, as the tile index is;
// the exact integer is reduced modulo 2^16, so nothing overflows.
inline int16_t Checker_Part(double v) {
    // Within 31 bits that is the truncation, less one below 0 (-0 is not).
    if (std::fabs(v) < 2147483647.0) {
        // The bound is one short of 2^31 so that both the cast and the subtraction fit in 32 bits.
        // For example, 2.7 gives 2, -0.5 truncates to 0 and gives -1, and -2.5 gives -3.
        const int32_t whole = static_cast<int32_t>(v);
        return static_cast<int16_t>(v < 0.0 ? whole - 1 : whole);
    }
    double f = (v >= 0.0) ? std::floor(v) : -std::floor(-v) - 1;
    // A whole number within 32 bits has the low 16 bits of its remainder.
    if (std::fabs(f) < 2147483648.0) return static_cast<int16_t>(static_cast<int32_t>(f));
    // fmod is exact and its result is smaller than 65536 in size, so the cast below is defined.
    // For example, 2147483650 leaves 2. An infinite coordinate comes out of fmod as not a number
    // and is caught with the rest.
    double low = std::fmod(f, 65536.0);
    if (!(low == low)) return 0;  // not a number
    return static_cast<int16_t>(static_cast<int32_t>(low));
}

// Chooses between the two tiles by the parity of x and z; y plays no part, so the tiles are
// columns along y. Wrapping to 16 bits keeps the lowest bit, and so the parity. For example, x =
// -0.5 and z = 0.5 give -1 + 0 = -1, which is odd.
inline bool Odd_Tile(const Vector &point) {
    int16_t index = static_cast<int16_t>(Checker_Part(point.x) + Checker_Part(point.z));
    return (index & 1) != 0;
}

}  // namespace

// Brings the point into the layer's texture space and hands it to one pattern. It colours this
// layer only and never follows Next_Texture; walking the layers is the caller's job.
void Colour_At(Colour *colour, Texture *texture, Vector *point) {
    Vector texture_point;

    // Points this far out are all coloured as the texture-space origin, and the transformation is
    // skipped for them.
    if (point->x > 1.0e17 || point->x < -1.0e17 || point->y > 1.0e17 || point->y < -1.0e17 ||
        point->z > 1.0e17 || point->z < -1.0e17)
        texture_point = Make_Vector(0.0, 0.0, 0.0);
    else if (texture->Texture_Transformation != nullptr)
        MInverseTransformVector(&texture_point, point, texture->Texture_Transformation);
    else
        texture_point = *point;

    // Pattern 0 and the plain checker overwrite the colour, while the others add to it or leave it
    // alone. An unlisted number also leaves it alone, so a caller that wants only this layer's
    // colour must clear it first.
    switch (texture->Colour_Pattern) {
        case 0:
            *colour = Make_Colour(0.0, 0.0, 0.0, 0.0);
            break;
        case 1:
            if (texture->Colour1.Plain != nullptr) Add_To(colour, *texture->Colour1.Plain);
            break;
        case 2:
            Bozo(texture_point, texture, colour);
            break;
        case 3:
            marble(texture_point, texture, colour);
            break;
        case 4:
            wood(texture_point, texture, colour);
            break;
        case 5:
            checker(texture_point, texture, colour);
            break;
        case 6:
            checker_texture(texture_point, texture, colour);
            break;
        case 7:
            spotted(texture_point, texture, colour);
            break;
        case 8:
            agate(texture_point, texture, colour);
            break;
        case 9:
            granite(texture_point, texture, colour);
            break;
        case 10:
            gradient(texture_point, texture, colour);
            break;
        case 11:
            // texture_map reads the image without testing it, so this test has to come first.
            if (texture->Image != nullptr) texture_map(texture_point, texture, colour);
            break;
        default:
            break;
    }
}

// Overwrites all four components, which is why Add_Mapped goes through a temporary. The map must
// not be null; the patterns test for that before they call.
void Compute_Colour(Colour *colour, Colour_Map *map, double value) {
    if (value > 1.0)
        value = 1.0;
    else if (value < 0.0)
        value = 0.0;

    // The first entry that holds the value wins, so where two entries share a boundary the earlier
    // one gives the colour.
    for (int i = 0; i < map->Number_Of_Entries; i++) {
        const Colour_Map_Entry &entry = map->Entries[i];
        if (entry.Start <= value && value <= entry.End) {
            // An entry of zero width has no slope: it gives its start colour.
            if (entry.End == entry.Start) {
                *colour = entry.Start_Colour;
                return;
            }
            // For an entry from 0.2 to 0.6, a value of 0.3 gives f = 0.25, a quarter of the way
            // from the start colour to the end colour.
            double f = (value - entry.Start) / (entry.End - entry.Start);
            const Colour &s = entry.Start_Colour;
            const Colour &e = entry.End_Colour;
            colour->Red = s.Red + f * (e.Red - s.Red);
            colour->Green = s.Green + f * (e.Green - s.Green);
            colour->Blue = s.Blue + f * (e.Blue - s.Blue);
            colour->Alpha = s.Alpha + f * (e.Alpha - s.Alpha);
            return;
        }
    }

    *colour = Make_Colour(0.0, 0.0, 0.0, 0.0);
    // Reached when the value falls in a gap between entries, or is not a number and so fails every
    // comparison.
    Out_Printf("No colour for value: %g\n", value);
}

void Bozo(Vector point, Texture *texture, Colour *colour) {
    if (Debugging()) Out_Printf("bozo %g %g %g ", point.x, point.y, point.z);

    Add_Turbulence(&point, texture);
    double value = Noise(point.x, point.y, point.z);

    if (Debugging()) Out_Printf("noise %g\n", value);

    if (texture->Colour_Map != nullptr) {
        Add_Mapped(colour, texture->Colour_Map, value);
        return;
    }
    if (value < 0.4)
        Add_Rgb(colour, 1.0, 1.0, 1.0);
    else if (value < 0.6)
        colour->Green += 1.0;
    else if (value < 0.8)
        colour->Blue += 1.0;
    else
        colour->Red += 1.0;
}

void marble(Vector point, Texture *texture, Colour *colour) {
    double x = point.x, y = point.y, z = point.z;
    // The bands run along x; y and z matter only through the turbulence that shifts x.
    double value = Triangle_Wave(x + Turbulence(x, y, z) * texture->Turbulence);

    if (Debugging()) Out_Printf("marble %g %g %g noise %g \n", x, y, z, value);

    if (texture->Colour_Map != nullptr) {
        Add_Mapped(colour, texture->Colour_Map, value);
        return;
    }
    // From 0.9 up nothing is added, which leaves the dark veins. A value of 0.5 adds red 0.9 and
    // green and blue 0.4.
    if (value < 0.9) {
        colour->Red += 0.9;
        colour->Green += 0.8 - 0.8 * value;
        colour->Blue += 0.8 - 0.8 * value;
    }
}

void wood(Vector point, Texture *texture, Colour *colour) {
    double x = point.x, y = point.y, z = point.z;
    Vector t;
    DTurbulence(&t, x, y, z);

    if (Debugging()) Out_Printf("wood %g %g %g", x, y, z);

    double px = cycloidal((x + t.x) * texture->Turbulence) + x;
    double py = cycloidal((y + t.y) * texture->Turbulence) + y;
    double pz = z;
    // The distance takes in z as well, so the bands are shells around the origin, not cylinders
    // along an axis.
    double value = Triangle_Wave(Sqrt(px * px + py * py + pz * pz));

    if (Debugging()) Out_Printf("noise %g\n", value);

    if (texture->Colour_Map != nullptr) {
        Add_Mapped(colour, texture->Colour_Map, value);
        return;
    }
    if (value > 0.6)
        Add_Rgb(colour, 0.4, 0.133, 0.066);
    else
        Add_Rgb(colour, 0.666, 0.312, 0.2);
}

void checker(Vector point, Texture *texture, Colour *colour) {
    bool odd = Odd_Tile(point);

    if (Debugging()) Out_Printf("checker %g %g %g\n", point.x, point.y, point.z);

    // Odd tiles take Colour1 and even ones Colour2, alpha included. A missing colour counts as
    // black with alpha 0, which lets no light through.
    const Colour *tile = odd ? texture->Colour1.Plain : texture->Colour2.Plain;
    *colour = (tile != nullptr) ? *tile : Make_Colour(0.0, 0.0, 0.0, 0.0);
}

void checker_texture(Vector point, Texture *texture, Colour *colour) {
    bool odd = Odd_Tile(point);

    if (Debugging()) Out_Printf("checker_texture %g %g %g\n", point.x, point.y, point.z);

    Texture *tiles = odd ? texture->Colour1.Tiles : texture->Colour2.Tiles;
    // The point is already in this layer's texture space, and the tile's own transformation is
    // applied on top. A tile may itself be a checker of textures, so this can recurse.
    if (tiles != nullptr) Colour_At(colour, tiles, &point);
}

void spotted(Vector point, Texture *texture, Colour *colour) {
    double value = Noise(point.x, point.y, point.z);

    if (Debugging()) Out_Printf("spotted %g %g %g\n", point.x, point.y, point.z);

    if (texture->Colour_Map != nullptr) {
        Add_Mapped(colour, texture->Colour_Map, value);
        return;
    }
    Add_Rgb(colour, value, value, value);
}

void agate(Vector point, Texture *texture, Colour *colour) {
    double x = point.x, y = point.y, z = point.z;
    // Adding 1 and halving takes -1..1 to 0..1 before the fractional power. The turbulence weight
    // is fixed at 1.3; the texture's own Turbulence is not used.
    double value = (cycloidal(1.3 * Turbulence(x, y, z) + 1.1 * z) + 1.0) * 0.5;
    value = Pow(value, 0.77);

    if (Debugging()) Out_Printf("agate %g %g %g noise %g\n", x, y, z, value);

    if (texture->Colour_Map != nullptr) {
        Add_Mapped(colour, texture->Colour_Map, value);
        return;
    }
    double h = 1.0 - value;
    if (value < 0.5)
        Add_Rgb(colour, 1.0 - value / 10.0, 1.0 - value / 5.0, h);
    else if (value < 0.6)
        Add_Rgb(colour, 0.9, 0.7, h);
    else
        Add_Rgb(colour, 0.6 + h, 0.3 + h, h);
}

void granite(Vector point, Texture *texture, Colour *colour) {
    double x = point.x, y = point.y, z = point.z;
    double value = 0.0;
    double freq = 1.0;
    // Each pass doubles the frequency and halves the weight. If the noise stays within 0 to 1, the
    // sum is at most 0.5 * (1 + 1/2 + ... + 1/32) = 0.984375.
    for (int i = 0; i < 6; i++) {
        value += std::fabs(0.5 - Noise(4 * x * freq, 4 * y * freq, 4 * z * freq)) / freq;
        freq = freq * 2.0;
    }

    if (Debugging()) Out_Printf("granite %g %g %g noise %g\n", x, y, z, value);

    if (texture->Colour_Map != nullptr) {
        Add_Mapped(colour, texture->Colour_Map, value);
        return;
    }
    Add_Rgb(colour, value, value, value);
}

void gradient(Vector point, Texture *texture, Colour *colour) {
    double value = 0.0;

    Add_Turbulence(&point, texture);

    // There are no built-in colours here: without a map the layer adds nothing.
    if (texture->Colour_Map == nullptr) return;

    // Only whether a component is zero matters, not its size or sign.
    if (texture->Texture_Gradient.x != 0.0) {
        // Taking the absolute value mirrors the ramp about 0, so -1.25 and 1.25 both give 0.25.
        point.x = std::fabs(point.x);
        value += point.x - std::floor(point.x);
    }
    if (texture->Texture_Gradient.y != 0.0) {
        point.y = std::fabs(point.y);
        value += point.y - std::floor(point.y);
    }
    if (texture->Texture_Gradient.z != 0.0) {
        point.z = std::fabs(point.z);
        value += point.z - std::floor(point.z);
    }
    // Several axes can add up to more than 1, and the sum then starts over: 0.25 + 0.9 = 1.15
    // becomes 0.15. A sum of exactly 1 is kept and takes the colour at the map's end.
    if (value > 1.0) value = std::fmod(value, 1.0);

    if (Debugging()) Out_Printf("gradient %g %g %g value %g\n", point.x, point.y, point.z, value);

    Add_Mapped(colour, texture->Colour_Map, value);
}
