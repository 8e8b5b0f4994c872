// Shading of a hit: the light terms, shadows through blockers, the texture
// layers, reflection, refraction with its stack of containers, and fog.
#include "core/generator.h"
#include "core/settings.h"
#include "core/statistics.h"
#include "core/text_output.h"
#include "geometry/objects.h"
#include "shading/lighting.h"
#include "shading/noise.h"
#include "shading/trace_ray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// At a depth equal to the fog distance this is the share of the surface's own colour that is kept.
// Its square serves for twice the distance.
constexpr double E_MINUS_1 = 0.36787944117144233;  // e^-1

// ---------------------------------------------------------------- test doubles

// A shape whose normal is fixed by the test.
struct Fake_Shape : Shape {
    // By default the normal faces a ray travelling towards +z, the way most single-surface tests
    // here look at the shape.
    Vector normal{0, 0, -1};
};

// Ignores the point, so the surface is flat everywhere. The cast is unchecked, so the item must
// really be a Fake_Shape, even though Fake_Methods is installed on Fake_Objects as well.
void fake_normal(Vector *result, Scene_Item *shape, const Vector *) {
    *result = static_cast<Fake_Shape *>(shape)->normal;
}

// An object that reports hits at set depths to shadow rays and records the
// rays it is asked about (with the trace level at that moment).
struct Fake_Object : Object {
    // Depths are multiples of the ray's direction, which equal distances when the direction has
    // unit length. An empty list makes the object miss every shadow ray.
    std::vector<double> depths;
    // Pointing this at a light makes the hits count as the light's own, which
    // HitsAtTheToleranceOrOnTheLightDoNotBlock needs.
    Object *reported = nullptr;  // the object written into the hits (itself by default)
    Fake_Shape *shape = nullptr;
    // Copies, so a test can still look at the direction and container stack of a ray after the
    // code that made it has returned.
    std::vector<Ray> rays;
    // Filled by fake_intersect but not by fake_all, so entry i matches rays[i] only for an object
    // that no shadow ray has reached.
    std::vector<int> levels;
};

// Records the ray before looking at the depths, so a miss is recorded too. It queues one hit for
// each depth and returns whether there was any, leaving the tolerance and distance checks to the
// code under test.
int fake_all(Scene_Item *item, Ray *ray, Prioq *queue) {
    Fake_Object *o = static_cast<Fake_Object *>(item);
    o->rays.push_back(*ray);
    for (double d : o->depths) {
        Intersection hit;
        hit.Depth = d;
        hit.Object = o->reported != nullptr ? o->reported : o;
        hit.Shape = o->shape;
        hit.Point = Add_Vector(ray->Initial, Scale_Vector(ray->Direction, d));
        pq_add(queue, &hit);
    }
    return o->depths.empty() ? 0 : 1;
}

// Reports a miss for any ray, so a reflected or refracted ray passes on and returns the fog
// colour. The trace level has to be noted here because it is back at its old value once the call
// under test returns.
int fake_intersect(Scene_Item *item, Ray *ray, Intersection *) {
    Fake_Object *o = static_cast<Fake_Object *>(item);
    o->rays.push_back(*ray);
    o->levels.push_back(Trace_Level);
    return 0;
}

// The entries are positional and must follow the order of the fields of Methods: intersect first,
// all intersections second, normal fourth. The rest are null, so a test must not lead the code
// into calling them on these doubles.
Methods Fake_Methods = {fake_intersect, fake_all, nullptr, fake_normal, nullptr,
                        nullptr,        nullptr,  nullptr, nullptr};

// The shape is built by placement new in memory from Scene_Alloc, so it must not be passed to
// delete. Fake_Objects differ: they come from plain new and are owned by the fixture, or live on a
// test's stack.
Fake_Shape *fake_shape(Texture *texture, Colour *colour, Object *parent) {
    Fake_Shape *s = new (Scene_Alloc(sizeof(Fake_Shape))) Fake_Shape();
    s->Methods = &Fake_Methods;
    s->Type = PLANE_TYPE;
    s->Shape_Texture = texture;
    s->Shape_Colour = colour;
    s->Parent_Object = parent;
    return s;
}

// Textures, shapes and lights hold pointers to their colours, so a test needs a colour with its
// own storage rather than a temporary.
Colour *colour_of(double r, double g, double b, double a) {
    Colour *c = Get_Colour();
    *c = Colour{r, g, b, a};
    return c;
}

// Resets the global state that shading reads and gives helpers to build a small scene. The random
// generator is not reset, so a test whose result depends on it must call prng::srand itself.
class LightingTest : public ::testing::Test {
protected:
    // Runs once per suite, not per test. ShadowTest inherits it, so it runs again for that suite.
    static void SetUpTestSuite() { Initialize_Noise(); }
    // Tests change Options, Quality and Trace_Level without always putting them back, so each test
    // starts by setting them. Frame_Init has to come before any object is added: the frame's lists
    // may still point to objects freed with the previous fixture.
    void SetUp() override {
        Options = 0;
        Quality = 9;
        Frame_Init();
        Stats = Statistics{};
        Trace_Level = 0;
        pq_init();
    }

    // A light at position, in the scene's objects and lights.
    Object *add_light(Vector position, Colour *colour = nullptr) {
        // The light has no depths, so it blocks nothing, but it stands in the object list and
        // therefore adds one to Shadow_Ray_Tests each time a shadow ray goes through the whole
        // list.
        Fake_Object *light = new Fake_Object();
        owned.emplace_back(light);
        light->Methods = &Fake_Methods;
        light->Type = OBJECT_TYPE;
        light->Object_Texture = Get_Texture();
        light->Light_Source_Flag = 1;
        light->Object_Center = position;
        // A null colour acts as white light: the shadow tests expect the full 0.7 from such a
        // light.
        light->Object_Colour = colour;
        // Lights are linked at the front, so they are visited newest first, while append keeps the
        // objects in the order they were added.
        light->Next_Light_Source = Frame.Light_Sources;
        Frame.Light_Sources = light;
        append(light);
        return light;
    }
    // Does not take ownership. The object must outlive all tracing in the test, whether it is a
    // local such as seen or one held in owned.
    void add(Fake_Object *o) {
        o->Methods = &Fake_Methods;
        o->Type = OBJECT_TYPE;
        o->Object_Texture = Get_Texture();
        append(o);
    }
    // Adds at the tail, so shadow rays ask the objects in the order a test adds them;
    // TheObjectLoopStopsAtTheBlockingObject depends on that. The link is cleared first so that the
    // list ends at the new object.
    void append(Object_Base *o) {
        o->Next_Object = nullptr;
        // Walking the address of each link, starting with the head itself, lets an empty list be
        // handled like any other: the new object is written into whichever link is null.
        Scene_Item **tail = reinterpret_cast<Scene_Item **>(&Frame.Objects);
        while (*tail != nullptr) tail = &(*tail)->Next_Object;
        *tail = o;
    }

