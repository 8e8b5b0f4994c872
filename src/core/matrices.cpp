/*
 * Builds, combines and applies 4x4 transformations. Each builder fills a matrix and its inverse
 * together, so no general matrix inversion is ever needed, and Compose_Transformations keeps the
 * pair matched. Points are then taken forward through one matrix or back through the other by the
 * same routine.
 */
#include "core/matrices.h"

#include <cmath>
#include <cstring>

constinit thread_local double VTemp = 0.0;

void MZero(Matrix result) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) result[i][j] = 0.0;
}

void MIdentity(Matrix result) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) result[i][j] = (i == j) ? 1.0 : 0.0;
}

void MTimes(Matrix result, const Matrix a, const Matrix b) {
    // The product is gathered apart because callers pass result as a or b too; writing in place
    // would overwrite entries still to be read.
    Matrix temp;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double sum = 0.0;
            for (int k = 0; k < 4; k++) sum += a[i][k] * b[k][j];
            temp[i][j] = sum;
        }
    std::memcpy(result, temp, sizeof(Matrix));
}

void MTranspose(Matrix result, const Matrix m) {
    Matrix temp;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) temp[i][j] = m[j][i];
    std::memcpy(result, temp, sizeof(Matrix));
}

// Treats v as a point with a fourth coordinate of 1, so row 3 is always added; the fourth column
// is ignored. The locals let result and v be the same vector.
static void transform(Vector *result, const Vector *v, const Matrix m) {
    double x = v->x * m[0][0] + v->y * m[1][0] + v->z * m[2][0] + m[3][0];
    double y = v->x * m[0][1] + v->y * m[1][1] + v->z * m[2][1] + m[3][1];
    double z = v->x * m[0][2] + v->y * m[1][2] + v->z * m[2][2] + m[3][2];
    result->x = x;
    result->y = y;
    result->z = z;
}

void MTransformVector(Vector *result, const Vector *v, const Transformation *t) {
    transform(result, v, t->matrix);
}

void MInverseTransformVector(Vector *result, const Vector *v, const Transformation *t) {
    transform(result, v, t->inverse);
}

// No component of s may be zero, since the inverse holds the reciprocals: a scale of 2 is undone
// by 0.5.
void Get_Scaling_Transformation(Transformation *t, const Vector *s) {
    MIdentity(t->matrix);
    t->matrix[0][0] = s->x;
    t->matrix[1][1] = s->y;
    t->matrix[2][2] = s->z;
    MIdentity(t->inverse);
    t->inverse[0][0] = 1.0 / s->x;
    t->inverse[1][1] = 1.0 / s->y;
    t->inverse[2][2] = 1.0 / s->z;
}

void Get_Translation_Transformation(Transformation *t, const Vector *d) {
    MIdentity(t->matrix);
    t->matrix[3][0] = d->x;
    t->matrix[3][1] = d->y;
    t->matrix[3][2] = d->z;
    MIdentity(t->inverse);
    t->inverse[3][0] = -d->x;
    t->inverse[3][1] = -d->y;
    t->inverse[3][2] = -d->z;
}

// A point is turned about x, then y, then z; the inverse is built from
// transposes.
void Get_Rotation_Transformation(Transformation *t, const Vector *angles) {
    Vector radians = Scale_Vector(*angles, DEGREES_TO_RADIANS);
    double cx = std::cos(radians.x), sx = std::sin(radians.x);
    double cy = std::cos(radians.y), sy = std::sin(radians.y);
    double cz = std::cos(radians.z), sz = std::sin(radians.z);
    Matrix r, rt;

    MIdentity(t->matrix);
    t->matrix[1][1] = cx;
    t->matrix[1][2] = sx;
    t->matrix[2][1] = -sx;
    t->matrix[2][2] = cx;
    // The inverse of a rotation is its transpose, which saves a second set of sines and cosines.
    MTranspose(t->inverse, t->matrix);

    MIdentity(r);
    r[0][0] = cy;
    r[0][2] = -sy;
    r[2][0] = sy;
    r[2][2] = cy;
    MTranspose(rt, r);
    MTimes(t->matrix, t->matrix, r);
    // The inverse grows on the left while the matrix grows on the right, because undoing the turns
    // takes them in reverse order.
    MTimes(t->inverse, rt, t->inverse);

    // With 90 degrees about z, the point (1, 0, 0) goes to (0, 1, 0), give or take rounding.
    MIdentity(r);
    r[0][0] = cz;
    r[0][1] = sz;
    r[1][0] = -sz;
    r[1][1] = cz;
    MTranspose(rt, r);
    MTimes(t->matrix, t->matrix, r);
    MTimes(t->inverse, rt, t->inverse);
}

// Makes t1 act first and t2 after it. Scaling by 2 and then moving by 3 takes x = 1 to 5; the
// inverse subtracts 3, then halves, and gives 1 again.
void Compose_Transformations(Transformation *t1, const Transformation *t2) {
    MTimes(t1->matrix, t1->matrix, t2->matrix);
    MTimes(t1->inverse, t2->inverse, t1->inverse);
}
