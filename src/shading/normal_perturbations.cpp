// Normal perturbation: waves, ripples, wrinkles, bumps and dents tilt the
// surface normal that lighting and refraction use, without moving the surface.
#include "shading/normal_perturbations.h"

#include <cmath>

#include "core/math_errors.h"
#include "core/matrices.h"
#include "core/settings.h"
#include "core/text_output.h"
#include "shading/noise.h"

namespace {

inline bool Debugging() { return (Options & OPTION_DEBUG) != 0; }

// Normalises the perturbed normal into *normal. A perturbation that cancels
// the normal (zero length) or overflows it has no direction to give: the
// normal keeps its unperturbed value rather than becoming NaN.
inline void Normalise_Perturbed(Vector *normal, const Vector &perturbed) {
    // VTemp is a variable from outside this function, so every call overwrites whatever length it
    // held before.
    VTemp = Vector_Length(perturbed);
    // Written as a negated range test so that a NaN length, which fails every comparison, also
    // returns here. The upper bound is the largest finite double, which rejects infinity.
    if (!(VTemp > 0.0 && VTemp <= 1.7976931348623157e308)) return;
    normal->x = perturbed.x / VTemp;
    normal->y = perturbed.y / VTemp;
    normal->z = perturbed.z / VTemp;
}

}  // namespace

// The pattern is sampled at the point taken back through the texture's transformation, so it moves
// and scales with the texture.
void Perturb_Bumped_Normal(Vector *result, Texture *texture, Vector *point, Vector *normal) {
    Vector texture_point;
    if (texture->Texture_Transformation != nullptr)
        MInverseTransformVector(&texture_point, point, texture->Texture_Transformation);
    else
        texture_point = *point;

    // The routines work on result in place; callers pass the same vector.
    if (result != normal) *result = *normal;

    // A number outside 1 to 5 leaves result as a plain copy of the normal, without normalising it.
    switch (texture->Bump_Pattern) {
        case 1:
            waves(texture_point, texture, result);
            break;
        case 2:
            ripples(texture_point, texture, result);
            break;
        case 3:
            wrinkles(texture_point, texture, result);
            break;
        case 4:
            bumps(texture_point, texture, result);
            break;
        case 5:
            dents(texture_point, texture, result);
            break;
        default:
            break;
    }
}

// Ten sources each push the normal along the line from source to point. With Bump_Amount 0.5,
// frequency 0.5 and a wave value of 1, scalar is 1 and that source adds a vector of length 0.1.
void waves(Vector point, Texture *texture, Vector *normal) {
    if (Debugging()) Out_Printf("waves %g %g %g\n", point.x, point.y, point.z);

    Vector sum = *normal;
    for (int i = 0; i < 10; i++) {
        Vector d = Subtract_Vector(point, Wave_Sources[i]);
        double l2 = Dot_Product(d, d);
        // On a source d is the zero vector; a length of 1 avoids 0/0 and the source then adds
        // nothing.
        if (l2 == 0.0) l2 = 1.0;
        double length = Sqrt(l2);
        // The index counts whole periods, since cycloidal keeps only the fraction: a Phase of 1
        // acts like 0.
        double index = length * texture->Frequency * frequency[i] + texture->Phase;
        // Slower sources push harder. The division needs Initialize_Noise to have run, which makes
        // every frequency at least 0.01.
        double scalar = texture->Bump_Amount * cycloidal(index) / frequency[i];
        sum = Add_Vector(sum, Scale_Vector(d, scalar / length / 10.0));
    }
    Normalise_Perturbed(normal, sum);
}

// Works like waves, but all ten sources share the texture's frequency and differ only in position.
void ripples(Vector point, Texture *texture, Vector *normal) {
    if (Debugging()) Out_Printf("ripples %g %g %g", point.x, point.y, point.z);

    Vector sum = *normal;
    for (int i = 0; i < 10; i++) {
        Vector d = Subtract_Vector(point, Wave_Sources[i]);
        double l2 = Dot_Product(d, d);
        if (l2 == 0.0) l2 = 1.0;
        double length = Sqrt(l2);
        double index = length * texture->Frequency + texture->Phase;
        double scalar = cycloidal(index) * texture->Bump_Amount;
        if (Debugging()) Out_Printf(" index %g scalar %g length %g\n", index, scalar, length);
        sum = Add_Vector(sum, Scale_Vector(d, scalar / length / 10.0));
    }
    Normalise_Perturbed(normal, sum);
}

void wrinkles(Vector point, Texture *texture, Vector *normal) {
    // Returns the normal exactly as passed, whereas waves and ripples normalise it even for a zero
    // amount.
    if (texture->Bump_Amount == 0.0) return;

    if (Debugging()) Out_Printf("wrinkles %g %g %g\n", point.x, point.y, point.z);

    Vector sum = Make_Vector(0.0, 0.0, 0.0);
    Vector v;
    double scale = 1.0;
    for (int i = 0; i < 10; i++) {
        DNoise(&v, point.x * scale, point.y * scale, point.z * scale);
        // Absolute values keep each component of the sum from going negative, so octaves never
        // cancel. Scale runs from 1 to 512, halving the weight each time.
        sum.x += std::fabs(v.x / scale);
        sum.y += std::fabs(v.y / scale);
        sum.z += std::fabs(v.z / scale);
        scale = scale * 2.0;
    }
    Normalise_Perturbed(normal, Add_Vector(*normal, Scale_Vector(sum, texture->Bump_Amount)));
}

void bumps(Vector point, Texture *texture, Vector *normal) {
    if (texture->Bump_Amount == 0.0) return;

    if (Debugging()) Out_Printf("bumps %g %g %g\n", point.x, point.y, point.z);

    Vector v;
    DNoise(&v, point.x, point.y, point.z);
    Normalise_Perturbed(normal, Add_Vector(*normal, Scale_Vector(v, texture->Bump_Amount)));
}

void dents(Vector point, Texture *texture, Vector *normal) {
    if (texture->Bump_Amount == 0.0) return;

    double n = Noise(point.x, point.y, point.z);
    // Cubing noise in 0 to 1 flattens the low areas: with Bump_Amount 1, 0.5 gives 0.125 but 0.9
    // gives 0.729.
    n = texture->Bump_Amount * n * n * n;

    if (Debugging()) Out_Printf("dents %g %g %g noise %g\n", point.x, point.y, point.z, n);

    Vector v;
    DNoise(&v, point.x, point.y, point.z);
    Normalise_Perturbed(normal, Add_Vector(*normal, Scale_Vector(v, n)));
}