    // The frame's lists hold raw pointers to these objects. Holding each through a unique_ptr
    // keeps its address fixed while the vector grows.
    std::vector<std::unique_ptr<Fake_Object>> owned;
};

// Allows the few units in the last place of EXPECT_DOUBLE_EQ and does not look at alpha. Some
// tests also pack a direction's x, y and z into a Colour to compare it here.
void expect_rgb(const Colour &c, double r, double g, double b) {
    EXPECT_DOUBLE_EQ(c.Red, r);
    EXPECT_DOUBLE_EQ(c.Green, g);
    EXPECT_DOUBLE_EQ(c.Blue, b);
}

// An index of -1 means the ray is inside no object. The container arrays are left unset, so they
// may be read only up to Containing_Index.
Ray ray_from(Vector initial, Vector direction) {
    Ray r;
    r.Initial = initial;
    r.Direction = direction;
    r.Containing_Index = -1;
    r.Quadric_Terms_Valid = 0;
    return r;
}

}  // namespace

// ---------------------------------------------------------------- fog

TEST(Fog, BlendsTowardsTheFogColourWithDistance) {
    // The fog's alpha of 0.9 differs from the colour's 0.3, so blending alpha as well would show.
    Colour fog{1.0, 0.5, 0.0, 0.9};
    struct Case {
        double depth, kept;
    };
    // The share kept is e^(-depth / 10). At depth 10 the red is 0.2 x 0.368 + 1.0 x 0.632, about
    // 0.706; at depth 0 the colour is unchanged.
    const Case cases[] = {{0.0, 1.0}, {10.0, E_MINUS_1}, {20.0, E_MINUS_1 * E_MINUS_1}};
    for (const Case &c : cases) {
        Colour colour{0.2, 0.4, 0.8, 0.3};
        Fog(c.depth, &fog, 10.0, &colour);
        EXPECT_NEAR(colour.Red, 0.2 * c.kept + 1.0 * (1 - c.kept), 1e-15) << c.depth;
        EXPECT_NEAR(colour.Green, 0.4 * c.kept + 0.5 * (1 - c.kept), 1e-15) << c.depth;
        EXPECT_NEAR(colour.Blue, 0.8 * c.kept, 1e-15) << c.depth;
        EXPECT_EQ(colour.Alpha, 0.3);
    }
}

// ---------------------------------------------------------------- light terms

TEST_F(LightingTest, DoLightAimsAUnitRayAtTheLight) {
    // The offset from the point to the light is (0, 4, 3), whose length is 5, so the unit
    // direction is (0, 0.8, 0.6).
    Object *light = add_light(Vector{3, 4, 12});
    Vector point{3, 0, 9};
    Ray ray;
    // Starts as valid so that the reset can be seen: terms cached for an earlier origin and
    // direction do not hold for the new ones.
    ray.Quadric_Terms_Valid = 1;
    double distance = 0;
    do_light(light, &distance, &ray, &point);
    EXPECT_EQ(distance, 5.0);
    EXPECT_EQ(ray.Initial.z, 9.0);
    expect_rgb(Colour{ray.Direction.x, ray.Direction.y, ray.Direction.z, 0}, 0.0, 0.8, 0.6);
    EXPECT_EQ(ray.Quadric_Terms_Valid, 0);
}

TEST_F(LightingTest, AmbientAddsItsShareOfTheLayerColour) {
    Texture *t = Get_Texture();
    // The layer's alpha of 0.5 must not weight the result: red gains 0.3 x 0.5 = 0.15, with 0.3
    // the texture's default ambient share.
    Colour layer{0.5, 1.0, 0.25, 0.5}, lit{0.1, 0.1, 0.1, 0.7};
    Ambient(t, nullptr, &layer, &lit);
    expect_rgb(lit, 0.1 + 0.3 * 0.5, 0.1 + 0.3 * 1.0, 0.1 + 0.3 * 0.25);
    EXPECT_EQ(lit.Alpha, 0.7);
    // With no ambient share the second call must leave the light as the first one left it, hence
    // the same expected values.
    t->Ambient = 0.0;
    Ambient(t, nullptr, &layer, &lit);
    expect_rgb(lit, 0.1 + 0.3 * 0.5, 0.1 + 0.3 * 1.0, 0.1 + 0.3 * 0.25);
}

TEST_F(LightingTest, DiffuseLightsEitherSideByTheCosine) {
    Texture *t = Get_Texture();
    Colour layer{1.0, 0.5, 0.2, 0}, light{1.0, 1.0, 0.5, 0};
    Vector normal{0, 0, -1};
    struct Case {
        Vector towards_light;
        double brilliance, intensity;
    };
    // Makes (s, 0, -0.5) a unit vector, since 0.75 + 0.25 = 1, so its cosine with the normal is
    // exactly 0.5.
    const double s = std::sqrt(0.75);
    const Case cases[] = {
        {{0, 0, -1}, 1.0, 1.0},
        {{0, 0, 1}, 1.0, 1.0},          // from behind: still lit
        {{s, 0, -0.5}, 1.0, 0.5},       // 60 degrees
        {{s, 0, -0.5}, 2.0, 0.25},
        {{1, 0, 0}, 1.0, 0.0},
    };
    for (const Case &c : cases) {
        t->Brilliance = c.brilliance;
        Ray light_ray = ray_from(Vector{0, 0, 0}, c.towards_light);
        Colour lit{0, 0, 0, 0};
        do_diffuse(t, &light_ray, &normal, &lit, &light, &layer);
        // The intensity is the size of the cosine raised to the brilliance, and 0.7 is the default
        // diffuse share. For cosine 0.5 and brilliance 2, k is 0.7 x 0.25 = 0.175, so blue gets
        // 0.2 x 0.175 x 0.5 = 0.0175.
        double k = 0.7 * c.intensity;
        EXPECT_NEAR(lit.Red, 1.0 * k * 1.0, 1e-15);
        EXPECT_NEAR(lit.Green, 0.5 * k * 1.0, 1e-15);
        EXPECT_NEAR(lit.Blue, 0.2 * k * 0.5, 1e-15);
    }
}

