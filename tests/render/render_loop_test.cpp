// The camera's rays, Trace's choice of the nearest hit, the order in which
// lines are written, and the anti-aliasing step and its sample grid.
#include "core/colour.h"
#include "core/settings.h"
#include "core/statistics.h"
#include "geometry/intersection_queue.h"
#include "pictures/output_file.h"
#include "render/antialiasing.h"
#include "render/camera.h"
#include "render/picture_lines.h"
#include "render/render_loop.h"
#include "shading/noise.h"
#include "shading/trace_ray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- test doubles

// An object whose nearest hit is set by the test, and which records the
// rays it is asked about.
struct Fake_Object : Object {
    double depth = -1.0;  // no hit when negative
    // The default lies below the x of any unit direction, which is at least -1, so a fake with a
    // hit depth is hit by each ray until a test raises this.
    double edge = -2.0;   // hit only by rays whose direction has x at least this
    ::Shape *hit_shape = nullptr;
    // Copies of the rays in the order they were asked about, misses included, so a test can count
    // and compare them even when nothing is hit.
    std::vector<Ray> rays;
};

// Records the ray before deciding on a hit, so that an object with negative depth still works as a
// probe. A miss returns 0 and leaves *hit as it was. A hit fills in depth, object, shape and the
// point Initial + Direction * depth, so depth is a true distance only for a unit direction.
int fake_intersect(Scene_Item *item, Ray *ray, Intersection *hit) {
    Fake_Object *o = static_cast<Fake_Object *>(item);
    o->rays.push_back(*ray);
    if (o->depth < 0.0 || ray->Direction.x < o->edge) return 0;
    hit->Depth = o->depth;
    hit->Object = o;
    hit->Shape = o->hit_shape;
    hit->Point = Add_Vector(ray->Initial, Scale_Vector(ray->Direction, o->depth));
    return 1;
}

// The same normal at each point, turned against rays that travel along +z, as the ones in the
// Trace tests do.
void fake_normal(Vector *result, Scene_Item *, const Vector *) { *result = Vector{0, 0, -1}; }

// Filled by position, so the entries must follow the field order of Methods. Only the intersection
// and normal functions are set; a test that leads the renderer to one of the others would call a
// null pointer.
Methods Fake_Methods = {fake_intersect, nullptr, nullptr, fake_normal, nullptr,
                        nullptr,        nullptr, nullptr, nullptr};

// A shape of one plain colour for the fakes to report.
Shape *plain_shape(Colour colour) {
    Shape *s = static_cast<Shape *>(Scene_Alloc(sizeof(Shape)));
    s->Methods = &Fake_Methods;
    s->Type = SPHERE_TYPE;
    s->Shape_Texture = Get_Texture();
    // The shape gets colour storage of its own and the value is copied into it, so two plain
    // shapes never share a colour.
    s->Shape_Colour = Get_Colour();
    *s->Shape_Colour = colour;
    return s;
}

// A handle that records which lines are written.
std::vector<int> Written;
// Notes only the number, in call order, and ignores the pixels: the tests that use it are about
// which lines are written and when.
void record_line(File_Handle *, Colour *, int line_number) { Written.push_back(line_number); }

class RenderTest : public ::testing::Test {
protected:
    // Runs once for a suite, not before each test. AntialiasStepTest inherits it, and GoogleTest
    // runs it for that suite as well.
    static void SetUpTestSuite() { Initialize_Noise(); }

    void SetUp() override {
        Options = 0;
        Quality = 9;
        Antialias_Threshold = 0.3;
        Frame_Init();
        Frame.Screen_Width = 4;
        Frame.Screen_Height = 4;
        First_Line = 0;
        Last_Line = 4;
        Stats = Statistics{};
        Trace_Level = 0;
        Written.clear();
        handle = File_Handle{};
        handle.Write_Line = record_line;
        Output_File_Handle = &handle;
        pq_init();
    }
    void TearDown() override {
        // The handle is a member of the fixture and dies with it, so the global must not keep
        // pointing at it.
        Output_File_Handle = nullptr;
        Options = 0;
    }

