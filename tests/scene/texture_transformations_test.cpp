// Moving textures with their owners: plain layers stay as they are, shared
// layers are copied first, transformations compose in order, and the tiles
// of a CHECKER_TEXTURE move with it.
#include <gtest/gtest.h>

#include "core/matrices.h"
#include "scene/texture_transformations.h"
#include "shading/colour_patterns.h"
#include "shading/normal_perturbations.h"

namespace {

Texture *Layer(int16_t pattern, int16_t bumps = NO_BUMPS, int16_t constant = 0) {
    Texture *t = Get_Texture();
    t->Colour_Pattern = pattern;
    t->Bump_Pattern = bumps;
    t->Constant_Flag = constant;
    return t;
}

// Where a world point lands in the layer's pattern space.
Vector Texture_Space(const Texture *t, Vector world) {
    if (t->Texture_Transformation == nullptr) return world;
    Vector p;
    MInverseTransformVector(&p, &world, t->Texture_Transformation);
    return p;
}

void Expect_Near(const Vector &a, const Vector &b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
    EXPECT_NEAR(a.z, b.z, 1e-9);
}

TEST(Texture_Transformations, PlainLayersAreLeftAlone) {
    Texture *plain = Layer(COLOUR_TEXTURE, NO_BUMPS, 1);
    Texture *none = Layer(NO_PATTERN, NO_BUMPS, 1);
    plain->Next_Texture = none;
    Texture *list = plain;
    const Vector v = {1, 2, 3};
    Translate_Texture(&list, &v);
    Rotate_Texture(&list, &v);
    Scale_Texture(&list, &v);
    EXPECT_EQ(list, plain);
    EXPECT_EQ(plain->Next_Texture, none);
    EXPECT_EQ(plain->Texture_Transformation, nullptr);
    EXPECT_EQ(none->Texture_Transformation, nullptr);

    Texture *empty = nullptr;
    Translate_Texture(&empty, &v);
    EXPECT_EQ(empty, nullptr);
}

TEST(Texture_Transformations, BumpsAloneAreMoved) {
    Texture *waves = Layer(COLOUR_TEXTURE, WAVES);
    Texture *list = waves;
    const Vector v = {1, 0, 0};
    Translate_Texture(&list, &v);
    EXPECT_EQ(list, waves);  // owned: changed in place
    ASSERT_NE(waves->Texture_Transformation, nullptr);
    Expect_Near(Texture_Space(waves, {1, 0, 0}), {0, 0, 0});
}

TEST(Texture_Transformations, SharedLayersAreCopiedFirst) {
    // An owned plain layer on top of a shared marble layer and its owned
    // bozo layer.
    Texture *top = Layer(COLOUR_TEXTURE);
    Texture *shared = Layer(MARBLE_TEXTURE, NO_BUMPS, 1);
    Texture *below = Layer(BOZO_TEXTURE);
    top->Next_Texture = shared;
    shared->Next_Texture = below;
    Texture *list = top;

    const Vector v = {0, 0, 4};
    Translate_Texture(&list, &v);

    EXPECT_EQ(list, top);
    Texture *copy = top->Next_Texture;
    ASSERT_NE(copy, shared);
    EXPECT_EQ(copy->Colour_Pattern, MARBLE_TEXTURE);
    EXPECT_EQ(copy->Constant_Flag, 0);
    // The shared record and what hangs below it are untouched.
    EXPECT_EQ(shared->Texture_Transformation, nullptr);
    EXPECT_EQ(shared->Constant_Flag, 1);
    EXPECT_EQ(shared->Next_Texture, below);
    EXPECT_EQ(below->Texture_Transformation, nullptr);
    // The copied chain below is moved too, once.
    Texture *copy_below = copy->Next_Texture;
    ASSERT_NE(copy_below, nullptr);
    EXPECT_NE(copy_below, below);
    Expect_Near(Texture_Space(copy, {0, 0, 4}), {0, 0, 0});
    Expect_Near(Texture_Space(copy_below, {0, 0, 4}), {0, 0, 0});
    EXPECT_EQ(copy_below->Next_Texture, nullptr);
}

TEST(Texture_Transformations, LaterTransformationsApplyAfterEarlierOnes) {
    Texture *t = Layer(WOOD_TEXTURE);
    Texture *list = t;
    const Vector move = {1, 0, 0}, twice = {2, 2, 2}, quarter_z = {0, 0, 90};
    Translate_Texture(&list, &move);
    Scale_Texture(&list, &twice);
    Rotate_Texture(&list, &quarter_z);
    // Pattern point p appears at world ((p + move) * 2) turned a quarter about z.
    Vector world = {1, 2, 3};
    world = Add_Vector(world, move);           // (2, 2, 3)
    world = Scale_Vector(world, 2);            // (4, 4, 6)
    world = Vector{-world.y, world.x, world.z};  // (-4, 4, 6)
    Expect_Near(Texture_Space(t, world), {1, 2, 3});
}

TEST(Texture_Transformations, CheckerTilesMoveWithTheirLayer) {
    Texture *tile1 = Layer(BOZO_TEXTURE);
    Texture *tile2 = Layer(COLOUR_TEXTURE);
    Texture *tile2_below = Layer(GRANITE_TEXTURE);
    tile2->Next_Texture = tile2_below;

    Texture *checker = Layer(CHECKER_TEXTURE_TEXTURE);
    checker->Colour1.Tiles = tile1;
    checker->Colour2.Tiles = tile2;
    // A second holder of the same layer, as a copy of a declared texture
    // would be: it shares the tile lists.
    Texture *other = Copy_Texture(checker);
    ASSERT_EQ(other->Colour1.Tiles, tile1);

    Texture *list = checker;
    const Vector v = {0, 5, 0};
    Translate_Texture(&list, &v);

    Expect_Near(Texture_Space(checker, {0, 5, 0}), {0, 0, 0});
    Texture *moved1 = checker->Colour1.Tiles;
    Texture *moved2 = checker->Colour2.Tiles;
    ASSERT_NE(moved1, nullptr);
    ASSERT_NE(moved2, nullptr);
    Expect_Near(Texture_Space(moved1, {0, 5, 0}), {0, 0, 0});
    EXPECT_EQ(moved2->Texture_Transformation, nullptr);  // plain layer
    ASSERT_NE(moved2->Next_Texture, nullptr);
    Expect_Near(Texture_Space(moved2->Next_Texture, {0, 5, 0}), {0, 0, 0});

    // The other holder's tiles stay where they were.
    EXPECT_EQ(other->Colour1.Tiles, tile1);
    EXPECT_EQ(tile1->Texture_Transformation, nullptr);
    EXPECT_EQ(tile2_below->Texture_Transformation, nullptr);
    EXPECT_EQ(other->Texture_Transformation, nullptr);
}

}  // namespace