TEST_F(LightingTest, RandomnessDithersTheDiffuseTermDownwards) {
    Texture *t = Get_Texture();
    t->Randomness = 2.0;
    Colour layer{1.0, 1.0, 1.0, 0}, light{1.0, 1.0, 1.0, 0}, lit{0, 0, 0, 0};
    Vector normal{0, 0, -1};
    Ray light_ray = ray_from(Vector{0, 0, 0}, Vector{0, 0, -1});
    // A fixed seed makes the dither predictable; without it the result would depend on which tests
    // ran before.
    prng::srand(1);
    // The generator's first value from state 1: (1103515245 + 12345) >> 16 & 0x7FFF.
    const double first = 16838.0;
    do_diffuse(t, &light_ray, &normal, &lit, &light, &layer);
    // The random value is scaled to 0..1, multiplied by the randomness and subtracted: 0.7 - 2 x
    // 16838 / 32767 is about -0.328.
    EXPECT_DOUBLE_EQ(lit.Red, 0.7 - 2.0 * first / 32767.0);
    EXPECT_LT(lit.Red, 0.0);  // not clamped
}

TEST_F(LightingTest, WithoutRandomnessTheGeneratorStillMovesOn) {
    Texture *t = Get_Texture();
    t->Randomness = 0.0;
    Colour layer{1.0, 1.0, 1.0, 0}, light{1.0, 1.0, 1.0, 0}, lit{0, 0, 0, 0};
    Vector normal{0, 0, -1};
    Ray light_ray = ray_from(Vector{0, 0, 0}, Vector{0, 0, -1});
    prng::srand(1);
    prng::rand();
    // After reseeding, do_diffuse must use up exactly one value, so that the next one drawn is
    // this second value. That keeps the random sequence the same whether or not a texture is
    // dithered.
    const int second = prng::rand();
    prng::srand(1);
    do_diffuse(t, &light_ray, &normal, &lit, &light, &layer);
    EXPECT_EQ(lit.Red, 0.7);
    EXPECT_EQ(prng::rand(), second);
}

// A cosine of 0 to a power: 0 for a power above 0, as pow gives it, but 1
// to the power 0 and infinite below.
TEST_F(LightingTest, AHighlightFacingAwayToAnyPower) {
    Texture *t = Get_Texture();
    // All channels are 1 because one case gives an infinite term: zero times infinity is NaN,
    // which compares equal to nothing, while infinity equals itself.
    Colour layer{1.0, 1.0, 1.0, 0}, light{1.0, 1.0, 1.0, 0};
    Vector normal{0, 0, -1};
    Ray across = ray_from(Vector{0, 0, 0}, Vector{1, 0, 0});  // at right angles to the normal
    const double powers[] = {40.0, 0.5, 0.0, -2.0};
    for (double power : powers) {
        SCOPED_TRACE(power);
        // For the powers in turn this is 0, 0, 1 and infinity.
        const double expected = std::pow(0.0, power);
        t->Brilliance = power;
        Colour lit{0, 0, 0, 0};
        do_diffuse(t, &across, &normal, &lit, &light, &layer);
        EXPECT_EQ(lit.Red, 0.7 * expected);
        // The eye mirrors into (0, 0, -1), at right angles to the light too.
        t->Phong = 0.8;
        t->Phong_Size = power;
        lit = Colour{0, 0, 0, 0};
        do_phong(t, &across, Vector{0, 0, 1}, &normal, &lit, &light, &layer);
        EXPECT_EQ(lit.Green, 0.8 * expected);
    }
}

TEST_F(LightingTest, PhongHighlightAlongTheMirrorDirection) {
    Texture *t = Get_Texture();
    // Unlike the diffuse term, an ordinary highlight does not take the layer's colour, so the
    // layer and the light have different channels here to tell the two apart.
    t->Phong = 0.8;
    t->Phong_Size = 10.0;
    Colour layer{0.2, 0.4, 0.6, 0}, light{1.0, 0.5, 1.0, 0};
    Vector normal{0, 0, -1};
    Vector eye{0, 0, 1};
    const double s = std::sqrt(0.75);
    struct Case {
        Vector towards_light;
        double cosine;
    };
    // The eye ray mirrors into (0, 0, -1).
    const Case cases[] = {{{0, 0, -1}, 1.0}, {{s, 0, -0.5}, 0.5}, {{0, 0, 1}, 0.0}};
    for (const Case &c : cases) {
        Ray light_ray = ray_from(Vector{0, 0, 0}, c.towards_light);
        // At cosine 0.5 this is 0.8 / 1024 = 0.00078125. The light behind has a cosine of -1 that
        // must be taken as 0, since (-1)^10 would give a full highlight.
        double intensity = 0.8 * std::pow(c.cosine, 10.0);
        t->Metallic = 0;
        // Relative to the intensity, so the faint case is checked as strictly as the bright one.
        // Where the intensity is 0 the tolerance is too, and the light must be exactly 0.
        double tolerance = 1e-13 * intensity;
        Colour lit{0, 0, 0, 0};
        do_phong(t, &light_ray, eye, &normal, &lit, &light, &layer);
        EXPECT_NEAR(lit.Red, intensity * 1.0, tolerance);
        EXPECT_NEAR(lit.Green, intensity * 0.5, tolerance);
        EXPECT_NEAR(lit.Blue, intensity * 1.0, tolerance);
        // A metallic highlight takes the layer's colour in place of the light's: green is 0.4 of
        // the intensity, not 0.5 and not their product.
        t->Metallic = 1;
        lit = Colour{0, 0, 0, 0};
        do_phong(t, &light_ray, eye, &normal, &lit, &light, &layer);
        EXPECT_NEAR(lit.Red, intensity * 0.2, tolerance);
        EXPECT_NEAR(lit.Green, intensity * 0.4, tolerance);
        EXPECT_NEAR(lit.Blue, intensity * 0.6, tolerance);
    }
}