    // Links the caller's object itself into the frame, without a copy, so the object must outlive
    // each trace made while it is in the list. The order matters, because Trace settles ties by
    // it.
    void add(Fake_Object *o) {
        o->Methods = &Fake_Methods;
        o->Type = OBJECT_TYPE;
        // The walk below stops at the first null link and hangs the object there, so the object
        // has to end the list itself. The walk starts at the address of the head, which lets an
        // empty list and a longer one take the same assignment.
        o->Next_Object = nullptr;
        // Keep the list in the order the objects were added.
        Scene_Item **tail = reinterpret_cast<Scene_Item **>(&Frame.Objects);
        while (*tail != nullptr) tail = &(*tail)->Next_Object;
        *tail = o;
    }

    File_Handle handle{};
};

// The vector must not be zero, since its length is the divisor.
Vector unit(Vector v) {
    double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vector{v.x / length, v.y / length, v.z / length};
}

// EXPECT_DOUBLE_EQ allows a difference of four units in the last place, which covers expected
// values worked out by another route. Tests that demand the same bits use EXPECT_EQ instead.
void expect_vector_eq(const Vector &a, const Vector &b) {
    EXPECT_DOUBLE_EQ(a.x, b.x);
    EXPECT_DOUBLE_EQ(a.y, b.y);
    EXPECT_DOUBLE_EQ(a.z, b.z);
}

}  // namespace

// ---------------------------------------------------------------- primary rays

TEST_F(RenderTest, CreateRayMapsPixelsFromTheTopLeft) {
    Frame.Screen_Width = 100;
    Frame.Screen_Height = 100;
    // Differs from the ray's own start point below, so a Create_Ray that copied the eye into the
    // ray would be caught.
    Frame.View_Point.Location = Vector{1, 2, 3};
    Ray ray;
    ray.Initial = Vector{7, 8, 9};
    // Stale values on purpose: the checks after the loop can then tell that Create_Ray resets both
    // fields.
    ray.Containing_Index = 4;
    ray.Quadric_Terms_Valid = 1;

    struct Case {
        double x, y, right, up;
    };
    // Right and up shares: (x - W/2) / W and ((H - 1) - y - H/2) / H.
    const Case cases[] = {
        {0, 0, -0.5, 0.49},         // top left: towards -Right and +Up
        {99, 99, 0.49, -0.5},       // bottom right
        {50, 49, 0.0, 0.0},         // straight along Direction
        {10.25, 20.5, -0.3975, 0.285},
    };
    // For the last case, (10.25 - 50) / 100 = -0.3975 and (99 - 20.5 - 50) / 100 = 0.285. The
    // shares can stand directly as x and y of the expected direction, with 1 as z, because the
    // frame's starting camera has Right, Up and Direction as the unit axes.
    for (const Case &c : cases) {
        Create_Ray(&ray, 100, 100, c.x, c.y);
        expect_vector_eq(ray.Direction, unit(Vector{c.right, c.up, 1.0}));
    }
    EXPECT_EQ(ray.Initial.x, 7);  // the start point is not touched
    EXPECT_EQ(ray.Containing_Index, -1);
    EXPECT_EQ(ray.Quadric_Terms_Valid, 0);
}

TEST_F(RenderTest, CreateRayTakesTheCameraVectorsAsTheyAre) {
    Frame.Screen_Width = 4;
    Frame.Screen_Height = 2;
    // None of the three vectors has unit length and Right points to -x, so normalising a vector or
    // dropping its sign would change the result. At pixel (0, 0) the x part is -0.5 * -1.33 =
    // 0.665.
    Frame.View_Point.Direction = Vector{0, 0, 2};
    Frame.View_Point.Up = Vector{0, 3, 0};
    Frame.View_Point.Right = Vector{-1.33, 0, 0};
    Ray ray;
    Create_Ray(&ray, 4, 2, 0, 0);
    // X = -0.5, Y = ((2 - 1) - 0 - 1) / 2 = 0.
    expect_vector_eq(ray.Direction, unit(Vector{0.665, 0.0, 2.0}));
    Create_Ray(&ray, 4, 2, 3, 1);
    // X = 0.25, Y = -0.5.
    expect_vector_eq(ray.Direction, unit(Vector{-0.3325, -1.5, 2.0}));
}

