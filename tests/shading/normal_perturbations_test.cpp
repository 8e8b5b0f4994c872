// Normal perturbation. Expected normals come from tests/data/noise_reference.py.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/matrices.h"
#include "core/settings.h"
#include "core/text_output.h"
#include "shading/noise.h"
#include "shading/normal_perturbations.h"

namespace {

// Checks how a texture's bump settings bend a surface normal, using stored reference normals and
// rules such as unit length and phase period. Each test gets its own texture, and most go through
// one helper that sets the pattern and amount before calling Perturb_Normal. The noise tables must
// be filled before any perturbation, so the suite does that once. Debug output is switched off and
// redirected into a string for the length of each test, and the global options are put back
// afterwards.
class Bump_Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Initialize_Noise(); }

    void SetUp() override {
        texture = Get_Texture();
        saved_options = Options;
        Options &= ~OPTION_DEBUG;
        Captured_Output = &output;
    }
    void TearDown() override {
        // The pointer refers to a member of this fixture, so it must be cleared before the fixture
        // is destroyed.
        Captured_Output = nullptr;
        Options = saved_options;
    }

    Vector Perturbed(int pattern, double amount, Vector point, Vector normal) {
        texture->Bump_Pattern = static_cast<int16_t>(pattern);
        texture->Bump_Amount = amount;
        // The same vector serves as input and result, so these tests also require Perturb_Normal
        // to work in place. The parameter is a copy, which leaves the caller's normal untouched.
        // Frequency and Phase keep whatever the test set.
        Perturb_Normal(&normal, texture, &point, &normal);
        return normal;
    }

    Texture *texture = nullptr;
    std::string output;
    unsigned saved_options = 0;
};

void Expect_Vector(const Vector &v, double x, double y, double z) {
    EXPECT_DOUBLE_EQ(v.x, x);
    EXPECT_DOUBLE_EQ(v.y, y);
    EXPECT_DOUBLE_EQ(v.z, z);
}

const Vector Up{0, 1, 0};
const Vector P{0.3, 0.7, 0.1};

}  // namespace

TEST_F(Bump_Test, NoPerturbationCopiesTheNormal) {
    texture->Bump_Pattern = 0;
    // The result starts as nines so that a missing write would show, and the normal has length 2
    // so that an unwanted renormalisation would too.
    Vector point{1, 2, 3}, normal{0, 2, 0}, result{9, 9, 9};
    Perturb_Normal(&result, texture, &point, &normal);
    Expect_Vector(result, 0, 2, 0);
}

TEST_F(Bump_Test, ZeroAmount) {
    // Bumps, dents and wrinkles return at once: not even renormalised.
    for (int pattern : {3, 4, 5}) Expect_Vector(Perturbed(pattern, 0.0, P, Vector{0, 2, 0}), 0, 2, 0);
    // Waves and ripples still renormalise.
    for (int pattern : {1, 2}) Expect_Vector(Perturbed(pattern, 0.0, P, Vector{0, 2, 0}), 0, 1, 0);
}

TEST_F(Bump_Test, EachKindMatchesTheReference) {
    // These settings stay on the texture across the calls below, since the helper writes just the
    // pattern and amount.
    texture->Frequency = 2.0;
    texture->Phase = 0.25;
    Expect_Vector(Perturbed(1, 0.5, P, Up), -0.28960106423291176, 0.9181193413539149,
                  0.2705329899051468);
    Expect_Vector(Perturbed(2, 0.5, P, Up), -0.10172360175768029, 0.9947761555544296,
                  0.008526968147827288);
    // Bumps add the amount times the vector noise, then normalise. At P the x sum is 0.8 * 0.45943
    // = 0.36754 and the length is about 1.2736, giving 0.28858.
    Expect_Vector(Perturbed(4, 0.8, P, Up), 0.2885785812376964, 0.9555562153801591,
                  -0.060288653154513455);
    // These numbers fit the same sum with a smaller weight: 0.8 times the cube of the scalar noise
    // 0.95943, about 0.7065.
    Expect_Vector(Perturbed(5, 0.8, P, Up), 0.26241979699397644, 0.9633951503156094,
                  -0.05482366727978431);
    Expect_Vector(Perturbed(3, 0.8, P, Up), 0.31903742248668443, 0.9404295780266485,
                  0.1175046034233246);
}

