// Triangles: preparation, containment, vertex reordering, inversion,
// transformations and the interpolated normals of smooth triangles.
#include "core/statistics.h"
#include "geometry/primary_ray_caches.h"
#include "geometry/triangles.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry_util.h"

using namespace geometry_test;

namespace {

// Checks flat and smooth triangles from preparation to hit. Compute_Triangle derives the normal,
// plane offset, dominant axis and vertex order from the corners, so it must run once these are set
// and before a ray is traced. Most hit tests then send a ray down the z axis through All_Hits;
// others call Intersect_Triangle directly. Smooth triangles add a normal per vertex, which has to
// stay with its vertex through reordering and rotation. As with spheres, VP_Ray selects the
// primary-ray cache.
class Triangles : public Geometry {};

Triangle *Flat(Vector p1, Vector p2, Vector p3) {
    Triangle *t = Get_Triangle_Shape();
    t->P1 = p1;
    t->P2 = p2;
    t->P3 = p3;
    // EXPECT rather than ASSERT, because a fatal GoogleTest assertion can only be used in a
    // function returning void.
    EXPECT_EQ(Compute_Triangle(t), 1);
    return t;
}

// Reads the axis number, 0 for x, 1 for y and 2 for z, out of its bit field in the flags.
int Dominant(const Triangle *t) {
    return (t->Triangle_Flags & TRIANGLE_DOMINANT_AXIS_MASK) >> TRIANGLE_DOMINANT_AXIS_SHIFT;
}

// Whether a ray down the z axis through (x, y) hits, and at what depth.
bool Hit_Down_Z(Triangle *t, double x, double y, double *depth = nullptr) {
    // The ray starts at z = 5, so the depth is 5 minus the height of the surface. On a miss *depth
    // keeps its old value.
    Ray ray = Test_Ray({x, y, 5}, {0, 0, -1});
    std::vector<Intersection> hits = All_Hits(t, &ray);
    if (depth != nullptr && !hits.empty()) *depth = hits[0].Depth;
    return !hits.empty();
}

TEST_F(Triangles, Preparation) {
    Triangle *t = Flat({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // The normal points against (P2 - P1) x (P3 - P1), which would be (0, 0, 1) here.
    Expect_Vector_Eq(t->Unit_Normal, {0, 0, -1});
    EXPECT_EQ(t->Offset, 0);
    EXPECT_EQ(Dominant(t), 2);
    Expect_Vector_Eq(t->P1, {0, 0, 0});  // already in order
    Expect_Vector_Eq(t->P2, {1, 0, 0});
}

TEST_F(Triangles, DominantAxisTies) {
    struct Case {
        Vector normal;
        int axis;
    };
    // Components compare by size without sign, so (-3, 2, 1) gives x. On a tie the later axis
    // wins: (1, 1, 0) gives y and (1, 1, 1) gives z.
    const Case cases[] = {
        {{1, 0, 0}, 0},  {{0, -1, 0}, 1}, {{0, 0, 1}, 2},  {{1, 1, 0}, 1},
        {{1, 0, 1}, 2},  {{0, 1, 1}, 2},  {{1, 1, 1}, 2},  {{-3, 2, 1}, 0},
    };
    for (const Case &c : cases) {
        Triangle *t = Get_Triangle_Shape();
        // The normal is set directly, without Compute_Triangle, and need not have unit length, as
        // only the relative sizes of its components matter.
        t->Unit_Normal = c.normal;
        Find_Triangle_Dominant_Axis(t);
        EXPECT_EQ(Dominant(t), c.axis) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
    }
}

TEST_F(Triangles, Containment) {
    Triangle *t = Flat({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    double depth = 0;
    EXPECT_TRUE(Hit_Down_Z(t, 0.25, 0.25, &depth));
    EXPECT_EQ(depth, 5);
    EXPECT_FALSE(Hit_Down_Z(t, 0.75, 0.75));  // beyond the hypotenuse
    EXPECT_TRUE(Hit_Down_Z(t, 0.5, 0.5));     // on it: the tests use >=
    EXPECT_TRUE(Hit_Down_Z(t, 0.5, 0.0));     // on another edge
    EXPECT_FALSE(Hit_Down_Z(t, -0.1, 0.5));
    EXPECT_FALSE(Hit_Down_Z(t, 0.5, -0.1));
    // One test is counted for each of the six rays above, and a success for each of the three that
    // hit.
    EXPECT_EQ(Stats.Ray_Triangle_Tests, 6);
    EXPECT_EQ(Stats.Ray_Triangle_Tests_Succeeded, 3);
}

TEST_F(Triangles, VerticesAreReordered) {
    Triangle *t = Flat({1, 0, 0}, {0, 0, 0}, {0, 1, 0});
    // Preparation swapped the first two vertices. The containment test relies on that order, so
    // code that remembers a corner by its number must not expect it to stay put.
    Expect_Vector_Eq(t->P1, {0, 0, 0});
    Expect_Vector_Eq(t->P2, {1, 0, 0});
    EXPECT_TRUE(Hit_Down_Z(t, 1.0 / 3, 1.0 / 3));
    EXPECT_FALSE(Hit_Down_Z(t, 0.75, 0.75));
}

TEST_F(Triangles, EveryWindingAndAxisHitsItsCentroid) {
    // The six vertex orders of triangles facing each axis.
    const Vector base[3] = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}};
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    // The base triangle faces z; a quarter turn about x makes it face y, and one about y makes it
    // face x. With six orders each that is 18 triangles.
    const Vector rotations[3] = {{0, 0, 0}, {90, 0, 0}, {0, 90, 0}};
    for (const Vector &angles : rotations) {
        for (const auto &order : orders) {
            Triangle *t = Get_Triangle_Shape();
            t->P1 = base[order[0]];
            t->P2 = base[order[1]];
            t->P3 = base[order[2]];
            ASSERT_EQ(Compute_Triangle(t), 1);
            Rotate_Triangle(t, &angles);
            // Taken from the triangle's own vertices after the rotation, since their order may
            // differ from the one assigned.
            Vector centroid = Divide_Vector(Add_Vector(Add_Vector(t->P1, t->P2), t->P3), 3.0);
            // 2 * P1 - centroid is the centroid mirrored through P1, which is outside whichever
            // corner P1 is. With P1 at the origin and the centroid at (2/3, 1, 0) it is (-2/3, -1,
            // 0).
            Vector outside = Add_Vector(Scale_Vector(t->P1, 2.0), Scale_Vector(centroid, -1.0));
            // Both signs of the normal are tried, so the triangle must be hit from either side,
            // starting 4 units away.
            for (const Vector &n : {t->Unit_Normal, Scale_Vector(t->Unit_Normal, -1.0)}) {
                Ray in = Test_Ray(Add_Vector(centroid, Scale_Vector(n, 4)), Scale_Vector(n, -1));
                Ray out = Test_Ray(Add_Vector(outside, Scale_Vector(n, 4)), Scale_Vector(n, -1));
                double depth;
                EXPECT_EQ(Intersect_Triangle(&in, t, &depth), 1);
                EXPECT_NEAR(depth, 4, 1e-12);
                EXPECT_EQ(Intersect_Triangle(&out, t, &depth), 0);
            }
        }
    }
}

TEST_F(Triangles, Degenerate) {
    Triangle *t = Get_Triangle_Shape();
    t->P1 = {0, 0, 0};
    t->P2 = {1, 1, 1};
    // The three points lie on one line, so they span no plane and preparation reports failure with
    // 0.
    t->P3 = {2, 2, 2};
    EXPECT_EQ(Compute_Triangle(t), 0);
}

TEST_F(Triangles, Inverted) {
    Triangle *t = Flat({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    Invert_Triangle(t);
    // An inverted triangle is its plane with the triangle cut out: (5, 5) now hits and the
    // centroid does not.
    EXPECT_TRUE(Hit_Down_Z(t, 5, 5));
    EXPECT_FALSE(Hit_Down_Z(t, 1.0 / 3, 1.0 / 3));
    Invert_Triangle(t);
    EXPECT_FALSE(Hit_Down_Z(t, 5, 5));
    const Vector p = {0.25, 0.25, 0};
    // A flat shape encloses nothing, so even a point on it is not inside.
    EXPECT_EQ(Inside_Triangle(&p, t), 0);
}

TEST_F(Triangles, ParallelRayMisses) {
    Triangle *t = Flat({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // The direction has unit length but sinks only 0.0005 per unit, so it would need a depth of
    // 10000 to come down to the plane.
    Ray ray = Test_Ray({0.25, 0.25, 5}, {0.9999998749999922, 0, -0.0005});
    double depth;
    EXPECT_EQ(Intersect_Triangle(&ray, t, &depth), 0);
}

TEST_F(Triangles, MirroredTriangleStaysVisible) {
    Triangle *t = Flat({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // Negating x reverses the winding that preparation had settled, so the scaled triangle has to
    // be put in order again for its containment test to hold.
    const Vector mirror = {-1, 1, 1};
    Scale_Triangle(t, &mirror);
    EXPECT_TRUE(Hit_Down_Z(t, -1.0 / 3, 1.0 / 3));
    EXPECT_FALSE(Hit_Down_Z(t, 1.0 / 3, 1.0 / 3));
}

TEST_F(Triangles, Translation) {
    Triangle *t = Flat({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    const Vector move = {10, 0, -2};
    Translate_Triangle(t, &move);
    double depth = 0;
    EXPECT_TRUE(Hit_Down_Z(t, 10.25, 0.25, &depth));
    // The plane moved to z = -2, so the depth from z = 5 is 7.
    EXPECT_EQ(depth, 7);
    EXPECT_FALSE(Hit_Down_Z(t, 0.25, 0.25));
}

TEST_F(Triangles, CacheFilledBeforehandEqualsLazyFill) {
    const Vector eye = {0.2, 0.3, 6};
    // P1 is raised to tilt the plane, so its normal has parts along all three axes and the origin
    // term depends on the whole eye position.
    Triangle *lazy = Flat({0, 0, 0.5}, {1, 0, 0}, {0, 1, 0});
    Triangle *filled = Flat({0, 0, 0.5}, {1, 0, 0}, {0, 1, 0});
    Object *object = Test_Object(filled);
    Fill_Primary_Ray_Caches(object, &eye);
    Ray ray = Test_Ray(eye, Normalise_Vector({0, 0.01, -1}));
    VP_Ray = &ray;
    double d_lazy, d_filled;
    // This first primary ray fills the lazy triangle's cache, so it has to precede the comparison
    // of the origin terms.
    ASSERT_EQ(Intersect_Triangle(&ray, lazy, &d_lazy), 1);
    EXPECT_TRUE(filled->Triangle_Flags & TRIANGLE_VP_CACHE_FILLED);
    EXPECT_EQ(filled->VP_Origin_Term, lazy->VP_Origin_Term);
    ASSERT_EQ(Intersect_Triangle(&ray, filled, &d_filled), 1);
    EXPECT_EQ(d_lazy, d_filled);
}

// ---------------------------------------------------------------- smooth triangles

Smooth_Triangle *Smooth(Vector n1, Vector n2, Vector n3) {
    // The normals are set before Compute_Triangle, which may swap them together with their
    // vertices.
    Smooth_Triangle *t = Get_Smooth_Triangle_Shape();
    t->P1 = {0, 0, 0};
    t->P2 = {1, 0, 0};
    t->P3 = {0, 1, 0};
    t->N1 = n1;
    t->N2 = n2;
    t->N3 = n3;
    EXPECT_EQ(Compute_Triangle(t), 1);
    return t;
}

TEST_F(Triangles, SmoothNormals) {
    Smooth_Triangle *t = Smooth({0, 0, 2}, {1, 0, 1}, {0, 1, 1});
    // The edge P2-P3 is 1 away from P1 along (1, 1, 0).
    Expect_Vector_Near(t->Edge_Gradient, {1, 1, 0});
    EXPECT_EQ(t->Edge_Span, 1);

    Vector n;
    const Vector p1 = {0, 0, 0}, p2 = {1, 0, 0}, mid23 = {0.5, 0.5, 0}, mid12 = {0.5, 0, 0};
    Smooth_Triangle_Normal(&n, t, &p1);
    // Only at P1 does the stored normal come back at its own length; the other points checked here
    // give unit vectors.
    Expect_Vector_Eq(n, {0, 0, 2});  // as stored, not normalised

    const double h = 1 / std::sqrt(2.0);
    Smooth_Triangle_Normal(&n, t, &p2);
    Expect_Vector_Near(n, {h, 0, h});

    Smooth_Triangle_Normal(&n, t, &mid23);
    const double k = 1 / std::sqrt(1.5);
    // Halfway along P2-P3 the mean of (1, 0, 1) and (0, 1, 1) is (0.5, 0.5, 1), whose squared
    // length is 1.5.
    Expect_Vector_Near(n, {0.5 * k, 0.5 * k, k});

    // Halfway from P1 to P2: the mean of (0, 0, 2) and (1, 0, 1).
    Smooth_Triangle_Normal(&n, t, &mid12);
    Vector mean = {0.5, 0, 1.5};
    Expect_Vector_Near(n, Divide_Vector(mean, Vector_Length(mean)));
}

TEST_F(Triangles, SmoothNormalsSwapWithTheirVertices) {
    Smooth_Triangle *t = Get_Smooth_Triangle_Shape();
    t->P1 = {1, 0, 0};
    t->P2 = {0, 0, 0};
    t->P3 = {0, 1, 0};
    t->N1 = {1, 0, 1};
    t->N2 = {0, 0, 2};
    t->N3 = {0, 1, 1};
    ASSERT_EQ(Compute_Triangle(t), 1);
    Expect_Vector_Eq(t->P1, {0, 0, 0});
    // Had only the vertices been swapped, the corner at the origin would be shaded with the normal
    // (1, 0, 1) of its neighbour.
    Expect_Vector_Eq(t->N1, {0, 0, 2});
    Expect_Vector_Eq(t->N2, {1, 0, 1});
}

TEST_F(Triangles, CancellingNormalsGiveTheFlatNormal) {
    Smooth_Triangle *t = Smooth({0, 0, 1}, {0, 0, 1}, {0, 0, -1});
    Vector n;
    const Vector mid23 = {0.5, 0.5, 0};
    // Halfway between P2 and P3 the normals (0, 0, 1) and (0, 0, -1) add up to zero. Scaling that
    // to unit length would divide by zero, so the flat normal is returned instead.
    Smooth_Triangle_Normal(&n, t, &mid23);
    EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
    Expect_Vector_Eq(n, t->Unit_Normal);
}

TEST_F(Triangles, SmoothRotationTurnsTheVertexNormals) {
    Smooth_Triangle *t = Smooth({0, 0, 1}, {1, 0, 0}, {0, 1, 0});
    const Vector quarter_z = {0, 0, 90};
    Rotate_Smooth_Triangle(t, &quarter_z);
    // P2 (1, 0, 0) went to (0, 1, 0) with its normal; the order may change.
    Vector n;
    const Vector p = {0, 1, 0};
    // Asking by position rather than reading N2 keeps the check valid whichever slot the vertex
    // ends up in.
    Smooth_Triangle_Normal(&n, t, &p);
    Expect_Vector_Near(n, {0, 1, 0});
}

TEST_F(Triangles, CopyIsIndependent) {
    Smooth_Triangle *t = Smooth({0, 0, 1}, {0, 0, 1}, {0, 0, 1});
    // A neighbour is linked first, so that the null link in the copy shows it was cut out of the
    // list.
    t->Next_Object = Get_Triangle_Shape();
    Smooth_Triangle *c = static_cast<Smooth_Triangle *>(Copy_Smooth_Triangle(t));
    ASSERT_NE(c, t);
    EXPECT_EQ(c->Methods, &Smooth_Triangle_Methods);
    EXPECT_EQ(c->Next_Object, nullptr);
    Expect_Vector_Eq(c->N3, t->N3);
    Expect_Vector_Eq(c->Edge_Gradient, t->Edge_Gradient);
    const Vector move = {1, 0, 0};
    Translate_Smooth_Triangle(c, &move);
    Expect_Vector_Eq(t->P1, {0, 0, 0});
    Expect_Vector_Eq(c->P1, {1, 0, 0});

    Triangle *f = Flat({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    Triangle *fc = static_cast<Triangle *>(Copy_Triangle(f));
    EXPECT_EQ(fc->Methods, &Triangle_Methods);
    // The inversion state is a bit in the flags, so the copy needs its own flags for the original
    // to stay as it was.
    Invert_Triangle(fc);
    EXPECT_FALSE(f->Triangle_Flags & TRIANGLE_INVERTED);
}

}  // namespace
