// Flat and smooth triangles: a plane test, then containment in the two
// coordinates left after dropping the dominant axis of the normal. The
// vertex order is settled once so that three sign tests decide.
#include "geometry/triangles.h"

#include "core/degenerate_triangle.h"
#include "core/matrices.h"
#include "core/statistics.h"
#include "geometry/hits.h"
#include "scene/texture_transformations.h"

using namespace triangles;

// The threshold of the normal interpolation.
static constexpr double EPSILON = 1.0e-9;

Methods Triangle_Methods = {Object_Intersect, All_Triangle_Intersections, Inside_Triangle,
                            Triangle_Normal,  Copy_Triangle,              Translate_Triangle,
                            Rotate_Triangle,  Scale_Triangle,             Invert_Triangle};

// Shares the ray and inside tests with flat triangles; only the normal and the copy do different
// work.
Methods Smooth_Triangle_Methods = {
    Object_Intersect,       All_Triangle_Intersections, Inside_Triangle,
    Smooth_Triangle_Normal, Copy_Smooth_Triangle,       Translate_Smooth_Triangle,
    Rotate_Smooth_Triangle, Scale_Smooth_Triangle,      Invert_Smooth_Triangle};

// Ties go to the later axis: (1,1,0) gives Y, and (1,0,1) or a zero vector gives Z.
static int Largest_Axis(const Vector &v) {
    double ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    if (ax > ay) return ax > az ? X_AXIS : Z_AXIS;
    return ay > az ? Y_AXIS : Z_AXIS;
}

static inline int Edge_Axis(const Triangle *t) {
    return (t->Triangle_Flags & TRIANGLE_EDGE_AXIS_MASK) >> TRIANGLE_EDGE_AXIS_SHIFT;
}

static inline double Component(const Vector &v, int axis) {
    return axis == X_AXIS ? v.x : (axis == Y_AXIS ? v.y : v.z);
}

// Dropping the axis where the normal is largest keeps the projected triangle from collapsing to a
// line. Only the bits of this axis are replaced; the other flags stay.
void Find_Triangle_Dominant_Axis(Triangle *triangle) {
    int axis = Largest_Axis(triangle->Unit_Normal);
    triangle->Triangle_Flags = static_cast<uint8_t>(
        (triangle->Triangle_Flags & ~TRIANGLE_DOMINANT_AXIS_MASK) |
        (axis << TRIANGLE_DOMINANT_AXIS_SHIFT));
}

// Prepares the interpolation of Smooth_Triangle_Normal; P1 and P2 must already be in their final
// order. Edge_Gradient is such that its dot product with (point - P1) is 0 at P1 and 1 on the line
// of P2 and P3. With P1 (0,2,0), P2 (-1,0,0) and P3 (1,0,0) it is (0,-0.5,0), so the point (0,1,0)
// gives 0.5.
void Compute_Smooth_Triangle(Smooth_Triangle *triangle) {
    Vector edge = Subtract_Vector(triangle->P3, triangle->P2);
    int axis = Largest_Axis(edge);
    triangle->Triangle_Flags = static_cast<uint8_t>(
        (triangle->Triangle_Flags & ~TRIANGLE_EDGE_AXIS_MASK) | (axis << TRIANGLE_EDGE_AXIS_SHIFT));
    // Signed, and taken on the edge's longest axis so that the later division by it is as well
    // conditioned as possible.
    triangle->Edge_Span = Component(edge, axis);

    Vector u = Subtract_Vector(triangle->P2, triangle->P3);
    u = Divide_Vector(u, Vector_Length(u));
    Vector w = Subtract_Vector(triangle->P1, triangle->P3);

    // The perpendicular from P1 to the line of P2 and P3.
    Vector q = Subtract_Vector(Scale_Vector(u, Dot_Product(w, u)), w);
    q = Divide_Vector(q, Vector_Length(q));

    triangle->Edge_Gradient = Scale_Vector(q, -1.0 / Dot_Product(q, w));
}

int Compute_Triangle(Triangle *triangle) {
    Vector n = Triangle_Plane_Normal(triangle->P1, triangle->P2, triangle->P3);
    triangle->Unit_Normal = n;
    double length = Vector_Length(n);
    if (Degenerate_Normal_Length(length)) return 0;

    triangle->Unit_Normal = Scale_Vector(n, 1.0 / length);
    triangle->Offset = -Dot_Product(triangle->Unit_Normal, triangle->P1);

    Find_Triangle_Dominant_Axis(triangle);

    double u1, v1, u2, v2, u3, v3;
    int axis = Dominant_Axis(triangle);
    Project(triangle->P1, axis, &u1, &v1);
    Project(triangle->P2, axis, &u2, &v2);
    Project(triangle->P3, axis, &u3, &v3);
    double a = (v2 - v3) * (u2 - u1);
    double b = (u2 - u3) * (v2 - v1);

    bool smooth = triangle->Type == SMOOTH_TRIANGLE_TYPE;
    if (b < a) {
        Vector temp = triangle->P1;
        triangle->P1 = triangle->P2;
        triangle->P2 = temp;
        if (smooth) {
            Smooth_Triangle *s = static_cast<Smooth_Triangle *>(triangle);
            temp = s->N1;
            s->N1 = s->N2;
            s->N2 = temp;
        }
    }

    if (smooth) Compute_Smooth_Triangle(static_cast<Smooth_Triangle *>(triangle));
    return 1;
}

