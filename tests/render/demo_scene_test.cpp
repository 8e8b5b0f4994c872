// The demo shows every ball of examples/demo.dat: each ball's centre lies
// inside the picture, and the ray from the eye to it meets that ball first
// (no ball hides behind another or behind the glass); and its chrome ball
// and its glass ball are told apart at a glance.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/settings.h"
#include "core/vector.h"
#include "geometry/intersection_queue.h"
#include "geometry/ray.h"
#include "language/parser.h"
#include "language/tokenizer.h"
#include "scene/frame.h"
#include "shading/noise.h"
#include "shading/trace_ray.h"

namespace {

double Dot(const Vector &a, const Vector &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void Parse_Demo() {
    std::string path = std::string(SOURCE_DIR) + "/examples/demo.dat";
    Initialize_Tokenizer(path.c_str());
    testing::internal::CaptureStdout();
    Parse(&Frame);
    testing::internal::GetCapturedStdout();
    Terminate_Tokenizer();
    pq_init();
    VP_Ray = nullptr;
}

Ray Ray_From_Eye_To(const Vector &point) {
    Ray ray;
    Make_Ray(&ray);
    ray.Initial = Frame.View_Point.Location;
    Vector to = Subtract_Vector(point, ray.Initial);
    ray.Direction = Scale_Vector(to, 1.0 / std::sqrt(Dot(to, to)));
    Initialize_Ray_Containers(&ray);
    ray.Quadric_Terms_Valid = 0;
    return ray;
}

// The average colour seen over the middle of a ball's disk: the rays from
// the eye to a grid of points around its centre, across and up, out to
// 0.7 of its radius.
Colour Seen_Over(const Sphere *ball) {
    const Viewpoint &camera = Frame.View_Point;
    Vector right = Scale_Vector(camera.Right, 1.0 / std::sqrt(Dot(camera.Right, camera.Right)));
    Vector up = Scale_Vector(camera.Up, 1.0 / std::sqrt(Dot(camera.Up, camera.Up)));
    Colour sum{0.0, 0.0, 0.0, 0.0};
    int rays = 0;
    for (int i = -4; i <= 4; i++)
        for (int j = -4; j <= 4; j++) {
            double a = i / 4.0, b = j / 4.0;
            if (a * a + b * b > 1.0) continue;
            double reach = 0.7 * ball->Radius;
            Vector point = Add_Vector(ball->Center, Add_Vector(Scale_Vector(right, a * reach),
                                                               Scale_Vector(up, b * reach)));
            Ray ray = Ray_From_Eye_To(point);
            Trace_Level = 0;
            Colour c;
            Trace(&ray, &c);
            sum.Red += c.Red;
            sum.Green += c.Green;
            sum.Blue += c.Blue;
            rays++;
        }
    return Colour{sum.Red / rays, sum.Green / rays, sum.Blue / rays, 0.0};
}

}  // namespace

TEST(Demo_Scene, EveryBallIsInView) {
    Parse_Demo();

    const Viewpoint &camera = Frame.View_Point;
    int balls = 0;
    for (Scene_Item *item = Frame.Objects; item != nullptr; item = item->Next_Object) {
        if (item->Type != OBJECT_TYPE) continue;
        Object *object = static_cast<Object *>(item);
        if (object->Light_Source_Flag || object->Shape->Type != SPHERE_TYPE) continue;
        const Sphere *ball = static_cast<const Sphere *>(static_cast<Scene_Item *>(object->Shape));
        SCOPED_TRACE("ball at <" + std::to_string(ball->Center.x) + " " +
                     std::to_string(ball->Center.y) + " " + std::to_string(ball->Center.z) + ">");
        balls++;

        // Where the centre falls in the picture (LOOK_AT makes the camera's
        // vectors perpendicular): -0.5 to 0.5 across and down is inside.
        Vector to = Subtract_Vector(ball->Center, camera.Location);
        double ahead = Dot(to, camera.Direction) / Dot(camera.Direction, camera.Direction);
        ASSERT_GT(ahead, 0.0);
        double across = Dot(to, camera.Right) / Dot(camera.Right, camera.Right) / ahead;
        double up = Dot(to, camera.Up) / Dot(camera.Up, camera.Up) / ahead;
        EXPECT_LT(std::fabs(across), 0.45) << across;
        EXPECT_LT(std::fabs(up), 0.45) << up;

        Ray ray;
        Make_Ray(&ray);
        ray.Initial = camera.Location;
        double length = std::sqrt(Dot(to, to));
        ray.Direction = Scale_Vector(to, 1.0 / length);
        Initialize_Ray_Containers(&ray);
        ray.Quadric_Terms_Valid = 0;
        Intersection nearest{}, hit{};
        bool found = false;
        for (Scene_Item *other = Frame.Objects; other != nullptr; other = other->Next_Object)
            if (other->Methods->Intersect(other, &ray, &hit) && (!found || nearest.Depth > hit.Depth)) {
                nearest = hit;
                found = true;
            }
        ASSERT_TRUE(found);
        EXPECT_EQ(nearest.Object, object) << "something else is in front of it";
    }
    EXPECT_EQ(balls, 7);  // chrome, glass, red, gold, green, marble, wood
}

// A mirror shows the colours around it and clear glass those behind it:
// both are mostly the checkered floor and the haze, and at a glance the
// two balls looked alike. The glass has a colour of its own, so that over
// its disk the two balls differ clearly in colour, not only in detail.
TEST(Demo_Scene, TheChromeAndTheGlassBallLookDifferent) {
    Parse_Demo();
    Initialize_Noise();
    Quality = 9;  // every effect, as the demo is rendered
    const Sphere *chrome = nullptr, *glass = nullptr;
    for (Scene_Item *item = Frame.Objects; item != nullptr; item = item->Next_Object) {
        if (item->Type != OBJECT_TYPE) continue;
        Object *object = static_cast<Object *>(item);
        if (object->Light_Source_Flag || object->Shape->Type != SPHERE_TYPE) continue;
        const Texture *texture = object->Object_Texture;
        const Sphere *ball = static_cast<const Sphere *>(static_cast<Scene_Item *>(object->Shape));
        if (texture->Refraction > 0.0) glass = ball;
        else if (texture->Reflection >= 0.8) chrome = ball;
    }
    ASSERT_NE(chrome, nullptr);
    ASSERT_NE(glass, nullptr);

    Colour a = Seen_Over(chrome), b = Seen_Over(glass);
    SCOPED_TRACE("chrome " + std::to_string(a.Red) + " " + std::to_string(a.Green) + " " +
                 std::to_string(a.Blue) + ", glass " + std::to_string(b.Red) + " " +
                 std::to_string(b.Green) + " " + std::to_string(b.Blue));
    // The hue: each ball's colour less its own grey (the mean of its
    // channels), so that a ball that is only lighter or darker does not count.
    double grey_a = (a.Red + a.Green + a.Blue) / 3.0, grey_b = (b.Red + b.Green + b.Blue) / 3.0;
    double dr = (a.Red - grey_a) - (b.Red - grey_b), dg = (a.Green - grey_a) - (b.Green - grey_b),
           db = (a.Blue - grey_a) - (b.Blue - grey_b);
    EXPECT_GT(std::sqrt(dr * dr + dg * dg + db * db), 0.1);
}