// The ray of a pixel through its kept scalars is the ray through its point,
// bit for bit, as the picture's size, its height on the screen and the
// line change, and lines come in any order.
TEST_F(RenderTest, APixelRayIsTheRayThroughItsPoint) {
    // Each vector has parts on more than one axis, so a term left out of the sum shows up in some
    // component.
    Frame.View_Point.Direction = Vector{0.1, -0.2, 1.7};
    Frame.View_Point.Up = Vector{0, 1.1, 0.3};
    Frame.View_Point.Right = Vector{1.333, 0, -0.01};
    struct Picture {
        int width, height, screen_height;
    };
    // The first two differ only in the screen height, so scalars kept for one must not be reused
    // for the other. The last repeats the first after other sizes have been in use.
    const Picture pictures[] = {{7, 3, 3}, {7, 3, 5}, {640, 480, 480}, {3, 7, 7}, {7, 3, 3}};
    const int lines[] = {0, 2, 2, 1, 0};
    for (const Picture &p : pictures) {
        Frame.Screen_Height = p.screen_height;
        for (int y : lines) {
            for (int x = 0; x < p.width; x++) {
                Ray expected, ray;
                Create_Ray(&expected, p.width, p.height, x, y);
                ray.Containing_Index = 3;
                ray.Quadric_Terms_Valid = 1;
                Create_Pixel_Ray(&ray, p.width, p.height, x, y);
                // Compared exactly, not within a tolerance: the shortcut has to give the same bits
                // as Create_Ray.
                EXPECT_EQ(ray.Direction.x, expected.Direction.x) << x << " " << y;
                EXPECT_EQ(ray.Direction.y, expected.Direction.y) << x << " " << y;
                EXPECT_EQ(ray.Direction.z, expected.Direction.z) << x << " " << y;
                EXPECT_EQ(ray.Containing_Index, -1);
                EXPECT_EQ(ray.Quadric_Terms_Valid, 0);
            }
        }
    }
}

// The pixel rays are made a run of neighbours at a time: in any order of
// pixels, across the runs and the line's end, outside the picture, and once
// the camera has turned (the same picture, line and pixel), each is still
// the ray through its point, with the length it was divided by.
TEST_F(RenderTest, PixelRaysMadeInRunsAreTheRaysThroughTheirPoints) {
    Frame.View_Point.Direction = Vector{0.1, -0.2, 1.7};
    Frame.View_Point.Up = Vector{0, 1.1, 0.3};
    Frame.View_Point.Right = Vector{1.333, 0, -0.01};
    Frame.Screen_Height = 5;
    const int width = 37, height = 5;
    // Create_Ray leaves the length it divided by in VTemp. That value is saved and VTemp is zeroed
    // before the second call, so the last check passes only if Create_Pixel_Ray puts the length
    // there itself.
    auto expect_same = [&](int x, int y) {
        Ray expected, ray;
        Create_Ray(&expected, width, height, x, y);
        const double length = VTemp;
        VTemp = 0.0;
        Create_Pixel_Ray(&ray, width, height, x, y);
        EXPECT_EQ(ray.Direction.x, expected.Direction.x) << x << " " << y;
        EXPECT_EQ(ray.Direction.y, expected.Direction.y) << x << " " << y;
        EXPECT_EQ(ray.Direction.z, expected.Direction.z) << x << " " << y;
        EXPECT_EQ(VTemp, length) << x << " " << y;
    };
    // Right to left, from one pixel past the right end (37) to one before the left end (-1).
    for (int x = width; x >= -1; x--) expect_same(x, 3);
    // width + 2 is 39, which shares no factor with 17, so every 39 steps visit each x from -1 to
    // 37 once, in a scattered order. The line changes at each step too: k = 0, 1, 2, 3 give (-1,
    // 0), (16, 1), (33, 2), (11, 0).
    for (int k = 0; k < 3 * (width + 2); k++) expect_same(k * 17 % (width + 2) - 1, k % 3);
    // Makes the rays around pixel 20 under the present camera. The calls that follow change one
    // camera vector at a time and ask for the same pixel or its next neighbours, so a run kept
    // from before the change would give a wrong ray.
    expect_same(20, 4);
    Frame.View_Point.Up = Vector{0, 1.2, 0.3};
    expect_same(20, 4);
    Frame.View_Point.Direction = Vector{0.1, -0.2, 1.8};
    expect_same(21, 4);
    Frame.View_Point.Right = Vector{1.3, 0, -0.01};
    expect_same(22, 4);
}

