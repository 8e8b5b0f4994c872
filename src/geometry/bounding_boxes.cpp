// The boxes are computed from the final stored geometry (after every
// transformation) and follow what each primitive's own tests accept, their
// tolerances included, so that no hit can fall outside.
#include "geometry/bounding_boxes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/planes.h"
#include "geometry/spheres.h"
#include "geometry/triangles.h"

namespace {

// Far more than the rounding of any primitive test near its box, far less
// than anything a picture would notice in the cost of a test.
constexpr double RELATIVE_PAD = 1.0e-6;

inline double Coordinate(const Vector &v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// A box with a NaN anywhere bounds nothing: the whole space.
Box Checked(const Box &box) {
    for (int k = 0; k < 3; k++)
        if (std::isnan(box.Lo[k]) || std::isnan(box.Hi[k])) return Whole_Space();
    return box;
}

Box Around(const Vector &center, double radius) {
    Box box;
    for (int k = 0; k < 3; k++) {
        box.Lo[k] = Coordinate(center, k) - radius;
        box.Hi[k] = Coordinate(center, k) + radius;
    }
    return Padded(Checked(box));
}

double Sphere_Radius(const Sphere *sphere) {
    return std::max(std::fabs(sphere->Radius), std::sqrt(sphere->Radius_Squared));
}

Shape_Boxes Sphere_Boxes(const Sphere *sphere) {
    if (sphere->Inverted) return {Whole_Space(), Whole_Space()};
    double radius = Sphere_Radius(sphere);
    // Inside_Sphere accepts |P - C|^2 - r^2 below its tolerance.
    double inside_radius = std::sqrt(sphere->Radius_Squared + spheres::DEPTH_TOLERANCE);
    return {Around(sphere->Center, radius), Around(sphere->Center, std::max(radius, inside_radius))};
}

// A plane has no finite box. An axis-aligned one holds its hits in a slab
// of no thickness on its axis and its inside below a face; the slab is
// widened by an absolute margin too, since a plane through 0 would get
// none from its own size.
Shape_Boxes Plane_Boxes(const Plane *plane) {
    Box surface = Whole_Space(), inside = Whole_Space();
    const Vector &n = plane->Unit_Normal;
    int axis = -1, zeros = 0;
    for (int k = 0; k < 3; k++) {
        if (Coordinate(n, k) == 0.0)
            zeros++;
        else
            axis = k;
    }
    if (zeros == 2 && std::isfinite(plane->Offset)) {
        double c = Coordinate(n, axis);
        double at = -plane->Offset / c;
        // Inside_Plane: c * x + Offset <= tolerance.
        double bound = (planes::DEPTH_TOLERANCE - plane->Offset) / c;
        double pad = RELATIVE_PAD * (std::fabs(bound) + std::fabs(at) + 1.0);
        if (std::isfinite(bound) && std::isfinite(at)) {
            surface.Lo[axis] = at - pad;
            surface.Hi[axis] = at + pad;
            if (c > 0.0)
                inside.Hi[axis] = bound + pad;
            else
                inside.Lo[axis] = bound - pad;
        }
    }
    return {surface, inside};
}

// The box of the three corners, and on the dominant axis also of the
// triangle's plane over the box of the other two axes: a hit's point comes
// from the plane, projected into the corners' outline.
Box Triangle_Box(const Triangle *triangle) {
    const Vector &n = triangle->Unit_Normal;
    double length2 = Dot_Product(n, n);
    if (!(std::fabs(length2 - 1.0) < 1.0e-6)) return Whole_Space();  // degenerate
    int w = triangles::Dominant_Axis(triangle);
    if (w > 2 || !(std::fabs(Coordinate(n, w)) >= 0.5)) return Whole_Space();
    int u = w == 0 ? 1 : 0, v = w == 2 ? 1 : 2;
    Box box = Empty_Box();
    for (const Vector *p : {&triangle->P1, &triangle->P2, &triangle->P3})
        for (int k = 0; k < 3; k++) {
            box.Lo[k] = std::min(box.Lo[k], Coordinate(*p, k));
            box.Hi[k] = std::max(box.Hi[k], Coordinate(*p, k));
        }
    for (double a : {box.Lo[u], box.Hi[u]})
        for (double b : {box.Lo[v], box.Hi[v]}) {
            double c = -(triangle->Offset + Coordinate(n, u) * a + Coordinate(n, v) * b) /
                       Coordinate(n, w);
            box.Lo[w] = std::min(box.Lo[w], c);
            box.Hi[w] = std::max(box.Hi[w], c);
        }
    return Padded(Checked(box));
}

Shape_Boxes CSG_Boxes(const CSG_Shape *csg) {
    Shape_Boxes result{Empty_Box(), Empty_Box()};
    if (csg->Type == CSG_UNION_TYPE) {
        // Every hit of every member (a mesh can be a union of a million).
        for (const Scene_Item *m = csg->Shapes; m != nullptr; m = m->Next_Object) {
            Shape_Boxes b = Boxes_Of_Shape(m);
            result.Surface = Box_Union(result.Surface, b.Surface);
            result.Inside = Box_Union(result.Inside, b.Inside);
        }
        return result;
    }
    std::vector<Shape_Boxes> members;
    for (const Scene_Item *m = csg->Shapes; m != nullptr; m = m->Next_Object)
        members.push_back(Boxes_Of_Shape(m));
    // A hit of member i survives inside every other member.
    size_t count = members.size();
    std::vector<Box> before(count + 1, Whole_Space()), after(count + 1, Whole_Space());
    for (size_t i = 0; i < count; i++)
        before[i + 1] = Box_Intersection(before[i], members[i].Inside);
    for (size_t i = count; i > 0; i--)
        after[i - 1] = Box_Intersection(after[i], members[i - 1].Inside);
    for (size_t i = 0; i < count; i++) {
        Box others = Box_Intersection(before[i], after[i + 1]);
        result.Surface = Box_Union(result.Surface, Box_Intersection(members[i].Surface, others));
    }
    result.Inside = before[count];
    return result;
}

// The hits of an object's shape; the whole space when there is none to
// bound them.
Box Surface_Of(const Scene_Item *shape) {
    if (shape == nullptr) return Whole_Space();
    // A sphere's inside box is not needed here (most objects of a big scene).
    if (shape->Type == SPHERE_TYPE) {
        const Sphere *sphere = static_cast<const Sphere *>(shape);
        return sphere->Inverted ? Whole_Space() : Around(sphere->Center, Sphere_Radius(sphere));
    }
    return Boxes_Of_Shape(shape).Surface;
}

// The smallest box of one bounding shape: a ray gets past a bounding shape
// only by hitting it or starting inside it.
bool Gate_Of(const Any_Shape *bounds, Box *gate) {
    bool found = false;
    for (const Scene_Item *b = bounds; b != nullptr; b = b->Next_Object) {
        Shape_Boxes boxes = Boxes_Of_Shape(b);
        Box full = Box_Union(boxes.Surface, boxes.Inside);
        if (!Is_Finite(full)) continue;
        // An empty one lets no ray past: no hit at all, which an empty box
        // cannot put into a hierarchy; the object is then tested as before.
        if (Is_Empty(full)) return false;
        if (!found || Half_Area(full) < Half_Area(*gate)) *gate = full;
        found = true;
    }
    return found;
}

}  // namespace

bool Is_Empty(const Box &box) {
    for (int k = 0; k < 3; k++)
        if (box.Lo[k] > box.Hi[k]) return true;
    return false;
}

bool Is_Finite(const Box &box) {
    if (Is_Empty(box)) return true;
    for (int k = 0; k < 3; k++)
        if (!std::isfinite(box.Lo[k]) || !std::isfinite(box.Hi[k])) return false;
    return true;
}

Box Box_Union(const Box &a, const Box &b) {
    if (Is_Empty(a)) return b;
    if (Is_Empty(b)) return a;
    Box box;
    for (int k = 0; k < 3; k++) {
        box.Lo[k] = std::min(a.Lo[k], b.Lo[k]);
        box.Hi[k] = std::max(a.Hi[k], b.Hi[k]);
    }
    return box;
}

Box Box_Intersection(const Box &a, const Box &b) {
    Box box;
    for (int k = 0; k < 3; k++) {
        box.Lo[k] = std::max(a.Lo[k], b.Lo[k]);
        box.Hi[k] = std::min(a.Hi[k], b.Hi[k]);
    }
    return Is_Empty(box) ? Empty_Box() : box;
}

double Half_Area(const Box &box) {
    if (Is_Empty(box)) return 0.0;
    double dx = box.Hi[0] - box.Lo[0], dy = box.Hi[1] - box.Lo[1], dz = box.Hi[2] - box.Lo[2];
    return dx * dy + dy * dz + dz * dx;
}

Box Padded(const Box &box) {
    if (Is_Empty(box)) return box;
    double largest = 0.0;
    for (int k = 0; k < 3; k++)
        largest = std::max({largest, std::fabs(box.Lo[k]), std::fabs(box.Hi[k])});
    double pad = RELATIVE_PAD * largest;
    Box padded;
    for (int k = 0; k < 3; k++) {
        padded.Lo[k] = box.Lo[k] - pad;
        padded.Hi[k] = box.Hi[k] + pad;
    }
    return padded;
}

Shape_Boxes Boxes_Of_Shape(const Scene_Item *shape) {
    switch (shape->Type) {
    case SPHERE_TYPE: return Sphere_Boxes(static_cast<const Sphere *>(shape));
    case PLANE_TYPE: return Plane_Boxes(static_cast<const Plane *>(shape));
    case TRIANGLE_TYPE:
    case SMOOTH_TRIANGLE_TYPE: {
        const Triangle *triangle = static_cast<const Triangle *>(shape);
        // An inverted triangle is its plane without the triangle.
        if (triangle->Triangle_Flags & TRIANGLE_INVERTED) return {Whole_Space(), Empty_Box()};
        return {Triangle_Box(triangle), Empty_Box()};  // Inside_Triangle is never true
    }
    case CSG_UNION_TYPE:
    case CSG_INTERSECTION_TYPE: return CSG_Boxes(static_cast<const CSG_Shape *>(shape));
    default: return {Whole_Space(), Whole_Space()};  // quadrics, quartics
    }
}

Object_Box Box_Of_Object(const Scene_Item *item) {
    const Object_Base *base = static_cast<const Object_Base *>(item);
    Box gate;
    bool gated = Gate_Of(base->Bounding_Shapes, &gate);
    Box hits;
    bool holds = true;
    if (item->Type == OBJECT_TYPE) {
        hits = Surface_Of(static_cast<const Object *>(item)->Shape);
    } else if (item->Type == COMPOSITE_TYPE) {
        // A ray that misses every member's box gets no hit from any.
        hits = Empty_Box();
        for (const Scene_Item *m = static_cast<const Composite_Object *>(item)->Objects;
             m != nullptr; m = m->Next_Object) {
            Object_Box member = Box_Of_Object(m);
            if (!member.Usable) {
                hits = Whole_Space();
                break;
            }
            hits = Box_Union(hits, member.Bounds);
            holds = holds && member.Holds_Hits;
        }
    } else {
        return {Whole_Space(), false, false};
    }
    bool hits_usable = Is_Finite(hits) && !Is_Empty(hits);
    if (hits_usable && holds) return {hits, true, true};
    if (hits_usable && gated) return {Half_Area(hits) <= Half_Area(gate) ? hits : gate, false, true};
    if (hits_usable) return {hits, false, true};
    if (gated) return {gate, false, true};
    return {Whole_Space(), false, false};
}
