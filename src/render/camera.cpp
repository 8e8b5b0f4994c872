// The camera's primary rays.
#include "render/camera.h"

#include <climits>
#include <vector>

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
// columns, and that of the line it is on. Each is a division, and the
// ray's every test waits for its direction.
// The vector owns them; the pointer is what a pixel reads (a thread_local
// vector would be asked on every read whether it is made yet).
thread_local std::vector<double> Column_Scalar_Room;
constinit thread_local const double *Column_Scalars = nullptr;
constinit thread_local int Columns_Width = -1;
constinit thread_local int Line_Y = INT_MIN, Line_Height = -1, Line_Screen_Height = -1;
constinit thread_local double Line_Scalar = 0.0;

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
    Column_Scalar_Room.resize(width > 0 ? static_cast<size_t>(width) : 0);
    for (int i = 0; i < width; i++)
        Column_Scalar_Room[static_cast<size_t>(i)] = X_Scalar_Of(static_cast<double>(i), w);
    Column_Scalars = Column_Scalar_Room.data();
    Columns_Width = width;
}

// Works out the scalar of line y of a picture of the height.
[[gnu::noinline]] void Fill_Line_Scalar(int height, int y) {
    Line_Scalar = Y_Scalar_Of(static_cast<double>(y), static_cast<double>(height));
    Line_Y = y;
    Line_Height = height;
    Line_Screen_Height = Frame.Screen_Height;
}

// A pixel outside the picture's columns has no kept scalar.
[[gnu::noinline]] void Outside_Pixel_Ray(Ray *ray, int width, int x) {
    Point_Ray(ray, X_Scalar_Of(static_cast<double>(x), static_cast<double>(width)), Line_Scalar);
}

}  // namespace

void Create_Pixel_Ray(Ray *ray, int width, int height, int x, int y) {
    // The scalars are worked out apart, so that a pixel of the line it is
    // on takes only the loads, the direction and its normalising.
    if (__builtin_expect(width != Columns_Width, 0)) Fill_Column_Scalars(width);
    if (__builtin_expect(
            y != Line_Y || height != Line_Height || Frame.Screen_Height != Line_Screen_Height, 0))
        Fill_Line_Scalar(height, y);
    if (__builtin_expect(!(x >= 0 && x < width), 0)) {
        Outside_Pixel_Ray(ray, width, x);
        return;
    }
    Point_Ray(ray, Column_Scalars[x], Line_Scalar);
}