// The rays to the first lights are made together before any is followed:
// the light comes out as the terms of each light in turn give it, for an odd
// number of lights, one at the point itself (left out), and more lights than
// are made ahead.
TEST_F(LightingTest, LightsTakenTogetherGiveTheTermsOfEachInTurn) {
    Texture *t = Get_Texture();
    t->Phong = 0.6;
    t->Phong_Size = 7.5;
    t->Specular = 0.3;
    t->Roughness = 0.05;
    t->Diffuse = 0.7;
    Colour layer{0.2, 0.4, 0.6, 0};
    Vector point{0.25, -0.5, 1.0}, normal{0.0, 0.6, -0.8};
    // The direction has unit length: 0.05^2 + 0.1^2 = 0.0125, and z^2 supplies the rest.
    Ray eye = ray_from(Vector{0, 0, -5}, Vector{0.05, -0.1, std::sqrt(1.0 - 0.0125)});
    const Vector reversed_eye{-eye.Direction.x, -eye.Direction.y, -eye.Direction.z};
    // Sized for the largest case at once, because the lights keep pointers into it and a
    // reallocation would leave them dangling. A case with more than 12 lights needs a larger
    // vector.
    std::vector<Colour> colours(12);
    struct Case {
        int lights, quality;
    };
    // Without shadows and with them, where nothing blocks.
    const Case cases[] = {{1, 3}, {2, 3}, {3, 3}, {12, 3}, {1, 4}, {3, 4}, {12, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lights << " lights, quality " << c.quality);
        Quality = c.quality;
        // The frame must let go of the previous case's lights before owned.clear() frees them.
        Frame_Init();
        owned.clear();
        for (int i = 0; i < c.lights; i++) {
            colours[i] = Colour{0.1 + 0.07 * i, 0.9 - 0.05 * i, 0.5, 0};
            // The second light sits exactly on the point, so its distance is 0 and it has no
            // direction; the loop below leaves it out as Diffuse must.
            const Vector at = i == 1 ? point : Vector{-3.0 + i * 1.7, 4.0 + i * 0.3, -2.0 - i};
            add_light(at, &colours[i]);
        }
        Colour lit{0.1, 0.1, 0.1, 0};
        Diffuse(t, &point, &eye, &normal, &layer, &lit);
        Colour expected{0.1, 0.1, 0.1, 0};
        // Repeats the sum in the frame's order of lights, with phong, then specular, then diffuse
        // for each. Floating-point addition depends on order, so another order could break the
        // exact comparison below.
        for (Object *light = Frame.Light_Sources; light != nullptr;
             light = light->Next_Light_Source) {
            double distance;
            Ray light_ray;
            light_ray.Containing_Index = -1;
            do_light(light, &distance, &light_ray, &point);
            if (distance == 0.0) continue;
            do_phong(t, &light_ray, eye.Direction, &normal, &expected, light->Object_Colour,
                     &layer);
            do_specular(t, &light_ray, reversed_eye, &normal, &expected, light->Object_Colour,
                        &layer);
            do_diffuse(t, &light_ray, &normal, &expected, light->Object_Colour, &layer);
        }
        EXPECT_EQ(lit.Red, expected.Red);
        EXPECT_EQ(lit.Green, expected.Green);
        EXPECT_EQ(lit.Blue, expected.Blue);
        // Shows that some light was added, so the equalities above do not hold merely because
        // nothing was lit.
        EXPECT_GT(lit.Red, 0.1);
    }
}

// A highlight too faint to change the light it is added to may be left
// out, but the light must come out as the whole sum gives it, bit for bit,
// for cosines on either side of where the term stops counting, for lights
// of any size (none at all, where any term counts) and for powers that are
// whole numbers and not.
TEST_F(LightingTest, AFaintHighlightLeavesTheLightAsTheWholeSumDoes) {
    Texture *t = Get_Texture();
    t->Phong = 0.6;
    Colour layer{0.2, 0.4, 0.6, 0}, light{0.7, 0.5, 0.3, 0};
    Vector normal{0, 0, -1}, eye{0, 0, 1};  // the eye mirrors into (0, 0, -1)
    const double sizes[] = {3.0, 10.5, 40.0, 100.0, 1000.0};
    const double before[] = {0.0, 1e-3, 0.08, 0.7};
    int compared = 0, differing = 0;
    for (double size : sizes) {
        t->Phong_Size = size;
        for (double level : before) {
            // Leaves out cosines 0 and 1 and gives 199 steps for each size and level.
            for (int step = 1; step < 200; step++) {
                // The light at an angle whose cosine with the mirrored eye
                // is about step / 200.
                const double cosine = step / 200.0;
                // The tangent of the angle: for step 100 the cosine is 0.5 and x is sqrt(3), so
                // the light ray is (1.73, 0, -1). It is not of unit length, so do_phong has to
                // divide by the length itself.
                const double x = std::sqrt(1.0 / (cosine * cosine) - 1.0);
                Ray light_ray = ray_from(Vector{0, 0, 0}, Vector{x, 0, -1});
                // Worked out again from the rounded x rather than taken as step / 200, because the
                // comparison is bit for bit and must start from the cosine of the actual ray.
                const double c = 1.0 / std::sqrt(x * x + 0.0 * 0.0 + -1.0 * -1.0);
                const double intensity = std::pow(c, size) * 0.6;
                Colour lit{level, level / 3.0, level * 1.5, 0};
                const Colour expected{lit.Red + intensity * light.Red,
                                      lit.Green + intensity * light.Green,
                                      lit.Blue + intensity * light.Blue, 0};
                do_phong(t, &light_ray, eye, &normal, &lit, &light, &layer);
                compared++;
                if (lit.Red != expected.Red || lit.Green != expected.Green ||
                    lit.Blue != expected.Blue) {
                    // Reports the first mismatch in full and just counts the others, so that one
                    // fault does not print thousands of lines.
                    if (differing++ == 0)
                        ADD_FAILURE() << "size " << size << ", light " << level << ", cosine "
                                      << c;
                }
            }
        }
    }
    // Checks that the loops covered all 3980 combinations, as a comparison that never ran would
    // also leave differing at 0.
    EXPECT_EQ(compared, 5 * 4 * 199);
    EXPECT_EQ(differing, 0);
}