TEST_F(RenderTest, InitializeRendererStartsPrimaryRaysAtTheEye) {
    Frame.View_Point.Location = Vector{0.5, -2, 10};
    initialize_renderer();
    ASSERT_NE(VP_Ray, nullptr);
    EXPECT_EQ(VP_Ray->Initial.x, 0.5);
    EXPECT_EQ(VP_Ray->Initial.y, -2);
    EXPECT_EQ(VP_Ray->Initial.z, 10);
    // The bound is inclusive: the line buffers hold one entry more than the picture is wide, and
    // that entry must start black as well.
    for (int x = 0; x <= Frame.Screen_Width; x++) {
        EXPECT_EQ(Current_Line[x].Red, 0.0);
        EXPECT_EQ(Previous_Line[x].Blue, 0.0);
    }
}

// ---------------------------------------------------------------- Trace

TEST_F(RenderTest, AMissedRaySeesBlackOrTheFog) {
    Ray ray;
    ray.Initial = Vector{0, 0, 0};
    ray.Direction = Vector{0, 0, 1};
    // Not black to begin with, so the zeros below must have been written by Trace.
    Colour c{5, 5, 5, 5};
    Trace(&ray, &c);
    EXPECT_EQ(c.Red, 0.0);
    EXPECT_EQ(c.Green, 0.0);
    EXPECT_EQ(c.Blue, 0.0);
    EXPECT_EQ(c.Alpha, 0.0);

    // A fog distance other than zero turns the fog on. A ray that hits nothing then takes the
    // whole fog colour, alpha included.
    Frame.Fog_Distance = 50.0;
    Frame.Fog_Colour = Colour{0.1, 0.2, 0.3, 0.4};
    Trace(&ray, &c);
    EXPECT_EQ(c.Red, 0.1);
    EXPECT_EQ(c.Green, 0.2);
    EXPECT_EQ(c.Blue, 0.3);
    EXPECT_EQ(c.Alpha, 0.4);
    EXPECT_EQ(Stats.Number_Of_Rays, 2);
}

// The object never hits; it only shows whether Trace got as far as asking it. The fog is on so
// that the black of a ray past the last level differs from the fog colour of a ray that was traced
// and missed.
TEST_F(RenderTest, ARayAboveTheLastLevelIsBlackButCounted) {
    Fake_Object a{};
    add(&a);
    Frame.Fog_Distance = 50.0;
    Frame.Fog_Colour = Colour{0.1, 0.2, 0.3, 0.4};
    Ray ray;
    ray.Initial = Vector{0, 0, 0};
    ray.Direction = Vector{0, 0, 1};

    Trace_Level = MAX_TRACE_LEVEL;
    Colour c;
    Trace(&ray, &c);
    EXPECT_EQ(a.rays.size(), 1u);  // level 5 is still traced

    Trace_Level = MAX_TRACE_LEVEL + 1;
    Trace(&ray, &c);
    EXPECT_EQ(a.rays.size(), 1u);
    EXPECT_EQ(c.Red, 0.0);
    EXPECT_EQ(c.Alpha, 0.0);
    // Both rays count, though the object was asked only once: the count does not depend on the
    // level.
    EXPECT_EQ(Stats.Number_Of_Rays, 2);
    Trace_Level = 0;
}

