/*
 * Checks that transformations move points as expected and that the inverse mapping brings them
 * back. Each transformation is built from a vector of angles, factors or offsets, then applied to
 * points. Matrix products and transposes are also run with the destination doubling as an operand.
 */
#include "core/matrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

static void expect_near(const Vector &v, double x, double y, double z) {
    EXPECT_NEAR(v.x, x, 1e-9);
    EXPECT_NEAR(v.y, y, 1e-9);
    EXPECT_NEAR(v.z, z, 1e-9);
}

TEST(Matrices, QuarterTurnsFollowTheRightHandRule) {
    struct Case {
        Vector angles, from, to;
    } cases[] = {
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
        {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
        // x first, then y
        {{90, 90, 0}, {0, 1, 0}, {1, 0, 0}},
    };
    // In the two-angle case, the turn about x takes (0,1,0) to (0,0,1), and the turn about y takes
    // that to (1,0,0). The opposite order would end at (0,0,1).
    for (const Case &c : cases) {
        Transformation t;
        Get_Rotation_Transformation(&t, &c.angles);
        Vector v;
        MTransformVector(&v, &c.from, &t);
        expect_near(v, c.to.x, c.to.y, c.to.z);
        Vector back;
        MInverseTransformVector(&back, &v, &t);
        expect_near(back, c.from.x, c.from.y, c.from.z);
    }
}

TEST(Matrices, ComposeAppliesTheSecondAfterTheFirst) {
    Transformation t1, t2;
    Vector s{2, 3, 4}, d{1, 2, 3};
    Get_Scaling_Transformation(&t1, &s);
    Get_Translation_Transformation(&t2, &d);
    Compose_Transformations(&t1, &t2);
    Vector p{1, 1, 1}, r;
    MTransformVector(&r, &p, &t1);
    // For x this is 1 * 2 + 1 = 3; moving before scaling would give (1 + 1) * 2 = 4.
    expect_near(r, 3, 5, 7);  // scaled, then moved
    MInverseTransformVector(&r, &r, &t1);
    expect_near(r, 1, 1, 1);
}

TEST(Matrices, TranslationMovesTheOrigin) {
    Transformation t;
    Vector d{1, 2, 3}, o{0, 0, 0}, r;
    Get_Translation_Transformation(&t, &d);
    MTransformVector(&r, &o, &t);
    EXPECT_EQ(r.x, 1);
    EXPECT_EQ(r.y, 2);
    EXPECT_EQ(r.z, 3);
}

TEST(Matrices, TimesAndTransposeInPlaceMatchSeparateDestinations) {
    Matrix a, b, separate, in_place;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            a[i][j] = i * 4 + j + 1;
            b[i][j] = (i == j) ? 2.0 : 0.5 * (i - j);
        }
    MTimes(separate, a, b);
    std::memcpy(in_place, a, sizeof(Matrix));
    // Writing straight into the destination would overwrite entries of the left operand that later
    // sums still read.
    MTimes(in_place, in_place, b);
    EXPECT_EQ(std::memcmp(separate, in_place, sizeof(Matrix)), 0);
    MTimes(in_place, a, b);
    Matrix bb;
    std::memcpy(bb, b, sizeof(Matrix));
    MTimes(bb, a, bb);
    EXPECT_EQ(std::memcmp(separate, bb, sizeof(Matrix)), 0);

    MTranspose(separate, a);
    std::memcpy(in_place, a, sizeof(Matrix));
    MTranspose(in_place, in_place);
    EXPECT_EQ(std::memcmp(separate, in_place, sizeof(Matrix)), 0);
    // Two transposes that both did nothing would still match each other, so one entry is checked
    // against the source: 13, not 4.
    EXPECT_EQ(separate[0][3], a[3][0]);
}

TEST(Matrices, RotationUsesTheStoredDegreeConstant) {
    // 0.01745329252049885 differs from pi/180 in its last digits; the
    // rotation must use it as stored.
    Transformation t;
    Vector a{30, 0, 0};
    Get_Rotation_Transformation(&t, &a);
    // The comparison is exact because a tolerance would hide the difference between the two
    // constants.
    EXPECT_EQ(t.matrix[1][1], std::cos(30 * 0.01745329252049885));
    EXPECT_EQ(t.matrix[1][2], std::sin(30 * 0.01745329252049885));
}