// With +z a power that underflows says so, even where the highlight is far
// too faint to change the light.
TEST_F(LightingTest, AnUnderflowingHighlightIsReportedWithDebug) {
    Texture *t = Get_Texture();
    t->Phong = 0.6;
    t->Phong_Size = 5000.0;  // 0.5^5000 is below the smallest double
    Colour layer{0.2, 0.4, 0.6, 0}, light{0.7, 0.5, 0.3, 0};
    Vector normal{0, 0, -1}, eye{0, 0, 1};
    Ray light_ray = ray_from(Vector{0, 0, 0}, Vector{std::sqrt(3.0), 0, -1});  // cosine 0.5
    std::string text;
    // Sends the program's messages into a local string, so the pointer must be cleared before the
    // string goes out of scope.
    Captured_Output = &text;
    Colour lit{0.5, 0.5, 0.5, 0};
    do_phong(t, &light_ray, eye, &normal, &lit, &light, &layer);
    EXPECT_EQ(text, "");
    // Not put back at the end; the next test's SetUp clears it.
    Options = OPTION_DEBUG;
    do_phong(t, &light_ray, eye, &normal, &lit, &light, &layer);
    Captured_Output = nullptr;
    EXPECT_EQ(text, "UNDERFLOW error in 'pow'\n");
    // Still exactly 0.5 after both calls: the underflow is reported but adds nothing.
    EXPECT_EQ(lit.Red, 0.5);
}

TEST_F(LightingTest, SpecularHighlightFromTheHalfwayVector) {
    Texture *t = Get_Texture();
    t->Specular = 0.5;
    t->Roughness = 0.05;  // exponent 20
    Colour layer{0.2, 0.4, 0.6, 0}, light{1.0, 1.0, 0.5, 0};
    Vector normal{0, 0, -1};
    Vector reversed_eye{0, 0, -1};
    struct Case {
        Vector towards_light;
        double intensity;
    };
    // Light at 90 degrees to the eye: the halfway vector is 45 degrees off
    // the normal, cos = 1/sqrt(2), and (1/sqrt(2))^20 = 2^-10.
    const Case cases[] = {{{0, 0, -1}, 0.5}, {{1, 0, 0}, 0.5 / 1024.0}, {{0, 0, 1}, 0.0}};
    for (const Case &c : cases) {
        // For the light straight behind, the reversed eye and the light cancel and the halfway
        // vector is (0, 0, 0). The result must then be 0; a division by that length would give
        // NaN, which EXPECT_NEAR rejects.
        Ray light_ray = ray_from(Vector{0, 0, 0}, c.towards_light);
        Colour lit{0, 0, 0, 0};
        do_specular(t, &light_ray, reversed_eye, &normal, &lit, &light, &layer);
        EXPECT_NEAR(lit.Red, c.intensity * 1.0, 1e-15);
        EXPECT_NEAR(lit.Blue, c.intensity * 0.5, 1e-15);
    }
}

// ---------------------------------------------------------------- shadows

class ShadowTest : public LightingTest {
protected:
    // The base SetUp must run first, as it sets Quality to 9 and empties the frame. Quality 5 has
    // shadows but takes a blocker's plain colour, not its texture.
    void SetUp() override {
        LightingTest::SetUp();
        Quality = 5;
        texture = Get_Texture();
        // Leaves the diffuse term as the one source of light, so an unblocked white light gives
        // 0.7 and a blocked one 0.
        texture->Ambient = 0.0;
        layer = Colour{1.0, 1.0, 1.0, 0.0};
    }
    // The diffuse light at the origin (normal towards the light at +y 10).
    Colour light_at_origin() {
        // With the light straight along the normal the cosine is 1, so a result is simply 0.7 x
        // the light's colour x whatever the blockers let through.
        Vector point{0, 0, 0}, normal{0, 1, 0};
        Ray eye = ray_from(Vector{0, -5, 0}, Vector{0, 1, 0});
        Colour lit{0, 0, 0, 0};
        Diffuse(texture, &point, &eye, &normal, &layer, &lit);
        return lit;
    }
    // With the light at distance 10 and a unit shadow ray, the depths are distances from the
    // origin. The colour goes on the shape, and its alpha decides how much light passes: 0 is
    // opaque.
    Fake_Object *blocker(std::vector<double> depths, Colour *colour) {
        Fake_Object *o = new Fake_Object();
        owned.emplace_back(o);
        o->depths = std::move(depths);
        o->shape = fake_shape(Get_Texture(), colour, o);
        add(o);
        return o;
    }
    Texture *texture = nullptr;
    Colour layer{};
};

TEST_F(ShadowTest, AnOpaqueBlockerBetweenPointAndLightShadows) {
    add_light(Vector{0, 10, 0});
    blocker({4.0, 6.0}, colour_of(1, 0, 0, 0));
    Colour lit = light_at_origin();
    expect_rgb(lit, 0, 0, 0);
    // Two tests are the light's own object and the blocker. One success, although the blocker has
    // two hits, because the first opaque hit already ends the search.
    EXPECT_EQ(Stats.Shadow_Ray_Tests, 2);
    EXPECT_EQ(Stats.Shadow_Rays_Succeeded, 1);
}

TEST_F(ShadowTest, HitsAtTheToleranceOrOnTheLightDoNotBlock) {
    Object *light = add_light(Vector{0, 10, 0});
    Fake_Object *own = blocker({5.0}, colour_of(0, 0, 0, 0));
    own->reported = light;  // a hit on the light's own object
    // Both limits are exclusive: a hit blocks when it is deeper than 0.001 and nearer than the
    // light's distance less 0.001. The second depth is written as a subtraction to land on the
    // limit itself; 0.0005 is too near and 12 lies beyond the light.
    blocker({0.001, 10.0 - 0.001, 0.0005, 12.0}, colour_of(0, 0, 0, 0));
    Colour lit = light_at_origin();
    expect_rgb(lit, 0.7, 0.7, 0.7);
    EXPECT_EQ(Stats.Shadow_Ray_Tests, 3);
    EXPECT_EQ(Stats.Shadow_Rays_Succeeded, 0);
}

TEST_F(ShadowTest, TheObjectLoopStopsAtTheBlockingObject) {
    add_light(Vector{0, 10, 0});
    Fake_Object *first = blocker({5.0}, colour_of(0, 0, 0, 0));
    Fake_Object *after = blocker({5.0}, colour_of(0, 0, 0, 0));
    light_at_origin();
    EXPECT_EQ(Stats.Shadow_Ray_Tests, 2);  // the light and the first blocker
    EXPECT_EQ(first->rays.size(), 1u);
    EXPECT_TRUE(after->rays.empty());
}

