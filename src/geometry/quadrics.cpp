// Quadrics A x^2 + B y^2 + C z^2 + D xy + E xz + F yz + G x + H y + I z + J = 0,
// negative inside. Transformations act on the coefficients' matrix form.
#include "geometry/quadrics.h"

#include "core/matrices.h"
#include "core/statistics.h"
#include "geometry/hits.h"
#include "scene/texture_transformations.h"

using quadrics::DEPTH_TOLERANCE;

// Handles a quadric as ten coefficients: it finds ray depths, tests points, derives normals and
// moves the surface by rewriting the coefficients. Both ray entry points share one counted test,
// which makes sure the ray's products are filled, picks the start term from the cache or computes
// it, and leaves the solving to Quadric_Depths. Translation, rotation and scaling all pass through
// Transform_Quadric and then give the texture the same change. None of them refreshes the cached
// start term, so they belong before the cache is filled.
Methods Quadric_Methods = {Object_Intersect, All_Quadric_Intersections, Inside_Quadric,
                           Quadric_Normal,   Copy_Quadric,              Translate_Quadric,
                           Rotate_Quadric,   Scale_Quadric,             Invert_Quadric};

// A Sx^2 + B Sy^2 + C Sz^2 + G Sx + H Sy + I Sz + J: the part of the constant
// coefficient that depends on the start point alone (no cross terms).
static inline double Start_Term(const Quadric *q, const Vector &s) {
    return q->Square_Terms.x * (s.x * s.x) + q->Square_Terms.y * (s.y * s.y) +
           q->Square_Terms.z * (s.z * s.z) + q->Linear_Terms.x * s.x + q->Linear_Terms.y * s.y +
           q->Linear_Terms.z * s.z + q->Constant_Term;
}

void Fill_Quadric_VP_Cache(Quadric *quadric, const Vector *eye) {
    quadric->VP_Constant_Term = Start_Term(quadric, *eye);
    quadric->VP_Cache_Filled = 1;
}

// The test with its counters; inline in both of its callers, the queue's
// among them.
static inline __attribute__((always_inline)) int
Counted_Quadric_Test(Ray *ray, Quadric *quadric, double *depth1, double *depth2) {
    Stats.Ray_Quadric_Tests++;
    // The products must be ready before the start term and the depths are worked out, since both
    // read them. Primary rays need them too: the cache holds only the start term, not the cross
    // terms or anything that involves the direction.
    if (!ray->Quadric_Terms_Valid) Make_Ray(ray);
    double start_term;
    if (ray == VP_Ray) {
        if (!quadric->VP_Cache_Filled) Fill_Quadric_VP_Cache(quadric, &ray->Initial);
        start_term = quadric->VP_Constant_Term;
    } else {
        start_term = Quadric_Start_Term(ray, quadric);
    }
    int hit = Quadric_Depths(ray, quadric, start_term, depth1, depth2);
    if (hit) Stats.Ray_Quadric_Tests_Succeeded++;
    return hit;
}

int Intersect_Quadric(Ray *ray, Quadric *quadric, double *depth1, double *depth2) {
    return Counted_Quadric_Test(ray, quadric, depth1, depth2);
}

int All_Quadric_Intersections(Scene_Item *item, Ray *ray, Prioq *queue) {
    Quadric *quadric = static_cast<Quadric *>(item);
    double depth1, depth2;
    if (!Counted_Quadric_Test(ray, quadric, &depth1, &depth2)) return 0;

    Add_Depth_Pair(queue, ray, quadric, depth1, depth2);
    return 1;
}

int Inside_Quadric(const Vector *point, Scene_Item *item) {
    Quadric *q = static_cast<Quadric *>(item);
    const double x = point->x, y = point->y, z = point->z;
    double value = q->Linear_Terms.x * x + q->Linear_Terms.y * y + q->Linear_Terms.z * z +
                   q->Constant_Term + q->Square_Terms.x * (x * x) + q->Square_Terms.y * (y * y) +
                   q->Square_Terms.z * (z * z) + q->Cross_Terms.x * (x * y) +
                   q->Cross_Terms.y * (x * z) + q->Cross_Terms.z * (y * z);
    // The limit applies to the value of the polynomial, not to a distance, so how far outside a
    // point may lie and still count as inside depends on the size of the coefficients.
    return value < DEPTH_TOLERANCE ? 1 : 0;
}

void Quadric_Normal(Vector *result, Scene_Item *item, const Vector *point) {
    Quadric *q = static_cast<Quadric *>(item);
    const double A = q->Square_Terms.x, B = q->Square_Terms.y, C = q->Square_Terms.z;
    const double D = q->Cross_Terms.x, E = q->Cross_Terms.y, F = q->Cross_Terms.z;
    const double G = q->Linear_Terms.x, H = q->Linear_Terms.y, I = q->Linear_Terms.z;
    const double x = point->x, y = point->y, z = point->z;

    Vector n;
    // The normal is the gradient, one partial derivative per axis. For x^2 + y^2 + z^2 - 1 at (0,
    // 1, 0) it is (0, 2, 0), which becomes (0, 1, 0) after the division by its length.
    n.x = 2.0 * A * x + G + D * y + E * z;
    n.y = 2.0 * B * y + H + F * z + D * x;
    n.z = 2.0 * C * z + I + F * y + E * x;

    double length = Vector_Length(n);
    // The gradient vanishes at points such as the tip of a cone. A fixed unit vector is returned
    // there, which avoids a division by zero.
    if (length == 0.0) {
        *result = Vector{1.0, 0.0, 0.0};
        return;
    }
    *result = Divide_Vector(n, length);
}