// Two triangles that share an edge go along it in opposite directions, and
// each finds the ray's point in its own plane: within rounding of the edge
// the written test can put the point outside both, and the mesh shows a
// hole there. Such a point is settled instead by the side of the edge's
// line that the ray passes, reckoned from the edge alone, its ends taken in
// one order (the lesser in x, then y, then z, first), so that both
// triangles get the same number and one of them, or both, takes the ray.
// Points the written test puts inside stay inside, so a lone triangle keeps
// every hit it had.
namespace {

bool Lesser(const Vector &a, const Vector &b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
}

}  // namespace

namespace {

// The ray's side of the line of the edge from a to b, as the edge test of
// a point in the triangle's plane would put it: D . ((A - I) x (B - A)),
// with A the lesser end, whichever way round the triangle goes along it. Its
// sign relates to the written test's through the normal's kept component
// and the side the ray comes from (the y axis keeps x, z, which turns the
// sense of the cross product).
bool Ray_Inside_Edge(const Ray *ray, const Triangle *triangle, int axis, const Vector &a,
                     const Vector &b) {
    bool forward = Lesser(a, b);
    const Vector &first = forward ? a : b, &second = forward ? b : a;
    double side = Dot_Product(ray->Direction, Cross_Product(Subtract_Vector(first, ray->Initial),
                                                            Subtract_Vector(second, first)));
    if (side == 0.0) return true;
    bool sense = (side > 0.0) == forward;
    if (axis == Y_AXIS) sense = !sense;
    if (Component(triangle->Unit_Normal, axis) < 0.0) sense = !sense;
    if (Dot_Product(triangle->Unit_Normal, ray->Direction) < 0.0) sense = !sense;
    return sense;
}

}  // namespace

bool triangles::Inside_Near_Edges(const Ray *ray, const Triangle *triangle, double depth) {
    int axis = Dominant_Axis(triangle);
    // The point as the written test has it.
    double s, t;
    Project(Add_Vector(ray->Initial, Scale_Vector(ray->Direction, depth)), axis, &s, &t);
    const Vector *ends[4] = {&triangle->P1, &triangle->P2, &triangle->P3, &triangle->P1};
    double slack = Point_Slack(s, t, depth);
    for (int k = 0; k < 3; k++) {
        double ua, va, ub, vb;
        Project(*ends[k], axis, &ua, &va);
        Project(*ends[k + 1], axis, &ub, &vb);
        double left = (vb - va) * (ub - s), right = (ub - ua) * (vb - t);
        if (left >= right) continue;
        if (Clearly_Outside(left, right, ua, va, ub, vb, slack) ||
            !Ray_Inside_Edge(ray, triangle, axis, *ends[k], *ends[k + 1]))
            return false;
    }
    return true;
}

// Valid only for this eye and while the plane stays where it is.
void Fill_Triangle_VP_Cache(Triangle *triangle, const Vector *eye) {
    triangle->VP_Origin_Term = Origin_Term(triangle->Unit_Normal, triangle->Offset, *eye);
    triangle->Triangle_Flags |= TRIANGLE_VP_CACHE_FILLED;
}

Triangle_Terms Terms_Of(const Triangle *triangle) {
    Triangle_Terms terms{triangle->Unit_Normal, triangle->Offset, 0, 0, 0, 0, 0, 0};
    int axis = Dominant_Axis(triangle);
    Project(triangle->P1, axis, &terms.U1, &terms.V1);
    Project(triangle->P2, axis, &terms.U2, &terms.V2);
    Project(triangle->P3, axis, &terms.U3, &terms.V3);
    return terms;
}

// The test's first half, counted: the depth at which the ray meets the
// plane, from the primary-ray cache where it may.
[[gnu::always_inline]] static inline int Triangle_Depth(Ray *ray, Triangle *triangle,
                                                        double *depth) {
    Stats.Ray_Triangle_Tests++;
    if (ray == VP_Ray) {
        if (!(triangle->Triangle_Flags & TRIANGLE_VP_CACHE_FILLED))
            Fill_Triangle_VP_Cache(triangle, &ray->Initial);
        return Triangle_Plane_Depth(ray, triangle, triangle->VP_Origin_Term, depth);
    }
    return Triangle_Plane_Depth(
        ray, triangle, Origin_Term(triangle->Unit_Normal, triangle->Offset, ray->Initial), depth);
}