TEST_F(ShadowTest, TransparentBlockersDimTheLightOncePerHit) {
    // At Quality 5 a blocker filters by its plain colour.
    add_light(Vector{0, 10, 0}, colour_of(1.0, 1.0, 1.0, 0));
    blocker({4.0, 6.0}, colour_of(0.5, 1.0, 0.8, 0.5));
    Colour lit = light_at_origin();
    // Each hit multiplies by colour x alpha: (0.25, 0.5, 0.4), twice.
    expect_rgb(lit, 0.7 * 0.0625, 0.7 * 0.25, 0.7 * 0.16);
    // Both hits count here, unlike with an opaque blocker, because some light is left after the
    // first.
    EXPECT_EQ(Stats.Shadow_Rays_Succeeded, 2);
}

TEST_F(ShadowTest, NoShadowsBelowQualityFour) {
    Quality = 3;
    add_light(Vector{0, 10, 0});
    blocker({5.0}, colour_of(0, 0, 0, 0));
    Colour lit = light_at_origin();
    expect_rgb(lit, 0.7, 0.7, 0.7);
    // Below quality 4 no object is even asked, so the blocker has no effect and the counter stays
    // at 0.
    EXPECT_EQ(Stats.Shadow_Ray_Tests, 0);
}

TEST_F(ShadowTest, APointAtTheLightIsNotLitByIt) {
    add_light(Vector{0, 0, 0});
    // Its half-strength colour identifies it in the result: 0.7 x 0.5 = 0.35, with nothing from
    // the light at the point.
    add_light(Vector{0, 10, 0}, colour_of(0.5, 0.5, 0.5, 0));
    Colour lit = light_at_origin();
    expect_rgb(lit, 0.35, 0.35, 0.35);
    // Both light objects stand in the object list, so one shadow ray makes two tests; a ray for
    // the first light would have made it four.
    EXPECT_EQ(Stats.Shadow_Ray_Tests, 2);  // only the second light is tested
}

TEST_F(ShadowTest, WithoutLightTermsNoLightIsExamined) {
    // With no diffuse share and no highlight set, a light could add nothing, so Diffuse is
    // expected to skip the shadow rays altogether.
    texture->Diffuse = 0.0;
    add_light(Vector{0, 10, 0});
    blocker({5.0}, colour_of(0, 0, 0, 0));
    Colour lit = light_at_origin();
    expect_rgb(lit, 0, 0, 0);
    EXPECT_EQ(Stats.Shadow_Ray_Tests, 0);
}

// ---------------------------------------------------------------- shadow mode

TEST_F(LightingTest, ShadowModeFiltersTheLightByTheLayers) {
    Quality = 5;
    Object *owner = Get_Object();
    Texture *t = Get_Texture();
    struct Case {
        Colour surface;
        double refraction;
        Colour expected;
    };
    const Case cases[] = {
        {{0.5, 1.0, 0.2, 0.5}, 0.0, {0.25, 0.5, 0.1, 0}},
        {{0.5, 1.0, 0.2, 0.5}, 0.5, {0.125, 0.25, 0.05, 0}},
        {{0.5, 1.0, 0.2, 0.0}, 0.0, {0, 0, 0, 0}},          // opaque
        {{1.0, 1.0, 1.0, 0.0099}, 0.0, {0, 0, 0, 0}},       // below 0.01: blocked
        {{1.0, 1.0, 1.0, 0.01}, 0.0, {0.01, 0.01, 0.01, 0}},  // exactly 0.01: not blocked
    };
    for (const Case &c : cases) {
        t->Refraction = c.refraction;
        Fake_Shape *shape = fake_shape(t, colour_of(c.surface.Red, c.surface.Green,
                                                    c.surface.Blue, c.surface.Alpha),
                                       owner);
        Intersection hit{1.0, owner, Vector{0, 0, 0}, shape};
        // In shadow mode the colour is both input and output: it arrives as the light and is
        // multiplied in place. The second case gives red 1 x 0.5 x 0.5 x 0.5 = 0.125, from colour,
        // alpha and refraction; a refraction of 0 applies no factor.
        Colour light{1.0, 1.0, 1.0, 0.3};
        Determine_Surface_Colour(&hit, &light, nullptr, 1);
        EXPECT_NEAR(light.Red, c.expected.Red, 1e-15);
        EXPECT_NEAR(light.Green, c.expected.Green, 1e-15);
        EXPECT_NEAR(light.Blue, c.expected.Blue, 1e-15);
        // Alpha is checked just where light gets through; for a blocked light the test leaves its
        // value open.
        if (c.expected.Red != 0) {
            EXPECT_EQ(light.Alpha, 0.3);
        }
    }
}

// ---------------------------------------------------------------- layers

TEST_F(LightingTest, QualityZeroShowsThePlainColourUnlit) {
    Quality = 0;
    add_light(Vector{0, 10, 0});
    Object *owner = Get_Object();
    owner->Object_Colour = colour_of(1, 0, 0, 0.5);
    // With neither texture nor colour of its own, the shape has to fall back on those of its
    // owner.
    Fake_Shape *shape = fake_shape(nullptr, nullptr, owner);
    owner->Object_Texture = Get_Texture();
    Intersection hit{4.0, owner, Vector{0, 0, 4}, shape};
    Ray ray = ray_from(Vector{0, 0, 0}, Vector{0, 0, 1});
    // Filled with 9s to show that the result replaces what was there instead of being added to it.
    Colour c{9, 9, 9, 9};
    Determine_Surface_Colour(&hit, &c, &ray, 0);
    expect_rgb(c, 1, 0, 0);
    // The colour's alpha of 0.5 is dropped and no ray is sent on, so the surface looks opaque at
    // this quality.
    EXPECT_EQ(c.Alpha, 0.0);
    EXPECT_EQ(Stats.Shadow_Ray_Tests, 0);
    EXPECT_EQ(Stats.Transmitted_Rays_Traced, 0);

    // Equal to the depth of the hit, so e^-1 of the red is kept and the blue fog supplies the
    // rest. Fog therefore applies even to an unlit surface.
    Frame.Fog_Distance = 4.0;
    Frame.Fog_Colour = Colour{0, 0, 1, 0};
    Determine_Surface_Colour(&hit, &c, &ray, 0);
    EXPECT_NEAR(c.Red, E_MINUS_1, 1e-15);
    EXPECT_NEAR(c.Blue, 1 - E_MINUS_1, 1e-15);
}

