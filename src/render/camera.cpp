// The camera's primary rays.
#include "render/camera.h"

#include <climits>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Keeps one primary-ray record per thread and aims it at picture points. Init_Primary_Ray has to
// come first on each thread, since Create_Ray sets the direction but not the origin.
thread_local Ray Primary_Ray;

namespace {

// The scalars of a point of the picture, as the ray's direction takes them.
inline double X_Scalar_Of(double x, double w) { return (x - w / 2.0) / w; }
inline double Y_Scalar_Of(double y, double h) {
    return (static_cast<double>(Frame.Screen_Height - 1) - y - h / 2.0) / h;
}

inline void Point_Ray(Ray *ray, double X_Scalar, double Y_Scalar) {
    const Viewpoint &v = Frame.View_Point;
    Vector direction = Add_Vector(Add_Vector(Scale_Vector(v.Up, Y_Scalar),
                                             Scale_Vector(v.Right, X_Scalar)),
                                  v.Direction);
    ray->Direction = Normalise_Vector(direction);
    Initialize_Ray_Containers(ray);
    ray->Quadric_Terms_Valid = 0;
}

// The scalars of the pixels of this thread's picture: those of its
// columns (padded to whole runs), and that of the line it is on. The vector
// owns the columns'; the pointer is what a pixel reads (a thread_local
// vector would be asked on every read whether it is made yet).
thread_local std::vector<double> Column_Scalar_Room;
constinit thread_local const double *Column_Scalars = nullptr;
constinit thread_local int Columns_Width = -1;
constinit thread_local int Line_Y = INT_MIN, Line_Height = -1, Line_Screen_Height = -1;
constinit thread_local double Line_Scalar = 0.0;

// The directions of a run of neighbours on the line, made together: one
// pixel's square root and divisions are a chain that its every test waited
// for, while a run's go through the divider two by two, and sqrtpd and
// divpd give the bits of the scalar operations.
constexpr int RUN = 16;
struct Pixel_Run {
    alignas(16) double x[RUN];
    alignas(16) double y[RUN];
    alignas(16) double z[RUN];
    alignas(16) double length[RUN];
    // The camera the run was made with.
    Vector view[3];
};
constinit thread_local Pixel_Run Run{};
constinit thread_local int Run_Start = -1;

// Makes the run of the line's pixels from the first one on, with the
// arithmetic of Point_Ray lane by lane.
void Make_Run(int first) {
    const Viewpoint &v = Frame.View_Point;
    const double *xs = Column_Scalars + first;
    const double ys = Line_Scalar;
#if defined(__SSE2__)
    const __m128d y_scalar = _mm_set1_pd(ys);
    const __m128d up_x = _mm_set1_pd(v.Up.x), up_y = _mm_set1_pd(v.Up.y),
                  up_z = _mm_set1_pd(v.Up.z);
    const __m128d right_x = _mm_set1_pd(v.Right.x), right_y = _mm_set1_pd(v.Right.y),
                  right_z = _mm_set1_pd(v.Right.z);
    const __m128d dir_x = _mm_set1_pd(v.Direction.x), dir_y = _mm_set1_pd(v.Direction.y),
                  dir_z = _mm_set1_pd(v.Direction.z);
    // The up terms are the same for the whole line.
    const __m128d up_term_x = _mm_mul_pd(up_x, y_scalar), up_term_y = _mm_mul_pd(up_y, y_scalar),
                  up_term_z = _mm_mul_pd(up_z, y_scalar);
    for (int i = 0; i < RUN; i += 2) {
        const __m128d x_scalar = _mm_loadu_pd(xs + i);
        const __m128d dx = _mm_add_pd(_mm_add_pd(up_term_x, _mm_mul_pd(right_x, x_scalar)), dir_x);
        const __m128d dy = _mm_add_pd(_mm_add_pd(up_term_y, _mm_mul_pd(right_y, x_scalar)), dir_y);
        const __m128d dz = _mm_add_pd(_mm_add_pd(up_term_z, _mm_mul_pd(right_z, x_scalar)), dir_z);
        const __m128d squared =
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
        const __m128d length = _mm_sqrt_pd(squared);
        _mm_store_pd(Run.x + i, _mm_div_pd(dx, length));
        _mm_store_pd(Run.y + i, _mm_div_pd(dy, length));
        _mm_store_pd(Run.z + i, _mm_div_pd(dz, length));
        _mm_store_pd(Run.length + i, length);
    }
#else
    for (int i = 0; i < RUN; i++) {
        Vector direction = Add_Vector(
            Add_Vector(Scale_Vector(v.Up, ys), Scale_Vector(v.Right, xs[i])), v.Direction);
        Vector unit = Normalise_Vector(direction);
        Run.x[i] = unit.x;
        Run.y[i] = unit.y;
        Run.z[i] = unit.z;
        Run.length[i] = VTemp;
    }
#endif
    Run.view[0] = v.Direction;
    Run.view[1] = v.Up;
    Run.view[2] = v.Right;
    Run_Start = first;
}

// Whether the camera is the one the run was made with, bit for bit.
inline bool Same_Camera() {
    const Viewpoint &v = Frame.View_Point;
    return std::memcmp(&Run.view[0], &v.Direction, sizeof(Vector)) == 0 &&
           std::memcmp(&Run.view[1], &v.Up, sizeof(Vector)) == 0 &&
           std::memcmp(&Run.view[2], &v.Right, sizeof(Vector)) == 0;
}

}  // namespace

