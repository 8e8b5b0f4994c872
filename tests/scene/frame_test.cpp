#include "core/fatal.h"
#include "core/settings.h"
#include "geometry/csg.h"
#include "geometry/objects.h"
#include "geometry/quadrics.h"
#include "geometry/triangles.h"
#include "language/parser.h"
#include "language/tokenizer.h"
#include "test_directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

TEST(Records, TextureDefaults) {
    Texture *t = Get_Texture();
    EXPECT_EQ(t->Constant_Flag, 1);
    EXPECT_EQ(t->Ambient, 0.3);
    EXPECT_EQ(t->Diffuse, 0.7);
    EXPECT_EQ(t->Brilliance, 1.0);
    EXPECT_EQ(t->IOR, 1.0);
    EXPECT_EQ(t->Roughness, 0.05);
    EXPECT_EQ(t->Phong_Size, 40.0);
    EXPECT_EQ(t->Frequency, 1.0);
    EXPECT_EQ(t->Colour_Pattern, NO_PATTERN);
    EXPECT_EQ(t->Texture_Transformation, nullptr);
    EXPECT_EQ(t->Next_Texture, nullptr);
}

TEST(Records, CopyTextureCopiesTheChainAndSharesColours) {
    Colour *shared = Get_Colour();
    Texture *a = Get_Texture(), *b = Get_Texture(), *c = Get_Texture();
    a->Next_Texture = b;
    b->Next_Texture = c;
    a->Colour1.Plain = shared;
    b->Texture_Transformation = Get_Transformation();
    // A marker value: finding 5.0 in the copy shows that the matrix contents were copied, not just
    // a new record allocated.
    b->Texture_Transformation->matrix[3][0] = 5.0;

    Texture *copy = Copy_Texture(a);
    ASSERT_NE(copy, a);
    ASSERT_NE(copy->Next_Texture, b);
    ASSERT_NE(copy->Next_Texture->Next_Texture, c);
    EXPECT_EQ(copy->Next_Texture->Next_Texture->Next_Texture, nullptr);
    // The originals start with Constant_Flag 1, so the 0 in each copied layer is set by the copy;
    // it marks a layer its holder may change in place.
    for (Texture *t = copy; t != nullptr; t = t->Next_Texture) EXPECT_EQ(t->Constant_Flag, 0);
    EXPECT_EQ(copy->Colour1.Plain, shared);
    Transformation *moved = copy->Next_Texture->Texture_Transformation;
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, b->Texture_Transformation);
    EXPECT_EQ(moved->matrix[3][0], 5.0);
    EXPECT_EQ(copy->Texture_Transformation, nullptr);
    EXPECT_EQ(Copy_Texture(nullptr), nullptr);
}

TEST(Records, FrameInitGivesTheDefaultScene) {
    Antialias_Threshold = 0.25;
    // The width is set before Frame_Init and must survive it, while the threshold is picked up
    // from the global during the call.
    Frame.Screen_Width = 7;
    Frame_Init();
    Antialias_Threshold = 0.5;  // a later change does not reach the frame
    EXPECT_EQ(Frame.Threshold, 0.25);
    EXPECT_EQ(Frame.Screen_Width, 7);
    EXPECT_EQ(Frame.Objects, nullptr);
    EXPECT_EQ(Frame.Light_Sources, nullptr);
    EXPECT_EQ(Frame.Atmosphere_IOR, 1.0);
    EXPECT_EQ(Frame.Fog_Distance, 0.0);
    const Viewpoint &v = Frame.View_Point;
    EXPECT_EQ(v.Type, VIEWPOINT_TYPE);
    EXPECT_EQ(v.Direction.z, 1.0);
    EXPECT_EQ(v.Up.y, 1.0);
    EXPECT_EQ(v.Right.x, 1.0);
    EXPECT_EQ(v.Sky.y, 1.0);
    ASSERT_NE(Default_Texture, nullptr);
    EXPECT_EQ(Default_Texture->Constant_Flag, 1);
    EXPECT_EQ(Get_Object()->Object_Texture, Default_Texture);
}

TEST(Records, LinkPutsNewMembersInFront) {
    Object_Base *list = nullptr;
    Object *first = Get_Object(), *second = Get_Object();
    // Link gets the address of the member's own link field as well as that of the list head. After
    // both calls the list reads second, first, null, the reverse of the order of linking.
    Link(first, &first->Next_Object, &list);
    Link(second, &second->Next_Object, &list);
    EXPECT_EQ(list, second);
    EXPECT_EQ(second->Next_Object, first);
    EXPECT_EQ(first->Next_Object, nullptr);
}

TEST(Records, ShapeDefaults) {
    Quadric *q = Get_Quadric_Shape();
    EXPECT_EQ(q->Type, QUADRIC_TYPE);
    EXPECT_EQ(q->Constant_Term, 1.0);
    // The largest finite double, compared exactly.
    EXPECT_EQ(q->VP_Constant_Term, 1.7976931348623157e308);
    Triangle *t = Get_Triangle_Shape();
    EXPECT_EQ(t->P2.x, 1.0);
    EXPECT_EQ(t->P3.y, 1.0);
    // Masked to these two bits, so the test says nothing about the other flags.
    EXPECT_EQ(t->Triangle_Flags & (TRIANGLE_VP_CACHE_FILLED | TRIANGLE_INVERTED), 0);
    CSG_Shape *u = Get_CSG_Union(), *i = Get_CSG_Intersection();
    EXPECT_EQ(u->Type, CSG_UNION_TYPE);
    EXPECT_EQ(i->Type, CSG_INTERSECTION_TYPE);
    EXPECT_EQ(u->Shapes, nullptr);
}