TEST_F(LightingTest, WithoutColoursTheSurfaceIsGrey) {
    Quality = 2;
    Object *owner = Get_Object();
    Fake_Shape *shape = fake_shape(Get_Texture(), nullptr, owner);
    Intersection hit{4.0, owner, Vector{0, 0, 4}, shape};
    Ray ray = ray_from(Vector{0, 0, 0}, Vector{0, 0, 1});
    Colour c;
    Determine_Surface_Colour(&hit, &c, &ray, 0);
    // Without any colour the surface is 0.5 in each channel, and the ambient share of 0.3 makes
    // that 0.15.
    expect_rgb(c, 0.3 * 0.5, 0.3 * 0.5, 0.3 * 0.5);  // ambient only: no lights
}

TEST_F(LightingTest, ATransparentTopLayerTintsTheLayerBelow) {
    Quality = 9;
    Texture *top = Get_Texture();
    Texture *below = Get_Texture();
    // A layer links to the one beneath it, so the shape is given just the top texture.
    top->Next_Texture = below;
    top->Colour_Pattern = COLOUR_TEXTURE;
    top->Colour1.Plain = colour_of(0.5, 0.25, 1.0, 1.0);
    below->Colour_Pattern = COLOUR_TEXTURE;
    below->Colour1.Plain = colour_of(0.8, 0.8, 0.4, 0.0);
    Object *owner = Get_Object();
    Fake_Shape *shape = fake_shape(top, nullptr, owner);
    Intersection hit{4.0, owner, Vector{0, 0, 4}, shape};
    Ray ray = ray_from(Vector{0, 0, 0}, Vector{0, 0, 1});
    Colour c;
    Determine_Surface_Colour(&hit, &c, &ray, 0);
    // The top layer adds nothing (alpha 1); the one below is lit by ambient
    // light alone and weighted by the filter's alpha 1, untinted; it is
    // opaque, so nothing is transmitted.
    expect_rgb(c, 0.3 * 0.8, 0.3 * 0.8, 0.3 * 0.4);
    EXPECT_EQ(Stats.Transmitted_Rays_Traced, 0);
}

TEST_F(LightingTest, LightThroughATransparentSurfaceIsTintedByIt) {
    Quality = 9;
    // Fog over the hit's own depth of 4 mixes in about 4 / 1e9 = 4e-9 of its colour, which is why
    // the checks below allow 1e-8.
    Frame.Fog_Distance = 1e9;  // what lies behind the surface: (almost) the fog colour
    Frame.Fog_Colour = Colour{1.0, 1.0, 1.0, 0.0};
    Texture *t = Get_Texture();
    // Without ambient and diffuse light the surface adds nothing of its own, and all that is seen
    // comes through it.
    t->Ambient = 0.0;
    t->Diffuse = 0.0;
    t->Colour_Pattern = COLOUR_TEXTURE;
    t->Colour1.Plain = colour_of(0.5, 0.25, 1.0, 0.8);
    Object *owner = Get_Object();
    Fake_Shape *shape = fake_shape(t, nullptr, owner);
    Intersection hit{4.0, owner, Vector{0, 0, 4}, shape};
    Ray ray = ray_from(Vector{0, 0, 0}, Vector{0, 0, 1});
    Colour c;
    Determine_Surface_Colour(&hit, &c, &ray, 0);
    EXPECT_EQ(Stats.Transmitted_Rays_Traced, 1);
    EXPECT_EQ(Stats.Refracted_Rays_Traced, 0);
    // filter = (0.5, 0.25, 1.0) x (1, 1, 1) with alpha 0.8, times the fog
    // seen behind; the fog of the hit itself barely changes it.
    EXPECT_NEAR(c.Red, 0.5 * 0.8, 1e-8);
    EXPECT_NEAR(c.Green, 0.25 * 0.8, 1e-8);
    EXPECT_NEAR(c.Blue, 1.0 * 0.8, 1e-8);
}

// ---------------------------------------------------------------- reflection

TEST_F(LightingTest, ReflectTracesTheMirrorRayOneLevelDeeper) {
    Fake_Object seen{};
    add(&seen);
    // The mirrored ray hits nothing and so returns the white fog colour, which gives the
    // reflection a known brightness of 1.
    Frame.Fog_Distance = 100.0;
    Frame.Fog_Colour = Colour{1.0, 1.0, 1.0, 0.0};
    Texture *t = Get_Texture();
    Vector point{1, 2, 3}, normal{0, 0, -1};
    Ray ray = ray_from(Vector{0, 0, 0}, Vector{0.6, 0, 0.8});

    Colour c{0.1, 0.1, 0.1, 0.5};
    Reflect(t, &point, &ray, &normal, &c);
    // The default reflection is 0, and then no ray may be traced.
    EXPECT_EQ(Stats.Reflected_Rays_Traced, 0);
    EXPECT_TRUE(seen.rays.empty());

    t->Reflection = 0.5;
    Reflect(t, &point, &ray, &normal, &c);
    EXPECT_EQ(Stats.Reflected_Rays_Traced, 1);
    // 0.1 + 0.5 x 1.0: the reflected light is weighted by the reflection and added to what is
    // there.
    expect_rgb(c, 0.6, 0.6, 0.6);
    EXPECT_EQ(c.Alpha, 0.5);
    ASSERT_EQ(seen.rays.size(), 1u);
    // The mirror direction is d - 2 (d . n) n. Here d . n is -0.8, so z goes from 0.8 to 0.8 - 1.6
    // = -0.8 and x stays 0.6.
    expect_rgb(Colour{seen.rays[0].Direction.x, seen.rays[0].Direction.y,
                      seen.rays[0].Direction.z, 0},
               0.6, 0, -0.8);
    EXPECT_EQ(seen.rays[0].Initial.y, 2.0);
    EXPECT_EQ(seen.levels[0], 1);
    EXPECT_EQ(Trace_Level, 0);
}

TEST_F(LightingTest, AReflectionBeyondTheLastLevelIsBlack) {
    Frame.Fog_Distance = 100.0;
    Frame.Fog_Colour = Colour{1.0, 1.0, 1.0, 0.0};
    Texture *t = Get_Texture();
    t->Reflection = 1.0;
    Vector point{0, 0, 0}, normal{0, 0, -1};
    Ray ray = ray_from(Vector{0, 0, -1}, Vector{0, 0, 1});
    // The reflected ray would be one level deeper than allowed, so it must return black in spite
    // of the white fog.
    Trace_Level = MAX_TRACE_LEVEL;
    Colour c{0, 0, 0, 0};
    Reflect(t, &point, &ray, &normal, &c);
    expect_rgb(c, 0, 0, 0);
    // The level must be put back even when the ray is cut off, or later rays would start too deep.
    EXPECT_EQ(Trace_Level, MAX_TRACE_LEVEL);
    Trace_Level = 0;
}