void Init_Primary_Ray() {
    VP_Ray = &Primary_Ray;
    Primary_Ray.Initial = Frame.View_Point.Location;
    Primary_Ray.Quadric_Terms_Valid = 0;
    Initialize_Ray_Containers(&Primary_Ray);
}

void Create_Ray(Ray *ray, int width, int height, double x, double y) {
    double w = static_cast<double>(width);
    double h = static_cast<double>(height);
    Point_Ray(ray, X_Scalar_Of(x, w), Y_Scalar_Of(y, h));
}

namespace {

// Fills the scalars of this thread's columns for a picture of the width.
[[gnu::noinline]] void Fill_Column_Scalars(int width) {
    const double w = static_cast<double>(width);
    const size_t padded = width > 0 ? (static_cast<size_t>(width) + RUN - 1) / RUN * RUN : 0;
    Column_Scalar_Room.resize(padded);
    for (size_t i = 0; i < padded; i++)
        Column_Scalar_Room[i] = X_Scalar_Of(static_cast<double>(i), w);
    Column_Scalars = Column_Scalar_Room.data();
    Columns_Width = width;
    Run_Start = -1;
}

// Works out the scalar of line y of a picture of the height.
[[gnu::noinline]] void Fill_Line_Scalar(int height, int y) {
    Line_Scalar = Y_Scalar_Of(static_cast<double>(y), static_cast<double>(height));
    Line_Y = y;
    Line_Height = height;
    Line_Screen_Height = Frame.Screen_Height;
    Run_Start = -1;
}

// A pixel outside the picture's columns has no kept scalar.
[[gnu::noinline]] void Outside_Pixel_Ray(Ray *ray, int width, int x) {
    Point_Ray(ray, X_Scalar_Of(static_cast<double>(x), static_cast<double>(width)), Line_Scalar);
}

}  // namespace

void Create_Pixel_Ray(Ray *ray, int width, int height, int x, int y) {
    // The scalars and the runs are made apart, so that a pixel of the run
    // made last takes only its direction's loads.
    if (__builtin_expect(width != Columns_Width, 0)) Fill_Column_Scalars(width);
    if (__builtin_expect(
            y != Line_Y || height != Line_Height || Frame.Screen_Height != Line_Screen_Height, 0))
        Fill_Line_Scalar(height, y);
    if (__builtin_expect(!(x >= 0 && x < width), 0)) {
        Outside_Pixel_Ray(ray, width, x);
        return;
    }
    const int first = x & ~(RUN - 1);
    if (__builtin_expect(first != Run_Start, 0) || !Same_Camera()) Make_Run(first);
    const int i = x - first;
    ray->Direction = Vector{Run.x[i], Run.y[i], Run.z[i]};
    VTemp = Run.length[i];
    Initialize_Ray_Containers(ray);
    ray->Quadric_Terms_Valid = 0;
}
