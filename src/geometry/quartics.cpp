// Quartics: P(x, y, z) = 0 from 35 coefficients, negative inside. The ray
// test expands P along the ray and solves the quartic in t; transformations
// substitute the inverse transformation into P term by term.
#include "geometry/quartics.h"

#include <cmath>

#include "core/fatal.h"
#include "core/math_errors.h"
#include "core/matrices.h"
#include "core/statistics.h"
#include "geometry/hits.h"
#include "geometry/root_solvers.h"
#include "scene/texture_transformations.h"

// Treats a quartic surface as 35 coefficients whose order is fixed by the exponent table, which
// every routine here indexes in step. A ray query turns the surface into a polynomial in t, solves
// it, drops repeated and too near roots and queues the rest. Inside tests and normals evaluate the
// same terms from tables of powers. Transformations expand each term through the inverse matrix,
// gather the pieces in a fresh set of coefficients and then give the texture the same change.
static constexpr double DEPTH_TOLERANCE = 0.001;
// Transform_Quartic sets matrix entries and resulting coefficients smaller than this to exactly 0,
// so a surface with very small coefficients can lose terms when it is moved.
static constexpr double COEFF_LIMIT = 1.0e-5;

Methods Quartic_Methods = {Object_Intersect, All_Quartic_Intersections, Inside_Quartic,
                           Quartic_Normal,   Copy_Quartic,              Translate_Quartic,
                           Rotate_Quartic,   Scale_Quartic,             Invert_Quartic};

static const int16_t factorials[5] = {1, 1, 2, 6, 24};
// Entry n is the number of exponent rows of degree n, and must match the size of the table for
// that degree. Degree 0 has a single term and no table of its own.
static const int16_t term_counts[5] = {1, 4, 10, 20, 35};

// Exponent rows (i, j, k, l) of each degree, by decreasing i, j, k.
static const int16_t terms4[35][4] = {
    {4, 0, 0, 0}, {3, 1, 0, 0}, {3, 0, 1, 0}, {3, 0, 0, 1}, {2, 2, 0, 0}, {2, 1, 1, 0},
    {2, 1, 0, 1}, {2, 0, 2, 0}, {2, 0, 1, 1}, {2, 0, 0, 2}, {1, 3, 0, 0}, {1, 2, 1, 0},
    {1, 2, 0, 1}, {1, 1, 2, 0}, {1, 1, 1, 1}, {1, 1, 0, 2}, {1, 0, 3, 0}, {1, 0, 2, 1},
    {1, 0, 1, 2}, {1, 0, 0, 3}, {0, 4, 0, 0}, {0, 3, 1, 0}, {0, 3, 0, 1}, {0, 2, 2, 0},
    {0, 2, 1, 1}, {0, 2, 0, 2}, {0, 1, 3, 0}, {0, 1, 2, 1}, {0, 1, 1, 2}, {0, 1, 0, 3},
    {0, 0, 4, 0}, {0, 0, 3, 1}, {0, 0, 2, 2}, {0, 0, 1, 3}, {0, 0, 0, 4}};

static const int16_t terms3[20][4] = {
    {3, 0, 0, 0}, {2, 1, 0, 0}, {2, 0, 1, 0}, {2, 0, 0, 1}, {1, 2, 0, 0},
    {1, 1, 1, 0}, {1, 1, 0, 1}, {1, 0, 2, 0}, {1, 0, 1, 1}, {1, 0, 0, 2},
    {0, 3, 0, 0}, {0, 2, 1, 0}, {0, 2, 0, 1}, {0, 1, 2, 0}, {0, 1, 1, 1},
    {0, 1, 0, 2}, {0, 0, 3, 0}, {0, 0, 2, 1}, {0, 0, 1, 2}, {0, 0, 0, 3}};

static const int16_t terms2[10][4] = {{2, 0, 0, 0}, {1, 1, 0, 0}, {1, 0, 1, 0}, {1, 0, 0, 1},
                                      {0, 2, 0, 0}, {0, 1, 1, 0}, {0, 1, 0, 1}, {0, 0, 2, 0},
                                      {0, 0, 1, 1}, {0, 0, 0, 2}};