// ---------------------------------------------------------------- refraction

TEST_F(LightingTest, RefractionKeepsTrackOfTheObjectsTheRayIsIn) {
    Fake_Object seen{};
    add(&seen);
    Texture *glass = Get_Texture();
    glass->IOR = 1.5;
    glass->Refraction = 1.0;
    Texture *water = Get_Texture();
    water->IOR = 1.33;
    Vector point{0, 0, 5}, normal{0, 0, -1};

    // Glass is the texture crossed in each case. Whether the ray enters or leaves depends on the
    // top of its stack: glass on top means leaving and pops it, anything else means entering and
    // pushes glass.
    struct Case {
        const char *what;
        int stack;           // -1, or the index of the stack's top before the crossing
        Texture *innermost;  // the stack's top before the crossing
        int index_after;
        Texture *top_after;
        double ratio;
    };
    const Case cases[] = {
        {"air into glass", -1, nullptr, 0, glass, 1.0 / 1.5},
        {"glass into air", 0, glass, -1, nullptr, 1.5 / 1.0},
        {"water into glass", 0, water, 1, glass, 1.33 / 1.5},
        {"glass into water", 1, glass, 0, water, 1.5 / 1.33},
    };
    for (const Case &c : cases) {
        Ray ray = ray_from(Vector{0, 0, 0}, Vector{0.6, 0, 0.8});
        // Glass inside water needs water below it on the stack, since that is the medium the ray
        // returns to when glass is popped.
        if (c.stack == 1) {
            ray.Container_Textures[0] = water;
            ray.Container_IORs[0] = water->IOR;
        }
        if (c.stack >= 0) {
            ray.Container_Textures[c.stack] = c.innermost;
            ray.Container_IORs[c.stack] = c.innermost->IOR;
            ray.Containing_Index = static_cast<int16_t>(c.stack);
        }
        // Each case expects exactly one ray, so those of the case before are dropped.
        seen.rays.clear();
        Colour colour{0, 0, 0, 0};
        Refract(glass, &point, &ray, &normal, &colour);
        ASSERT_EQ(seen.rays.size(), 1u) << c.what;
        const Ray &r = seen.rays[0];
        EXPECT_EQ(r.Containing_Index, c.index_after) << c.what;
        if (c.index_after >= 0) {
            EXPECT_EQ(r.Container_Textures[c.index_after], c.top_after) << c.what;
        }
        // Only the part along the surface (sin 0.6) is scaled: the new
        // direction is the unit normal into the surface plus 0.6 x ratio
        // along it, normalised, so its tangent is 0.6 x ratio.
        double tangent = 0.6 * c.ratio;
        // For air into glass the tangent is 0.6 / 1.5 = 0.4 and the length sqrt(1.16), about
        // 1.077, which gives x about 0.371 and z about 0.928.
        double length = std::sqrt(tangent * tangent + 1.0);
        EXPECT_NEAR(r.Direction.x, tangent / length, 1e-15) << c.what;
        EXPECT_EQ(r.Direction.y, 0.0) << c.what;
        EXPECT_NEAR(r.Direction.z, 1.0 / length, 1e-15) << c.what;
        EXPECT_EQ(r.Initial.z, 5.0);
        // Refract must change the stack of the new ray alone, as the incoming ray still describes
        // the medium in front of the surface.
        EXPECT_EQ(ray.Containing_Index, c.stack);  // the incoming ray is unchanged
    }
    EXPECT_EQ(Stats.Refracted_Rays_Traced, 4);
}

TEST_F(LightingTest, EnteringGlassPushesItsTextureAndIndex) {
    Fake_Object seen{};
    add(&seen);
    Texture *glass = Get_Texture();
    glass->IOR = 1.5;
    Vector point{0, 0, 5}, normal{0, 0, -1};
    Ray ray = ray_from(Vector{0, 0, 0}, Vector{0, 0, 1});
    Colour colour{0, 0, 0, 0};
    Refract(glass, &point, &ray, &normal, &colour);
    // ASSERT rather than EXPECT, because the lines after it index rays[0] and must not run on an
    // empty vector.
    ASSERT_EQ(seen.rays.size(), 1u);
    EXPECT_EQ(seen.rays[0].Container_Textures[0], glass);
    EXPECT_EQ(seen.rays[0].Container_IORs[0], 1.5);
    // At normal incidence the ray goes straight on.
    EXPECT_EQ(seen.rays[0].Direction.x, 0.0);
    // The direction has no part along the surface, so the ratio of the indices has nothing to
    // scale.
    EXPECT_EQ(seen.rays[0].Direction.z, 1.0);
}

TEST_F(LightingTest, StraightTransmissionKeepsDirectionAndStack) {
    Fake_Object seen{};
    add(&seen);
    Frame.Fog_Distance = 100.0;
    Frame.Fog_Colour = Colour{0.5, 0.5, 0.5, 0};
    Texture *t = Get_Texture();
    t->Refraction = 0.25;  // not used without a normal
    Vector point{0, 0, 5};
    Ray ray = ray_from(Vector{0, 0, 0}, Vector{0.6, 0, 0.8});
    // The ray starts inside a container so that the test can see the stack passed on unchanged:
    // without a normal nothing is pushed or popped.
    ray.Containing_Index = 0;
    ray.Container_Textures[0] = t;
    ray.Container_IORs[0] = 1.2;
    Colour colour{0.1, 0.1, 0.1, 0};
    // A null normal asks for straight transmission, which is counted as a transmitted ray and not
    // as a refracted one.
    Refract(t, &point, &ray, nullptr, &colour);
    EXPECT_EQ(Stats.Transmitted_Rays_Traced, 1);
    EXPECT_EQ(Stats.Refracted_Rays_Traced, 0);
    ASSERT_EQ(seen.rays.size(), 1u);
    EXPECT_EQ(seen.rays[0].Direction.x, 0.6);
    EXPECT_EQ(seen.rays[0].Direction.z, 0.8);
    EXPECT_EQ(seen.rays[0].Containing_Index, 0);
    EXPECT_EQ(seen.rays[0].Container_IORs[0], 1.2);
    // 0.1 + 0.5, the whole fog colour; weighting by the refraction of 0.25 would have given 0.225.
    expect_rgb(colour, 0.6, 0.6, 0.6);
}