// ---------------------------------------------------------------- the arena's budget

namespace {

// Puts the budget back to its default however the test ends.
struct Budget {
    explicit Budget(size_t bytes) { Set_Scene_Memory_Limit(bytes); }
    ~Budget() { Set_Scene_Memory_Limit(0); }
};

}  // namespace

TEST(Arena, PastItsBudgetTheArenaRefusesAndThenGivesAgain) {
    {
        Budget budget(1);  // less than the blocks already taken
        EXPECT_EQ(Scene_Alloc(1 << 20), nullptr);  // a block of its own
        // Small records come from the block at hand until it is used up.
        int given = 0;
        // (The biggest block is 4 MiB.)
        while (Scene_Alloc(16) != nullptr) ASSERT_LE(++given, 4 * 1024 * 1024 / 16);
        EXPECT_EQ(Scene_Alloc(16), nullptr);
    }
    void *again = Scene_Alloc(1 << 20);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(static_cast<unsigned char *>(again)[(1 << 20) - 1], 0);  // zeroed
    EXPECT_EQ(Scene_Alloc(SIZE_MAX), nullptr);
    EXPECT_EQ(Scene_Alloc(SIZE_MAX - 3), nullptr);
}

// The blocks of small records grow as they are taken (the later ones
// mapped at once); every record of them is zeroed and none overlaps the last.
TEST(Arena, SmallRecordsOfGrowingBlocksAreZeroed) {
    unsigned char *last = nullptr;
    for (int i = 0; i < 100000; i++) {  // 16 MB, past the biggest block
        unsigned char *p = static_cast<unsigned char *>(Scene_Alloc(160));
        ASSERT_NE(p, nullptr);
        for (int b = 0; b < 160; b++) ASSERT_EQ(p[b], 0) << "record " << i;
        std::memset(p, 0xff, 160);
        if (last != nullptr && p > last) {
            ASSERT_GE(p - last, 160);
        }
        last = p;
    }
}

// Records of 8-byte alignment follow one another at their own size (a flat
// triangle takes 168 bytes, not 176); a request for 16 is on 16 after them.
// Of two gaps between three records in a row, one at most spans the end of
// a block.
TEST(Arena, RecordsTakeTheirOwnSizeAndAlignment) {
    auto address = [](const void *p) { return reinterpret_cast<uintptr_t>(p); };
    auto packed = [&](auto make, uintptr_t size) {
        uintptr_t a = address(make()), b = address(make()), c = address(make());
        return b - a == size || c - b == size;
    };
    EXPECT_TRUE(packed([] { return Scene_Alloc_Aligned(24, 8); }, 24));
    EXPECT_TRUE(packed([] { return Get_Triangle_Shape(); }, sizeof(Triangle)));
    EXPECT_EQ(sizeof(Triangle) % 16, 8u);
    EXPECT_EQ(address(Scene_Alloc(8)) % 16, 0u);
    EXPECT_EQ(address(Scene_Alloc_Aligned(4, 8)) % 8, 0u);
    EXPECT_EQ(address(Scene_Alloc(24)) % 16, 0u);
}

TEST(Arena, ATemplateDoubledAtEveryDeclarationEndsInTheAllocationMessage) {
    // Each union holds two copies of the one before: 2^40 spheres. Within a
    // budget of 64 MiB the parse ends with the constructor's message.
    std::string dir = New_Test_Directory("arena_test"), path = dir + "/scene.dat";
    FILE *file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fprintf(file, "DECLARE U0 = UNION SPHERE <0 0 3> 1 END_SPHERE END_UNION\n");
    for (int i = 1; i <= 40; i++)
        std::fprintf(file, "DECLARE U%d = UNION UNION U%d END_UNION UNION U%d END_UNION END_UNION\n",
                     i, i - 1, i - 1);
    std::fprintf(file, "OBJECT UNION U40 END_UNION END_OBJECT\n");
    std::fclose(file);

    std::string failure;
    {
        Budget budget(64u << 20);
        Defer_Fatal_Errors = true;
        testing::internal::CaptureStdout();
        try {
            Initialize_Tokenizer(path.c_str());
            Parse(&Frame);
        } catch (const Render_Failure &f) {
            failure = f.text;
            EXPECT_EQ(f.status, 1);
            EXPECT_TRUE(f.to_stderr);
        }
        testing::internal::GetCapturedStdout();
        Defer_Fatal_Errors = false;
        Terminate_Tokenizer();
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    EXPECT_EQ(failure.rfind("Error in file " + path + " line ", 0), 0u) << failure;
    EXPECT_NE(failure.find("\nCannot allocate shape"), std::string::npos) << failure;
}