int Intersect_Triangle(Ray *ray, Triangle *triangle, double *depth) {
    int hit = Triangle_Depth(ray, triangle, depth) && Triangle_Hit_At(ray, triangle, *depth);
    if (hit) Stats.Ray_Triangle_Tests_Succeeded++;
    return hit;
}

// Every triangle of a union goes through All_Triangle_Intersections, most
// of them to miss: what a hit or a point near an edge needs is in calls it
// ends with, so that a miss returns without setting up a frame.
[[gnu::noinline]] static int Queue_Triangle_Hit(Triangle *triangle, Ray *ray, Prioq *queue,
                                                double depth) {
    Stats.Ray_Triangle_Tests_Succeeded++;
    Add_Shape_Hit(queue, ray, triangle, depth);
    return 1;
}

[[gnu::cold, gnu::noinline]] static int Queue_Near_Edge_Hit(Triangle *triangle, Ray *ray,
                                                            Prioq *queue, double depth) {
    bool inside = Inside_Near_Edges(ray, triangle, depth);
    if (triangle->Triangle_Flags & TRIANGLE_INVERTED) inside = !inside;
    return inside ? Queue_Triangle_Hit(triangle, ray, queue, depth) : 0;
}

int All_Triangle_Intersections(Scene_Item *item, Ray *ray, Prioq *queue) {
    Triangle *triangle = static_cast<Triangle *>(item);
    double depth;
    if (!Triangle_Depth(ray, triangle, &depth)) return 0;
    Edge_Verdict verdict = Triangle_Verdict(ray, triangle, depth);
    if (verdict == NEAR_EDGE) return Queue_Near_Edge_Hit(triangle, ray, queue, depth);
    bool inside = verdict == INSIDE;
    // An inverted triangle is its plane with the triangle cut out.
    if (triangle->Triangle_Flags & TRIANGLE_INVERTED) inside = !inside;
    return inside ? Queue_Triangle_Hit(triangle, ray, queue, depth) : 0;
}

// A flat shape encloses no volume, so no point is inside it.
int Inside_Triangle(const Vector *, Scene_Item *) { return 0; }

void Triangle_Normal(Vector *result, Scene_Item *item, const Vector *) {
    *result = static_cast<Triangle *>(item)->Unit_Normal;
}

// Blends the vertex normals in two steps: a is how far the point lies from P1 towards the edge
// P2-P3, b how far along that edge. With a and b both 0.5 the sum is N1/2 + N2/4 + N3/4 before it
// is brought to unit length.
void Smooth_Triangle_Normal(Vector *result, Scene_Item *item, const Vector *point) {
    Smooth_Triangle *t = static_cast<Smooth_Triangle *>(item);

    Vector from_p1 = Subtract_Vector(*point, t->P1);
    double a = Dot_Product(t->Edge_Gradient, from_p1);
    // Avoids dividing by a value near zero at P1. Hits on an inverted triangle can also lie beyond
    // P1, where a is negative.
    if (a < EPSILON) {
        *result = t->N1;
        return;
    }

    // Project the point from P1 onto the edge P2-P3 and find how far along
    // that edge it lies.
    Vector on_edge = Add_Vector(t->P1, Divide_Vector(from_p1, a));
    int axis = Edge_Axis(t);
    double b = (Component(on_edge, axis) - Component(t->P2, axis)) / t->Edge_Span;

    // The normals at fraction a along the sides P1-P2 and P1-P3; b then blends between them.
    Vector t1 = Add_Vector(t->N1, Scale_Vector(Subtract_Vector(t->N2, t->N1), a));
    Vector t2 = Add_Vector(t->N1, Scale_Vector(Subtract_Vector(t->N3, t->N1), a));
    Vector n = Add_Vector(t1, Scale_Vector(Subtract_Vector(t2, t1), b));

    double length = Vector_Length(n);
    // Opposed vertex normals can cancel; the flat normal is the sound answer
    // there (and for anything that is not a finite length).
    if (!(length > 0.0) || !std::isfinite(length)) {
        *result = t->Unit_Normal;
        return;
    }
    *result = Divide_Vector(n, length);
}

Scene_Item *Copy_Triangle(Scene_Item *item) {
    Triangle *copy = Get_Triangle_Shape();
    *copy = *static_cast<Triangle *>(item);
    // The link to the next shape came with the assignment and is cut, so that the copy stands
    // alone.
    copy->Next_Object = nullptr;
    if (copy->Shape_Texture != nullptr) copy->Shape_Texture = Copy_Texture(copy->Shape_Texture);
    return copy;
}