Scene_Item *Copy_Quadric(Scene_Item *item) {
    Quadric *copy = Get_Quadric_Shape();
    *copy = *static_cast<Quadric *>(item);
    // The assignment also copied the list link and the texture pointer. The link is cut so that
    // the copy doesn't drag the source's neighbours along, and the texture is duplicated so that
    // moving one shape leaves the other's texture alone.
    copy->Next_Object = nullptr;
    if (copy->Shape_Texture != nullptr) copy->Shape_Texture = Copy_Texture(copy->Shape_Texture);
    return copy;
}

void Quadric_To_Matrix(const Quadric *q, Matrix m) {
    MZero(m);
    m[0][0] = q->Square_Terms.x;
    m[1][1] = q->Square_Terms.y;
    m[2][2] = q->Square_Terms.z;
    // Cross and linear coefficients go whole into the upper triangle instead of being halved
    // across the diagonal. The product P M P^T is the same either way, and Matrix_To_Quadric adds
    // each mirrored pair.
    m[0][1] = q->Cross_Terms.x;
    m[0][2] = q->Cross_Terms.y;
    m[1][2] = q->Cross_Terms.z;
    m[0][3] = q->Linear_Terms.x;
    m[1][3] = q->Linear_Terms.y;
    m[2][3] = q->Linear_Terms.z;
    m[3][3] = q->Constant_Term;
}

void Matrix_To_Quadric(const Matrix m, Quadric *q) {
    q->Square_Terms = Vector{m[0][0], m[1][1], m[2][2]};
    // After a transformation both halves of the matrix can be filled, so a coefficient is the sum
    // of its two mirrored entries.
    q->Cross_Terms = Vector{m[0][1] + m[1][0], m[0][2] + m[2][0], m[1][2] + m[2][1]};
    q->Linear_Terms = Vector{m[0][3] + m[3][0], m[1][3] + m[3][1], m[2][3] + m[3][2]};
    q->Constant_Term = m[3][3];
}

void Transform_Quadric(Quadric *quadric, const Transformation *t) {
    Matrix q, inverse_transposed;
    Quadric_To_Matrix(quadric, q);
    // With points as rows, an old point is the new one times the inverse, so the new matrix is
    // inverse * Q * transposed inverse. MTimes has to accept its result as an operand here. A unit
    // sphere moved by 3 along x ends with G = -6 and J = 8, which is (x - 3)^2 + y^2 + z^2 - 1.
    MTimes(q, t->inverse, q);
    MTranspose(inverse_transposed, t->inverse);
    MTimes(q, q, inverse_transposed);
    Matrix_To_Quadric(q, quadric);
}

void Translate_Quadric(Scene_Item *item, const Vector *v) {
    Quadric *quadric = static_cast<Quadric *>(item);
    Transformation t;
    Get_Translation_Transformation(&t, v);
    Transform_Quadric(quadric, &t);
    Translate_Texture(&quadric->Shape_Texture, v);
}

void Rotate_Quadric(Scene_Item *item, const Vector *v) {
    Quadric *quadric = static_cast<Quadric *>(item);
    Transformation t;
    Get_Rotation_Transformation(&t, v);
    Transform_Quadric(quadric, &t);
    Rotate_Texture(&quadric->Shape_Texture, v);
}

void Scale_Quadric(Scene_Item *item, const Vector *v) {
    Quadric *quadric = static_cast<Quadric *>(item);
    Transformation t;
    Get_Scaling_Transformation(&t, v);
    Transform_Quadric(quadric, &t);
    Scale_Texture(&quadric->Shape_Texture, v);
}

void Invert_Quadric(Scene_Item *item) {
    Quadric *q = static_cast<Quadric *>(item);
    // Changing the sign of all ten coefficients keeps the same surface but swaps its negative and
    // positive sides.
    q->Square_Terms = Scale_Vector(q->Square_Terms, -1.0);
    q->Cross_Terms = Scale_Vector(q->Cross_Terms, -1.0);
    q->Linear_Terms = Scale_Vector(q->Linear_Terms, -1.0);
    q->Constant_Term *= -1.0;
}

Quadric *Get_Quadric_Shape() {
    Quadric *q = Make_Shape<Quadric>(&Quadric_Methods, QUADRIC_TYPE);
    q->Square_Terms = Vector{1.0, 1.0, 1.0};
    q->Cross_Terms = Vector{0.0, 0.0, 0.0};
    q->Linear_Terms = Vector{0.0, 0.0, 0.0};
    q->Constant_Term = 1.0;
    // This value isn't read while VP_Cache_Filled is 0; the fill overwrites it first.
    q->VP_Constant_Term = 1.7976931348623157e308;
    q->VP_Cache_Filled = 0;
    // While this is 0, Quadric_Depths leaves the t^2 coefficient at 0 and solves a linear equation
    // whatever the square terms hold, so a curved surface needs it set.
    q->Has_Second_Order_Terms = 0;
    return q;
}
