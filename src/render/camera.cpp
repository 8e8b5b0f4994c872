// The camera's primary rays.
#include "render/camera.h"

// Keeps one primary-ray record per thread and aims it at picture points. Init_Primary_Ray has to
// come first on each thread, since Create_Ray sets the direction but not the origin.
thread_local Ray Primary_Ray;

void Init_Primary_Ray() {
    VP_Ray = &Primary_Ray;
    Primary_Ray.Initial = Frame.View_Point.Location;
    Primary_Ray.Quadric_Terms_Valid = 0;
    Initialize_Ray_Containers(&Primary_Ray);
}

void Create_Ray(Ray *ray, int width, int height, double x, double y) {
    double w = static_cast<double>(width);
    double h = static_cast<double>(height);
    double X_Scalar = (x - w / 2.0) / w;
    // Flips y: with 480 lines, y = 0 gives 239/480 and y = 479 gives -0.5.
    double Y_Scalar = (static_cast<double>(Frame.Screen_Height - 1) - y - h / 2.0) / h;
    const Viewpoint &v = Frame.View_Point;
    Vector direction = Add_Vector(Add_Vector(Scale_Vector(v.Up, Y_Scalar),
                                             Scale_Vector(v.Right, X_Scalar)),
                                  v.Direction);
    ray->Direction = Normalise_Vector(direction);
    Initialize_Ray_Containers(ray);
    ray->Quadric_Terms_Valid = 0;
}
