/*
 * Checks the products a ray keeps for the quadric tests, and the stack of containers that
 * Ray_Enter pushes to and Ray_Exit pops from. Containing_Index is the top of that stack: -1
 * outside everything, 9 when all ten places are taken. Initialize_Ray_Containers has to run before
 * the first entry.
 */
#include "geometry/ray.h"

#include <gtest/gtest.h>

TEST(Ray, MakeRayCachesTheProducts) {
    Ray r{};
    r.Initial = {1, 2, 3};
    r.Direction = {0, 0, 1};
    Make_Ray(&r);
    auto eq = [](const Vector &v, double x, double y, double z) {
        return v.x == x && v.y == y && v.z == z;
    };
    EXPECT_TRUE(eq(r.Initial_Squared, 1, 4, 9));
    EXPECT_TRUE(eq(r.Direction_Squared, 0, 0, 1));
    EXPECT_TRUE(eq(r.Initial_Times_Direction, 0, 0, 3));
    // Cross terms are in the order xy, xz, yz: 1*2, 1*3, 2*3.
    EXPECT_TRUE(eq(r.Initial_Cross_Terms, 2, 3, 6));
    EXPECT_TRUE(eq(r.Direction_Cross_Terms, 0, 0, 0));
    // Each mixed term sums both pairings of start and direction: for yz, 2*1 + 3*0 = 2.
    EXPECT_TRUE(eq(r.Mixed_Cross_Terms, 0, 1, 2));
    EXPECT_EQ(r.Quadric_Terms_Valid, 1);
}

TEST(Ray, TenContainersFitAndTheEleventhEndsTheProgram) {
    Texture glass{};
    glass.IOR = 1.5;
    Ray r{};
    Initialize_Ray_Containers(&r);
    for (int i = 0; i < 10; i++) Ray_Enter(&r, &glass);
    EXPECT_EQ(r.Containing_Index, 9);
    EXPECT_EQ(r.Container_IORs[9], 1.5);
    EXPECT_EQ(r.Container_Textures[0], &glass);
    // The exit happens in a child process, so this test program carries on.
    EXPECT_EXIT(Ray_Enter(&r, &glass), ::testing::ExitedWithCode(1),
                "^Too many nested refracting objects\n$");
}

TEST(Ray, ExitsBelowTheOutsideEndTheProgram) {
    Texture glass{};
    Ray r{};
    Initialize_Ray_Containers(&r);
    Ray_Enter(&r, &glass);
    Ray_Exit(&r);
    EXPECT_EQ(r.Containing_Index, -1);
    EXPECT_EXIT(Ray_Exit(&r), ::testing::ExitedWithCode(1), "^Too many exits from refractions\n$");
}

TEST(Ray, CopyingContainersChecksTheIndex) {
    Texture glass{};
    Ray a{}, b{};
    Initialize_Ray_Containers(&a);
    Ray_Enter(&a, &glass);
    Copy_Ray_Containers(&b, &a);
    EXPECT_EQ(b.Containing_Index, 0);
    EXPECT_EQ(b.Container_Textures[0], &glass);
    // Set by hand, because Ray_Enter ends the program before reaching 10.
    a.Containing_Index = 10;
    EXPECT_EXIT(Copy_Ray_Containers(&b, &a), ::testing::ExitedWithCode(1),
                "^ERROR - Containing Index too high\n$");
}