TEST_F(RenderTest, TraceKeepsTheNearestHitAndTheEarlierObjectOnATie) {
    Quality = 0;  // the hit shows its plain colour
    Shape *red = plain_shape(Colour{1, 0, 0, 0});
    Shape *blue = plain_shape(Colour{0, 0, 1, 0});
    struct Case {
        double first, second;
        bool first_wins;
    };
    // At equal depth the object added first wins, so a later hit may replace an earlier one only
    // when it is strictly nearer. The negative depths check that a miss, before or after the hit,
    // does not take part.
    const Case cases[] = {
        {5.0, 3.0, false},
        {3.0, 5.0, true},
        {4.0, 4.0, true},
        {-1.0, 4.0, false},
        {4.0, -1.0, true},
    };
    for (const Case &c : cases) {
        // The list still links the fakes of the previous round, which no longer exist, so it is
        // emptied before new ones are added.
        Frame.Objects = nullptr;
        Fake_Object a{}, b{};
        a.depth = c.first;
        a.hit_shape = red;
        b.depth = c.second;
        b.hit_shape = blue;
        add(&a);
        add(&b);
        Ray ray;
        ray.Initial = Vector{0, 0, 0};
        ray.Direction = Vector{0, 0, 1};
        Colour colour;
        Trace(&ray, &colour);
        EXPECT_EQ(colour.Red, c.first_wins ? 1.0 : 0.0) << c.first << " " << c.second;
        EXPECT_EQ(colour.Blue, c.first_wins ? 0.0 : 1.0) << c.first << " " << c.second;
    }
    // The last round's fakes are gone too; the frame must not keep links to them.
    Frame.Objects = nullptr;
}

// ---------------------------------------------------------------- lines

TEST_F(RenderTest, EachLineIsWrittenOneLineLateAndTheLastAfterTheLoop) {
    struct Case {
        int first, last;
        unsigned options;
        std::vector<int> written;
    };
    // Last_Line itself is not rendered: 10 to 20 writes 10 up to 19. An empty or reversed range
    // writes nothing, with anti-aliasing or without.
    const Case cases[] = {
        {10, 20, OPTION_FILE_OUTPUT, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {0, 4, OPTION_FILE_OUTPUT | OPTION_ANTIALIAS, {0, 1, 2, 3}},  // never line -1
        {0, 1, OPTION_FILE_OUTPUT, {0}},
        {5, 5, OPTION_FILE_OUTPUT, {}},
        {5, 5, OPTION_FILE_OUTPUT | OPTION_ANTIALIAS, {}},
        {7, 3, OPTION_FILE_OUTPUT, {}},
        {0, 4, 0, {}},  // no file output
    };
    for (const Case &c : cases) {
        Options = c.options;
        First_Line = c.first;
        Last_Line = c.last;
        Written.clear();
        // Start_Tracing works on the line buffers, so they are set up afresh for each case.
        initialize_renderer();
        Start_Tracing();
        EXPECT_EQ(Written, c.written) << c.first << ".." << c.last;
    }
}

TEST_F(RenderTest, VerboseProgressLines) {
    Options = OPTION_VERBOSE;
    First_Line = 8;
    Last_Line = 11;
    initialize_renderer();
    testing::internal::CaptureStdout();
    Start_Tracing();
    // The number is padded to three places. Without anti-aliasing the report starts at First_Line
    // itself.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Line   8\nLine   9\nLine  10\n");

    Options = OPTION_VERBOSE | OPTION_ANTIALIAS;
    First_Line = 0;
    Last_Line = 2;
    initialize_renderer();
    testing::internal::CaptureStdout();
    Start_Tracing();
    // Anti-aliasing adds the line above the first, here -1, and it is reported like the others.
    // The empty scene is black all over, so no pixel differs from a neighbour and the counts stay
    // 0.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Line  -1 supersampled 0 times\nLine   0 supersampled 0 times\n"
              "Line   1 supersampled 0 times\n");
}

TEST_F(RenderTest, TheExtraLineIsTracedAndCountedAsPixels) {
    Options = OPTION_ANTIALIAS;
    Frame.Screen_Width = 3;
    First_Line = 0;
    Last_Line = 2;
    initialize_renderer();
    Start_Tracing();
    // Three pixels on each of the two lines and on the extra line above them: 3 * (2 + 1) = 9,
    // with one ray each because nothing is supersampled.
    EXPECT_EQ(Stats.Number_Of_Pixels, 9);
    EXPECT_EQ(Stats.Number_Of_Rays, 9);
    EXPECT_EQ(Stats.Number_Of_Pixels_Supersampled, 0);
}