TEST_F(Bump_Test, ResultsHaveUnitLength) {
    for (int pattern = 1; pattern <= 5; pattern++)
        for (int i = 0; i < 20; i++) {
            Vector point{i * 0.731 - 7, i * 0.377, 3 - i * 0.913};
            Vector n = Perturbed(pattern, 1.5, point, Vector{0.6, 0.8, 0});
            ASSERT_NEAR(Vector_Length(n), 1.0, 1e-14) << pattern << " " << i;
        }
}

TEST_F(Bump_Test, PointAtAWaveSourceSkipsThatSource) {
    // That source's offset is zero, so it adds nothing and divides by nothing.
    Vector n = Perturbed(2, 0.5, Wave_Sources[0], Up);
    Expect_Vector(n, -0.062412710287972094, 0.9979097479292599, 0.01675674736549212);
    // Dividing by the zero distance would produce NaN, which the finiteness check catches.
    n = Perturbed(1, 0.5, Wave_Sources[3], Up);
    EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
}

TEST_F(Bump_Test, PhaseHasPeriodOne) {
    const Vector points[] = {P, Vector{-2.5, 1.25, 4}, Vector{10, -3, 0.5}};
    for (int pattern : {1, 2}) {
        for (const Vector &point : points) {
            texture->Phase = 0.1;
            Vector a = Perturbed(pattern, 0.7, point, Up);
            // Phase counts in whole periods, not radians, so 0.1 and 1.1 must give the same
            // normal.
            texture->Phase = 1.1;
            Vector b = Perturbed(pattern, 0.7, point, Up);
            EXPECT_NEAR(a.x, b.x, 1e-12);
            EXPECT_NEAR(a.y, b.y, 1e-12);
            EXPECT_NEAR(a.z, b.z, 1e-12);
        }
    }
}

TEST_F(Bump_Test, PerturbationIsTakenInTextureSpace) {
    Vector shift{1.5, -2, 0.25};
    texture->Texture_Transformation = Get_Transformation();
    Get_Translation_Transformation(texture->Texture_Transformation, &shift);
    texture->Bump_Amount = 0.8;

    // Perturb_Normal has to undo the shift before sampling: x = 0.3 + 1.5 = 1.8 must return to
    // 0.3. A translation leaves directions alone, so the comparison isolates how the point is
    // mapped.
    Vector world = Add_Vector(P, shift);
    Vector moved = Perturbed(4, 0.8, world, Up);
    Vector direct = Up;
    bumps(P, texture, &direct);
    Expect_Vector(moved, direct.x, direct.y, direct.z);
    Expect_Vector(moved, 0.2885785812376964, 0.9555562153801591, -0.060288653154513455);
}

TEST_F(Bump_Test, CancelledNormalKeepsItsUnperturbedValue) {
    // A normal that is exactly minus the bump vector cancels to zero length.
    Vector v;
    DNoise(&v, P.x, P.y, P.z);
    // Bumps add 0.8 times this same vector, so the sum is exactly zero and has no direction to
    // normalise. The input must come back with its own length, which is not 1.
    Vector normal = Scale_Vector(v, -0.8);
    Vector n = Perturbed(4, 0.8, P, normal);
    Expect_Vector(n, normal.x, normal.y, normal.z);

    // A zero normal with waves of amount 0 stays zero rather than NaN.
    n = Perturbed(1, 0.0, P, Vector{0, 0, 0});
    Expect_Vector(n, 0, 0, 0);
}

TEST_F(Bump_Test, DebugLines) {
    Options |= OPTION_DEBUG;
    Perturbed(4, 0.8, Vector{0.5, -1, 2}, Up);
    EXPECT_EQ(output, "bumps 0.5 -1 2\n");

    // Captured text accumulates, so it is emptied before the next pattern is compared.
    output.clear();
    Perturbed(1, 0.8, Vector{0.5, -1, 2}, Up);
    EXPECT_EQ(output, "waves 0.5 -1 2\n");

    output.clear();
    Perturbed(2, 0.8, Vector{0.5, -1, 2}, Up);
    // Finding the text at position 0 tests for a prefix, because the index value that follows is
    // not fixed here.
    EXPECT_EQ(output.rfind("ripples 0.5 -1 2 index ", 0), 0u);
    int lines = 0;
    for (char c : output) lines += (c == '\n');
    // Ripples write one line for each of the ten wave sources, while waves write a single line per
    // call.
    EXPECT_EQ(lines, 10);
}