Scene_Item *Copy_Smooth_Triangle(Scene_Item *item) {
    // Needs the smooth record: copying through Triangle would lose the vertex normals and edge
    // terms.
    Smooth_Triangle *copy = Get_Smooth_Triangle_Shape();
    *copy = *static_cast<Smooth_Triangle *>(item);
    copy->Next_Object = nullptr;
    if (copy->Shape_Texture != nullptr) copy->Shape_Texture = Copy_Texture(copy->Shape_Texture);
    return copy;
}

void Translate_Triangle(Scene_Item *item, const Vector *v) {
    Triangle *t = static_cast<Triangle *>(item);
    t->P1 = Add_Vector(t->P1, *v);
    t->P2 = Add_Vector(t->P2, *v);
    t->P3 = Add_Vector(t->P3, *v);
    // Keeps the plane equation true for the moved points: a plane at y = 2 with normal (0,1,0) has
    // offset -2, and moving it by (0,3,0) gives -5. Directions and edge differences do not change,
    // so nothing else is derived again.
    t->Offset -= Dot_Product(t->Unit_Normal, *v);
    Translate_Texture(&t->Shape_Texture, v);
}

void Rotate_Triangle(Scene_Item *item, const Vector *v) {
    Triangle *t = static_cast<Triangle *>(item);
    Transformation transformation;
    Get_Rotation_Transformation(&transformation, v);
    MTransformVector(&t->Unit_Normal, &t->Unit_Normal, &transformation);
    MTransformVector(&t->P1, &t->P1, &transformation);
    MTransformVector(&t->P2, &t->P2, &transformation);
    MTransformVector(&t->P3, &t->P3, &transformation);
    if (t->Type == SMOOTH_TRIANGLE_TYPE) {
        Smooth_Triangle *s = static_cast<Smooth_Triangle *>(t);
        MTransformVector(&s->N1, &s->N1, &transformation);
        MTransformVector(&s->N2, &s->N2, &transformation);
        MTransformVector(&s->N3, &s->N3, &transformation);
    }
    // A rotation can change the dominant axis, and with it the projection and the vertex order the
    // hit test relies on.
    Compute_Triangle(t);
    Rotate_Texture(&t->Shape_Texture, v);
}

void Scale_Triangle(Scene_Item *item, const Vector *v) {
    Triangle *t = static_cast<Triangle *>(item);
    t->P1 = Multiply_Vector(t->P1, *v);
    t->P2 = Multiply_Vector(t->P2, *v);
    t->P3 = Multiply_Vector(t->P3, *v);
    // Uneven factors tilt the plane and negative ones can reverse the winding, so everything
    // derived from the points is computed again.
    Compute_Triangle(t);
    Scale_Texture(&t->Shape_Texture, v);
}

// Toggles one bit, so inverting twice restores the triangle; the points and normal are untouched.
void Invert_Triangle(Scene_Item *item) {
    Triangle *t = static_cast<Triangle *>(item);
    t->Triangle_Flags ^= TRIANGLE_INVERTED;
}

// A smooth triangle moves as a flat one does; the vertex normals go with a
// rotation (Rotate_Triangle knows the kind).
void Translate_Smooth_Triangle(Scene_Item *item, const Vector *v) { Translate_Triangle(item, v); }
void Rotate_Smooth_Triangle(Scene_Item *item, const Vector *v) { Rotate_Triangle(item, v); }
void Scale_Smooth_Triangle(Scene_Item *item, const Vector *v) { Scale_Triangle(item, v); }
void Invert_Smooth_Triangle(Scene_Item *item) { Invert_Triangle(item); }

// Unit_Normal and Offset are starting values not derived from these points. Once real vertices are
// set, Compute_Triangle must derive them and the dominant axis, which is not set here.
static void init_triangle(Triangle *t) {
    t->Unit_Normal = Vector{0.0, 1.0, 0.0};
    t->Offset = 0.0;
    t->Triangle_Flags &= static_cast<uint8_t>(~(TRIANGLE_VP_CACHE_FILLED | TRIANGLE_INVERTED));
    t->P1 = Vector{0.0, 0.0, 0.0};
    t->P2 = Vector{1.0, 0.0, 0.0};
    t->P3 = Vector{0.0, 1.0, 0.0};
}

Triangle *Get_Triangle_Shape() {
    Triangle *t = Make_Shape<Triangle>(&Triangle_Methods, TRIANGLE_TYPE);
    init_triangle(t);
    return t;
}

Smooth_Triangle *Get_Smooth_Triangle_Shape() {
    Smooth_Triangle *t = Make_Shape<Smooth_Triangle>(&Smooth_Triangle_Methods, SMOOTH_TRIANGLE_TYPE);
    init_triangle(t);
    // init_triangle sets only the fields shared with flat triangles; the edge terms wait for
    // Compute_Triangle.
    t->N1 = t->N2 = t->N3 = Vector{0.0, 1.0, 0.0};
    return t;
}