TEST_F(RenderTest, OutputLineSwapsTheLinesAndTheirFlags) {
    Options = OPTION_ANTIALIAS;
    initialize_renderer();
    // The pointers are kept before the call because Output_Line takes the addresses of the globals
    // and exchanges what they point to; the pixels stay where they are. The flags must change
    // places along with their lines, or they would describe the wrong pixels.
    Colour *previous = Previous_Line, *current = Current_Line;
    unsigned char *previous_flags = Previous_Line_Antialiased_Flags;
    unsigned char *current_flags = Current_Line_Antialiased_Flags;
    Output_Line(0, &Previous_Line, &Current_Line, &Previous_Line_Antialiased_Flags,
                &Current_Line_Antialiased_Flags);
    EXPECT_EQ(Previous_Line, current);
    EXPECT_EQ(Current_Line, previous);
    EXPECT_EQ(Previous_Line_Antialiased_Flags, current_flags);
    EXPECT_EQ(Current_Line_Antialiased_Flags, previous_flags);
}

// ---------------------------------------------------------------- anti-aliasing

namespace {

// With nothing in the scene every sample sees the fog, so a supersampled
// pixel becomes nine times the fog colour weighted by 0.11111111.
Colour nine_samples(Colour fog) {
    // Adds the samples one by one, as the result is compared bit for bit and a single
    // multiplication could round differently. The weights add up to 0.99999999, so the sum is
    // slightly below the fog colour, not equal to it.
    Colour sum{0, 0, 0, 0};
    for (int i = 0; i < 9; i++) {
        sum.Red = sum.Red + fog.Red * 0.11111111;
        sum.Green = sum.Green + fog.Green * 0.11111111;
        sum.Blue = sum.Blue + fog.Blue * 0.11111111;
        sum.Alpha = sum.Alpha + fog.Alpha * 0.11111111;
    }
    return sum;
}

// Four different channels, so a swapped or missing one is noticed.
const Colour FOG{0.5, 0.25, 1.0, 0.75};
const Colour A{0.1, 0.1, 0.1, 0}, B{0.9, 0.1, 0.1, 0};  // distance 0.8

}  // namespace

// Runs Antialias_Pixel alone on hand-filled lines. All pixels start alike, and a test changes the
// few it is about. The scene is empty and foggy, so a pixel that was traced again is recognised by
// the fog colour, and one left alone still has the colour the test gave it.
class AntialiasStepTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        Options = OPTION_ANTIALIAS;
        Frame.Fog_Distance = 100.0;
        Frame.Fog_Colour = FOG;
        Frame.Threshold = 0.5;
        // Comes before the loop below, which writes into the line buffers and flags this call
        // prepares.
        initialize_renderer();
        for (int x = 0; x < 4; x++) {
            Current_Line[x] = A;
            Previous_Line[x] = A;
            // Any value but 0 also marks a pixel as done. A test that expects the left neighbour
            // to be supersampled must therefore set that neighbour's flag to 0 first.
            Current_Line_Antialiased_Flags[x] = 7;  // cleared by the step
            Previous_Line_Antialiased_Flags[x] = 0;
        }
    }
    int step(int x, bool extra_line, Colour *shown) {
        *shown = Current_Line[x];
        return Antialias_Pixel(Current_Line, Previous_Line, Current_Line_Antialiased_Flags,
                               Previous_Line_Antialiased_Flags, x, 1, extra_line, shown);
    }
    void expect_supersampled(const Colour &c) {
        Colour s = nine_samples(FOG);
        EXPECT_EQ(c.Red, s.Red);
        EXPECT_EQ(c.Green, s.Green);
        EXPECT_EQ(c.Blue, s.Blue);
        EXPECT_EQ(c.Alpha, s.Alpha);
    }
};

TEST_F(AntialiasStepTest, ALikeNeighbourhoodSupersamplesNothing) {
    Colour shown;
    EXPECT_EQ(step(2, false, &shown), 0);
    EXPECT_EQ(Current_Line_Antialiased_Flags[2], 0);
    EXPECT_EQ(shown.Red, A.Red);
    EXPECT_EQ(Stats.Number_Of_Pixels_Supersampled, 0);
}

