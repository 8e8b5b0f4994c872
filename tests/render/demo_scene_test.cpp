// The demo shows every ball of examples/demo.dat: each ball's centre lies
// inside the picture, and the ray from the eye to it meets that ball first
// (no ball hides behind another or behind the glass).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/vector.h"
#include "geometry/intersection_queue.h"
#include "geometry/ray.h"
#include "language/parser.h"
#include "language/tokenizer.h"
#include "scene/frame.h"

namespace {

double Dot(const Vector &a, const Vector &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

TEST(Demo_Scene, EveryBallIsInView) {
    std::string path = std::string(SOURCE_DIR) + "/examples/demo.dat";
    Initialize_Tokenizer(path.c_str());
    testing::internal::CaptureStdout();
    Parse(&Frame);
    testing::internal::GetCapturedStdout();
    Terminate_Tokenizer();
    pq_init();
    VP_Ray = nullptr;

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