static const int16_t terms1[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

// The coefficients of t^0 .. t^n in (s + t d)^n, for n = 0 to 4.
static void Binomial_Powers(double s, double d, double p[5][5]) {
    p[0][0] = 1.0;
    for (int n = 1; n <= 4; n++) {
        p[n][0] = p[n - 1][0] * s;
        // Row n is row n - 1 times (s + t d), so each entry combines two neighbours above it. With
        // s = 1 and d = 2, row 1 is 1, 2 and row 2 is 1, 4, 4. Entries beyond column n stay unset
        // and must not be read.
        for (int e = 1; e < n; e++) p[n][e] = p[n - 1][e] * s + p[n - 1][e - 1] * d;
        p[n][n] = p[n - 1][n - 1] * d;
    }
}

int Intersect_Quartic(Ray *ray, Quartic *quartic, double *depths) {
    double px[5][5], py[5][5], pz[5][5];
    Binomial_Powers(ray->Initial.x, ray->Direction.x, px);
    Binomial_Powers(ray->Initial.y, ray->Direction.y, py);
    Binomial_Powers(ray->Initial.z, ray->Direction.z, pz);

    // poly[e] is the coefficient of t^e.
    double poly[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    for (int m = 0; m < 35; m++) {
        double c = quartic->Coefficients[m];
        if (c == 0.0) continue;
        int i = terms4[m][0], j = terms4[m][1], k = terms4[m][2];

        // Holds x^i y^j as a polynomial in t of degree i + j. The exponents of a row add up to 4
        // with l included, so neither this index nor ab + e below can pass 4.
        double xy[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
        for (int a = 0; a <= i; a++)
            for (int b = 0; b <= j; b++) xy[a + b] += px[i][a] * py[j][b];
        for (int ab = 0; ab <= i + j; ab++)
            for (int e = 0; e <= k; e++) poly[ab + e] += c * (xy[ab] * pz[k][e]);
    }

    // The solver is given the highest power first, the reverse of poly. The caller's array needs
    // room for four roots.
    double x[5] = {poly[4], poly[3], poly[2], poly[1], poly[0]};
    return solve_quartic(x, depths);
}

int Quartic_Depths(Ray *ray, Quartic *quartic, double kept[4], int *kept_count) {
    double depths[4];
    int count = Intersect_Quartic(ray, quartic, depths);

    int n_kept = 0;
    for (int n = 0; n < count; n++) {
        double r = depths[n];
        bool repeated = false;
        // Each root is compared with all earlier ones, including those that were dropped, and only
        // for exact equality. Roots 2, 2, -1, 5 leave 2 and 5 in kept.
        for (int e = 0; e < n; e++)
            if (depths[e] == r) repeated = true;
        if (repeated) continue;
        // Written so that a root that is not a number is dropped as well.
        if (!(r >= DEPTH_TOLERANCE)) continue;
        kept[n_kept++] = r;
    }
    *kept_count = n_kept;
    // The raw number of roots is returned, not the number kept: four in that example, with
    // kept_count at 2.
    return count;
}

int All_Quartic_Intersections(Scene_Item *item, Ray *ray, Prioq *queue) {
    Quartic *quartic = static_cast<Quartic *>(item);
    Stats.Ray_Quartic_Tests++;

    double depths[4];
    int kept;
    // The success counter follows the raw root count, so a ray whose roots all lie behind its
    // start is counted as a success although the function returns 0.
    if (Quartic_Depths(ray, quartic, depths, &kept) > 0) Stats.Ray_Quartic_Tests_Succeeded++;
    for (int n = 0; n < kept; n++) Add_Shape_Hit(queue, ray, quartic, depths[n]);
    return kept > 0 ? 1 : 0;
}

// Powers 0..4 of a value, by repeated multiplication.
static inline void Powers(double v, double p[5]) {
    p[0] = 1.0;
    p[1] = v;
    p[2] = p[1] * v;
    p[3] = p[2] * v;
    p[4] = p[3] * v;
}

int Inside_Quartic(const Vector *point, Scene_Item *item) {
    Quartic *quartic = static_cast<Quartic *>(item);
    double xp[5], yp[5], zp[5];
    Powers(point->x, xp);
    Powers(point->y, yp);
    Powers(point->z, zp);

    double value = 0.0;
    for (int m = 0; m < 35; m++) {
        double c = quartic->Coefficients[m];
        if (c == 0.0) continue;
        // Power 0 is 1, so a variable that is absent from the term drops out. The exponent l isn't
        // needed, because it belongs to a fourth coordinate fixed at 1.
        value += c * xp[terms4[m][0]] * yp[terms4[m][1]] * zp[terms4[m][2]];
    }
    return value < DEPTH_TOLERANCE ? 1 : 0;
}

void Quartic_Normal(Vector *result, Scene_Item *item, const Vector *point) {
    Quartic *quartic = static_cast<Quartic *>(item);
    double xp[5], yp[5], zp[5];
    Powers(point->x, xp);
    Powers(point->y, yp);
    Powers(point->z, zp);

    Vector n = {0.0, 0.0, 0.0};
    for (int m = 0; m < 35; m++) {
        double c = quartic->Coefficients[m];
        if (c == 0.0) continue;
        int i = terms4[m][0], j = terms4[m][1], k = terms4[m][2];
        // Each term adds its partial derivatives: 3 x^2 y gives 6 x y to n.x and 3 x^2 to n.y. The
        // checks on the exponents skip derivatives that are zero and keep the index from becoming
        // -1.
        if (i > 0) n.x += c * i * xp[i - 1] * yp[j] * zp[k];
        if (j > 0) n.y += c * j * xp[i] * yp[j - 1] * zp[k];
        if (k > 0) n.z += c * k * xp[i] * yp[j] * zp[k - 1];
    }

    double length = Vector_Length(n);
    // Where the surface crosses or touches itself the gradient can be zero, and a fixed unit
    // vector stands in for the direction.
    if (length == 0.0) {
        *result = Vector{1.0, 0.0, 0.0};
        return;
    }
    *result = Divide_Vector(n, length);
}

Scene_Item *Copy_Quartic(Scene_Item *item) {
    Quartic *copy = Get_Quartic_Shape();
    *copy = *static_cast<Quartic *>(item);
    copy->Next_Object = nullptr;
    // Without its own texture the copy would share the source's, and moving either shape would
    // then move the texture of both.
    if (copy->Shape_Texture != nullptr) copy->Shape_Texture = Copy_Texture(copy->Shape_Texture);
    return copy;
}

int roll_term_indices(int i, int j, int k) {
    // The fourth exponent follows from the other three, since each row adds up to 4: (2, 1, 0)
    // gives l = 1 and index 6.
    int l = 4 - i - j - k;
    if (i < 0 || i > 4 || j < 0 || j > 4 || k < 0 || k > 4 || l < 0 || l > 4)
        Fatal(false, false, 1, "Error in 'roll_term_indices': i = %d, j = %d, k = %d, l = %d\n", i,
              j, k, l);
    for (int m = 0; m < 35; m++)
        if (terms4[m][0] == i && terms4[m][1] == j && terms4[m][2] == k && terms4[m][3] == l)
            return m;
    // No value is returned after this call, so the function relies on Fatal not coming back.
    Fatal(false, false, 1, "Term not  in 'roll_term_indices': i = %d, j = %d, k = %d, l = %d\n", i,
          j, k, l);
}

void unroll_term_indices(int degree, int index, int *i, int *j, int *k, int *l) {
    const int16_t *row = nullptr;
    if (index >= 0) {
        switch (degree) {
        case 4: if (index < 35) row = terms4[index]; break;
        case 3: if (index < 20) row = terms3[index]; break;
        case 2: if (index < 10) row = terms2[index]; break;
        case 1: if (index < 4) row = terms1[index]; break;
        default: break;
        }
    }
    // Degree 0 has no table and lands here too. All-zero exponents are the right answer for it,
    // because do_partial_term then yields 1 and the variable adds no factor.
    if (row == nullptr) {
        *i = *j = *k = *l = 0;
        return;
    }
    *i = row[0];
    *j = row[1];
    *k = row[2];
    *l = row[3];
}

double do_partial_term(const Matrix matrix, int column, int n, int i, int j, int k, int l) {
    // The factorial table ends at 4!; nothing in the program asks beyond it.
    if (n < 0 || n > 4 || i < 0 || i > 4 || j < 0 || j > 4 || k < 0 || k > 4 || l < 0 || l > 4 ||
        column < 0 || column > 3)
        return 0.0;
    // The four exponents are expected to add up to n, which keeps the divisor at 24 or less and
    // within 16 bits.
    int16_t divisor = static_cast<int16_t>(factorials[i] * factorials[j] * factorials[k] *
                                           factorials[l]);
    // One term of the multinomial expansion of (m0 x + m1 y + m2 z + m3)^n, with m0 to m3 taken
    // from the given column. For n = 2 and exponents 1, 1, 0, 0 the factor is 2! / 1 = 2, giving 2
    // m0 m1.
    double value = static_cast<double>(factorials[n]) / static_cast<double>(divisor);
    if (i != 0) value *= Pow(matrix[0][column], i);
    if (j != 0) value *= Pow(matrix[1][column], j);
    if (k != 0) value *= Pow(matrix[2][column], k);
    if (l != 0) value *= Pow(matrix[3][column], l);
    return value;
}

void Transform_Quartic(Quartic *quartic, Matrix matrix) {
    // This changes the caller's matrix. Entries that are only rounding noise become exactly 0, so
    // the products built from them are 0 and the loops below can skip them.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            if (matrix[r][c] > -COEFF_LIMIT && matrix[r][c] < COEFF_LIMIT) matrix[r][c] = 0.0;

    // The sums need their own array, because the old coefficients are still being read while the
    // new ones build up.
    double result[35];
    for (double &value : result) value = 0.0;

    for (int m = 0; m < 35; m++) {
        double coefficient = quartic->Coefficients[m];
        if (coefficient == 0.0) continue;
        int i = terms4[m][0], j = terms4[m][1], k = terms4[m][2];

        // The old x, y and z are each a sum over one matrix column, and the three nested loops
        // multiply out their powers. With column 0 at (1, 0, 0, -1), a shift by 1 along x, x^2
        // yields the factors 1, -2 and 1 for x^2, x and the constant, and its other terms are
        // skipped.
        for (int a = 0; a < term_counts[i]; a++) {
            int a1, a2, a3, a4;
            unroll_term_indices(i, a, &a1, &a2, &a3, &a4);
            double px = do_partial_term(matrix, 0, i, a1, a2, a3, a4);
            if (px == 0.0) continue;

            for (int b = 0; b < term_counts[j]; b++) {
                int b1, b2, b3, b4;
                unroll_term_indices(j, b, &b1, &b2, &b3, &b4);
                double py = do_partial_term(matrix, 1, j, b1, b2, b3, b4);
                if (py == 0.0) continue;

                for (int c = 0; c < term_counts[k]; c++) {
                    int c1, c2, c3, c4;
                    unroll_term_indices(k, c, &c1, &c2, &c3, &c4);
                    double pz = do_partial_term(matrix, 2, k, c1, c2, c3, c4);
                    if (pz == 0.0) continue;

                    // Multiplying terms adds their exponents. Different choices of a, b and c can
                    // reach the same row, so the products are summed.
                    int n = roll_term_indices(a1 + b1 + c1, a2 + b2 + c2, a3 + b3 + c3);
                    result[n] += coefficient * px * py * pz;
                }
            }
        }
    }

    for (int n = 0; n < 35; n++) {
        if (result[n] > -COEFF_LIMIT && result[n] < COEFF_LIMIT) result[n] = 0.0;
        quartic->Coefficients[n] = result[n];
    }
}

void Translate_Quartic(Scene_Item *item, const Vector *v) {
    Quartic *quartic = static_cast<Quartic *>(item);
    Transformation t;
    Get_Translation_Transformation(&t, v);
    // The inverse is passed because the new surface is found by taking each new point back to its
    // old place. Transform_Quartic may alter it, which does no harm to this local.
    Transform_Quartic(quartic, t.inverse);
    Translate_Texture(&quartic->Shape_Texture, v);
}

void Rotate_Quartic(Scene_Item *item, const Vector *v) {
    Quartic *quartic = static_cast<Quartic *>(item);
    Transformation t;
    Get_Rotation_Transformation(&t, v);
    Transform_Quartic(quartic, t.inverse);
    Rotate_Texture(&quartic->Shape_Texture, v);
}

void Scale_Quartic(Scene_Item *item, const Vector *v) {
    Quartic *quartic = static_cast<Quartic *>(item);
    Transformation t;
    Get_Scaling_Transformation(&t, v);
    Transform_Quartic(quartic, t.inverse);
    Scale_Texture(&quartic->Shape_Texture, v);
}

void Invert_Quartic(Scene_Item *item) {
    Quartic *quartic = static_cast<Quartic *>(item);
    for (double &c : quartic->Coefficients) c *= -1.0;
}

Quartic *Get_Quartic_Shape() {
    Quartic *q = Make_Shape<Quartic>(&Quartic_Methods, QUARTIC_TYPE);
    // Until coefficients are set the polynomial is 0 everywhere, and Inside_Quartic then reports
    // every point as inside.
    for (double &c : q->Coefficients) c = 0.0;
    return q;
}