TEST_F(AntialiasStepTest, ALeftNeighbourThatDiffersIsSupersampledWithThePixel) {
    Current_Line[2] = B;
    // Without this the neighbour would count as done, and only the pixel itself would be traced
    // again.
    Current_Line_Antialiased_Flags[1] = 0;
    Previous_Line[2] = B;  // nothing above
    Colour shown;
    EXPECT_EQ(step(2, false, &shown), 2);
    EXPECT_EQ(Current_Line_Antialiased_Flags[1], 1);
    EXPECT_EQ(Current_Line_Antialiased_Flags[2], 1);
    expect_supersampled(Current_Line[1]);
    expect_supersampled(Current_Line[2]);
    expect_supersampled(shown);
    // The pixel above has the same colour, so it is neither traced nor marked.
    EXPECT_EQ(Previous_Line_Antialiased_Flags[2], 0);
    EXPECT_EQ(Stats.Number_Of_Pixels_Supersampled, 2);
}

TEST_F(AntialiasStepTest, APixelIsNeverSupersampledTwice) {
    Current_Line[2] = B;
    Previous_Line[2] = B;
    Current_Line_Antialiased_Flags[1] = 1;  // done already
    Colour shown;
    // The difference from the left neighbour still triggers the pixel itself, so the result is 1,
    // not 2; the neighbour keeps its colour A.
    EXPECT_EQ(step(2, false, &shown), 1);
    EXPECT_EQ(Current_Line[1].Red, A.Red);
    expect_supersampled(Current_Line[2]);
}

TEST_F(AntialiasStepTest, APixelAboveThatDiffersIsSupersampledWithThePixel) {
    // Column 0 has no left neighbour, so only the comparison with the line above can trigger here.
    Previous_Line[0] = B;
    Current_Line_Antialiased_Flags[0] = 0;
    Colour shown;
    EXPECT_EQ(step(0, false, &shown), 2);
    EXPECT_EQ(Previous_Line_Antialiased_Flags[0], 1);
    EXPECT_EQ(Current_Line_Antialiased_Flags[0], 1);
    expect_supersampled(Previous_Line[0]);
    expect_supersampled(Current_Line[0]);

    // Once done, the pixel above is only compared.
    Previous_Line[1] = B;
    Previous_Line_Antialiased_Flags[1] = 1;
    // The first step left the fog colour in this pixel. Back at A, it matches pixel 1, and the
    // pixel above is the only one that differs.
    Current_Line[0] = A;
    Current_Line_Antialiased_Flags[0] = 0;
    EXPECT_EQ(step(1, false, &shown), 1);
    EXPECT_EQ(Previous_Line[1].Red, B.Red);
}

TEST_F(AntialiasStepTest, TheExtraLineIsNotComparedWithTheLineAbove) {
    Previous_Line[3] = B;
    Colour shown;
    // B above would trigger an ordinary line, as the distance 0.8 exceeds the threshold 0.5. With
    // the extra line flag set it is not looked at.
    EXPECT_EQ(step(3, true, &shown), 0);
    EXPECT_EQ(Previous_Line_Antialiased_Flags[3], 0);
}

TEST_F(AntialiasStepTest, ADistanceExactlyAtTheThresholdTriggers) {
    const Colour C{0.1, 0.6, 0.1, 0};  // 0.6 - 0.1 = 0.5 exactly
    // The test means something only if the distance has no rounding error, so this is established
    // first.
    ASSERT_EQ(Colour_Distance(&A, &C), 0.5);
    Current_Line[1] = C;
    Previous_Line[1] = C;
    Current_Line_Antialiased_Flags[0] = 0;
    Colour shown;
    EXPECT_EQ(step(1, false, &shown), 2);

    // Just above the distance: the same pair of colours must no longer trigger.
    Frame.Threshold = 0.5000001;
    Current_Line[2] = C;
    Previous_Line[2] = C;
    // The step before replaced this pixel with the fog colour, so the left neighbour is put back
    // to A, at distance 0.5 from C.
    Current_Line[1] = A;
    Current_Line_Antialiased_Flags[1] = 0;
    EXPECT_EQ(step(2, false, &shown), 0);
}

TEST_F(RenderTest, SupersampleTracesNineRaysOnAJitteredGrid) {
    // Never hit, since its depth stays negative; it is there to record the sample rays.
    Fake_Object a{};
    add(&a);
    Frame.Screen_Width = 20;
    Frame.Screen_Height = 10;
    initialize_renderer();

    // The jitter of each pixel, from tests/data/noise_reference.py, which
    // builds the tables on its own: c / 32768.0 x 0.33333333 - 0.16666666
    // for c the CRC entry the pixel's hashes pick (31040, 25921, 32640 and
    // 16193: the line above and a column past 4095 included).
    const struct {
        int x, y;
        double jitter;
    } pixels[] = {{3, 7, 0x1.315555cde7d4fp-3},
                  {0, 0, 0x1.8d600114edcdep-4},
                  {19, -1, 0x1.52aaab1da5825p-3},
                  {4095 + 5, 2, -0x1.fd54ff19a6180p-10}};
    for (const auto &p : pixels) {
        const int x = p.x, y = p.y;
        // One jitter serves both axes. For (3, 7), 31040 / 32768 = 0.947266, times 0.33333333 is
        // 0.315755, less 0.16666666 is 0.149089.
        const double jitter = p.jitter;
        a.rays.clear();
        Colour result;
        Supersample(&result, x, y, 20, 10);
        ASSERT_EQ(a.rays.size(), 9u);

        // Seven digits, unlike the eight in the jitter's factor. The directions are compared
        // exactly, so the two constants must not be merged.
        const double K = 0.3333333;
        const double offsets[9][2] = {{0, 0},  {-K, -K}, {-K, 0}, {-K, K}, {0, -K},
                                      {0, K},  {K, -K},  {K, 0},  {K, K}};
        // The index pins the order of the samples as well: the centre first, then the left, middle
        // and right columns, each by rising y. The jitter is added before the offset, because
        // another grouping could round to other bits.
        for (int s = 0; s < 9; s++) {
            double sx = x + jitter, sy = y + jitter;
            if (offsets[s][0] != 0) sx = sx + offsets[s][0];
            if (offsets[s][1] != 0) sy = sy + offsets[s][1];
            Ray expected;
            Create_Ray(&expected, 20, 10, sx, sy);
            EXPECT_EQ(a.rays[s].Direction.x, expected.Direction.x) << x << "," << y << " " << s;
            EXPECT_EQ(a.rays[s].Direction.y, expected.Direction.y) << x << "," << y << " " << s;
            EXPECT_EQ(a.rays[s].Direction.z, expected.Direction.z) << x << "," << y << " " << s;
        }
    }
    // The count goes up by one for each supersampled pixel, not for each of its nine rays.
    EXPECT_EQ(Stats.Number_Of_Pixels_Supersampled, 4);
}

TEST_F(RenderTest, SupersamplingAPixelAgainGivesTheSameColour) {
    Quality = 0;
    Frame.Screen_Width = 8;
    Frame.Screen_Height = 8;
    initialize_renderer();
    // An edge through the centre of pixel (2, 3): the samples of its left
    // column miss, those of its right column hit.
    Ray centre;
    Create_Ray(&centre, 8, 8, 2.0, 3.0);
    Fake_Object a{};
    a.depth = 2.0;
    // Rays that lean at least as far right as the one through the pixel's centre hit; those
    // further left miss and see black.
    a.edge = centre.Direction.x;
    a.hit_shape = plain_shape(Colour{0.8, 0.4, 0.2, 0});
    add(&a);

    Colour first, other, again;
    Supersample(&first, 2, 3, 8, 8);
    // Another pixel in between, so that the repeat would differ if the jitter depended on earlier
    // calls and not on the pixel alone.
    Supersample(&other, 5, 1, 8, 8);
    Supersample(&again, 2, 3, 8, 8);
    EXPECT_EQ(first.Red, again.Red);
    EXPECT_EQ(first.Green, again.Green);
    EXPECT_EQ(first.Blue, again.Blue);
    EXPECT_EQ(first.Alpha, again.Alpha);
    // Each hit adds about 0.8 * 0.1111 = 0.089 of red. The right column alone gives three hits,
    // 0.267, and a middle column that hits as well makes six, 0.533, so both limits hold whichever
    // way the jitter moves the middle column.
    EXPECT_GT(first.Red, 0.25);
    EXPECT_LT(first.Red, 0.6);
}
