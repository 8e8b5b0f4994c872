// Small objects answered without queues. Each shape appends its hits as it
// would add them to its queue; an intersection orders a member's hits as
// its own queue would hand them out before it keeps those inside the other
// members. Where the order of hits is the heap's own business (equal
// depths among three or more), the heap itself orders them, in a queue on
// the stack rather than one of the pool.
#include "geometry/direct_hits.h"

#include <cstdint>
#include <utility>

#include "core/statistics.h"
#include "geometry/bounds.h"
#include "geometry/csg.h"
#include "geometry/intersection_queue.h"
#include "geometry/objects.h"
#include "geometry/plane_sets.h"
#include "geometry/planes.h"
#include "geometry/quadrics.h"
#include "geometry/quartics.h"
#include "geometry/spheres.h"
#include "geometry/triangles.h"

namespace {

// CSG nested deeper than this keeps its queues (and its way of running
// out of them); so do unions that may be walked through a tree of their
// own.
constexpr int DIRECT_DEPTH = 4;
constexpr int DIRECT_UNION_MEMBERS = 16;

// The most hits item can give, or DIRECT_HITS + 1 when it does not fit;
// depth counts the levels of CSG above it.
int Most_Hits(const Scene_Item *item, int depth);

int Most_Hits_Of_Bounds(const Any_Shape *bounds, int depth) {
    // Bounding shapes give no hits, but their own tests may take queues.
    for (const Scene_Item *b = bounds; b != nullptr; b = b->Next_Object)
        if (Most_Hits(b, depth) > DIRECT_HITS) return DIRECT_HITS + 1;
    return 0;
}

int Most_Hits(const Scene_Item *item, int depth) {
    constexpr int TOO_MANY = DIRECT_HITS + 1;
    const Methods *methods = item->Methods;
    int total = 0;
    auto add = [&](const Scene_Item *first, int level) {
        int members = 0;
        for (const Scene_Item *m = first; m != nullptr && total <= DIRECT_HITS;
             m = m->Next_Object, members++)
            total += Most_Hits(m, level);
        return members;
    };
    if (methods == &Basic_Object_Methods) {
        const Object *object = static_cast<const Object *>(item);
        if (object->Shape == nullptr || Most_Hits_Of_Bounds(object->Bounding_Shapes, depth) != 0)
            return TOO_MANY;
        return Most_Hits(object->Shape, depth);
    }
    if (methods == &Composite_Methods) {
        const Composite_Object *composite = static_cast<const Composite_Object *>(item);
        if (Most_Hits_Of_Bounds(composite->Bounding_Shapes, depth) != 0) return TOO_MANY;
        add(composite->Objects, depth);
        return total;
    }
    if (methods == &Plane_Methods || methods == &Triangle_Methods ||
        methods == &Smooth_Triangle_Methods)
        return 1;
    if (methods == &Sphere_Methods || methods == &Quadric_Methods) return 2;
    if (methods == &Quartic_Methods) return 4;
    bool is_union = methods == &CSG_Union_Methods;
    if (!is_union && methods != &CSG_Intersection_Methods) return TOO_MANY;
    if (depth + 1 > DIRECT_DEPTH) return TOO_MANY;
    int members = add(static_cast<const CSG_Shape *>(item)->Shapes, depth + 1);
    if (is_union && members >= DIRECT_UNION_MEMBERS) return TOO_MANY;
    return total;
}

inline void Append(Direct_Hits *hits, const Ray *ray, Shape *shape, double depth) {
    Intersection &hit = hits->Hits[hits->Count++];
    hit.Depth = depth;
    hit.Object = shape->Parent_Object;
    hit.Point = Add_Vector(ray->Initial, Scale_Vector(ray->Direction, depth));
    hit.Shape = shape;
}

inline void Append_Pair(Direct_Hits *hits, const Ray *ray, Shape *shape, double depth1,
                        double depth2) {
    Append(hits, ray, shape, depth1);
    if (depth2 != depth1) Append(hits, ray, shape, depth2);
}

// Whether shape is an intersection of planes only.
bool All_Planes(const Scene_Item *shape) {
    if (shape->Methods != &CSG_Intersection_Methods) return false;
    for (const Scene_Item *m = static_cast<const CSG_Shape *>(shape)->Shapes; m != nullptr;
         m = m->Next_Object)
        if (m->Methods != &Plane_Methods) return false;
    return true;
}

// The planes of an intersection of planes with the depth of each along the
// ray (0 where it gives no hit, which a hit's depth never is), tested in
// order and counted as their own tests count: their number.
int Plane_Depths(const CSG_Shape *csg, const Ray *ray, Plane **planes, double *depths) {
    int n = 0;
    int64_t succeeded = 0;
    for (Scene_Item *m = csg->Shapes; m != nullptr; m = m->Next_Object, n++) {
        Plane *plane = static_cast<Plane *>(m);
        double depth;
        planes[n] = plane;
        depths[n] = 0.0;
        if (Plane_Depth(ray, plane, Plane_Origin_Term(plane, ray), &depth)) {
            succeeded++;
            if (depth > planes::DEPTH_TOLERANCE) depths[n] = depth;
        }
    }
    Stats.Ray_Plane_Tests += n;
    Stats.Ray_Plane_Tests_Succeeded += succeeded;
    return n;
}

// Whether the ray can use the set of an intersection of planes: a primary
// ray only when the set holds the planes' primary-ray terms.
inline bool Usable(const Plane_Set *set, const Ray *ray) {
    return set != nullptr && (ray != VP_Ray || set->VP_Terms);
}

// Plane_Set_Hits, counted as the planes' own tests count.
inline uint32_t Set_Hits(const Plane_Set &set, const Ray *ray, double *depths) {
    int succeeded;
    const uint32_t inside = Plane_Set_Hits(set, ray, ray == VP_Ray, depths, &succeeded);
    Stats.Ray_Plane_Tests += set.Count;
    Stats.Ray_Plane_Tests_Succeeded += succeeded;
    return inside;
}

// Whether the point lies inside every plane but the one numbered skip.
inline bool Inside_Other_Planes(Plane *const *planes, int n, int skip, const Vector &point) {
    for (int j = 0; j < n; j++)
        if (j != skip && !Plane_Holds(planes[j], point)) return false;
    return true;
}

// An intersection of planes, with its set or null: each plane gives one
// hit at most, so its queue hands them out as they come.
void Gather_Planes(const CSG_Shape *csg, const Plane_Set *set, const Ray *ray,
                   Direct_Hits *hits) {
    double depths[DIRECT_HITS];
    if (Usable(set, ray)) {
        for (uint32_t rest = Set_Hits(*set, ray, depths); rest != 0; rest &= rest - 1) {
            const int i = __builtin_ctz(rest);
            Intersection &hit = hits->Hits[hits->Count++];
            hit.Depth = depths[i];
            hit.Object = set->Planes[i]->Parent_Object;
            hit.Point = Add_Vector(ray->Initial, Scale_Vector(ray->Direction, depths[i]));
            hit.Shape = set->Planes[i];
        }
        return;
    }
    Plane *planes[DIRECT_HITS];
    const int n = Plane_Depths(csg, ray, planes, depths);
    for (int i = 0; i < n; i++) {
        if (depths[i] == 0.0) continue;
        Vector point = Add_Vector(ray->Initial, Scale_Vector(ray->Direction, depths[i]));
        if (!Inside_Other_Planes(planes, n, i, point)) continue;
        Intersection &hit = hits->Hits[hits->Count++];
        hit.Depth = depths[i];
        hit.Object = planes[i]->Parent_Object;
        hit.Point = point;
        hit.Shape = planes[i];
    }
}

// An intersection: each member's hits in its queue's order, kept when
// inside every other member.
void Gather_Intersection(CSG_Shape *csg, Ray *ray, Direct_Hits *hits) {
    for (Scene_Item *member = csg->Shapes; member != nullptr; member = member->Next_Object) {
        const int first = hits->Count;
        Gather_Direct_Hits(member, ray, hits);
        const int last = hits->Count;
        Queue_Order(hits->Hits, first, last);
        int kept = first;
        for (int i = first; i < last; i++) {
            const Intersection &hit = hits->Hits[i];
            bool survives = true;
            for (Scene_Item *other = csg->Shapes; other != nullptr; other = other->Next_Object) {
                if (other == member) continue;
                if (!other->Methods->Inside(&hit.Point, other)) {
                    survives = false;
                    break;
                }
            }
            if (survives) {
                if (kept != i) hits->Hits[kept] = hit;
                kept++;
            }
        }
        hits->Count = kept;
    }
}

}  // namespace

Direct_Kind Direct_Kind_Of(const Scene_Item *item) {
    if (item->Methods != &Basic_Object_Methods && item->Methods != &Composite_Methods)
        return NOT_DIRECT;
    if (Most_Hits(item, 0) > DIRECT_HITS) return NOT_DIRECT;
    Make_Plane_Sets(item);
    if (item->Methods == &Basic_Object_Methods &&
        All_Planes(static_cast<const Object *>(item)->Shape))
        return DIRECT_PLANES;
    return DIRECT_SHAPES;
}

void Gather_Direct_Hits(Scene_Item *item, Ray *ray, Direct_Hits *hits) {
    const Methods *methods = item->Methods;
    double depth1, depth2;
    if (methods == &Plane_Methods) {
        if (Intersect_Plane(ray, static_cast<Plane *>(item), &depth1) &&
            depth1 > planes::DEPTH_TOLERANCE)
            Append(hits, ray, static_cast<Shape *>(item), depth1);
    } else if (methods == &Sphere_Methods) {
        if (Intersect_Sphere(ray, static_cast<Sphere *>(item), &depth1, &depth2))
            Append_Pair(hits, ray, static_cast<Shape *>(item), depth1, depth2);
    } else if (methods == &CSG_Intersection_Methods) {
        // Only an intersection of planes has a set: one whose first member
        // is no plane is not asked for it.
        const Scene_Item *first = static_cast<CSG_Shape *>(item)->Shapes;
        const Plane_Set *set = first != nullptr && first->Methods == &Plane_Methods
                                   ? Find_Plane_Set(item)
                                   : nullptr;
        if (set != nullptr || All_Planes(item))
            Gather_Planes(static_cast<CSG_Shape *>(item), set, ray, hits);
        else
            Gather_Intersection(static_cast<CSG_Shape *>(item), ray, hits);
    } else if (methods == &CSG_Union_Methods) {
        for (Scene_Item *m = static_cast<CSG_Shape *>(item)->Shapes; m != nullptr;
             m = m->Next_Object)
            Gather_Direct_Hits(m, ray, hits);
    } else if (methods == &Basic_Object_Methods) {
        Object *object = static_cast<Object *>(item);
        if (Inside_Bounds(object->Bounding_Shapes, ray))
            Gather_Direct_Hits(object->Shape, ray, hits);
    } else if (methods == &Composite_Methods) {
        Composite_Object *composite = static_cast<Composite_Object *>(item);
        if (Inside_Bounds(composite->Bounding_Shapes, ray))
            for (Scene_Item *m = composite->Objects; m != nullptr; m = m->Next_Object)
                Gather_Direct_Hits(m, ray, hits);
    } else if (methods == &Quadric_Methods) {
        if (Intersect_Quadric(ray, static_cast<Quadric *>(item), &depth1, &depth2))
            Append_Pair(hits, ray, static_cast<Shape *>(item), depth1, depth2);
    } else if (methods == &Quartic_Methods) {
        Quartic *quartic = static_cast<Quartic *>(item);
        Stats.Ray_Quartic_Tests++;
        double depths[4];
        int kept;
        if (Quartic_Depths(ray, quartic, depths, &kept) > 0) Stats.Ray_Quartic_Tests_Succeeded++;
        for (int n = 0; n < kept; n++) Append(hits, ray, quartic, depths[n]);
    } else {  // a triangle
        if (Intersect_Triangle(ray, static_cast<Triangle *>(item), &depth1))
            Append(hits, ray, static_cast<Shape *>(item), depth1);
    }
}

void Queue_Order(Intersection *hits, int first, int last) {
    const int n = last - first;
    if (n <= 1) return;
    Intersection *h = hits + first;
    if (n == 2) {
        // The second comes out first only when strictly nearer.
        if (h[1].Depth < h[0].Depth) std::swap(h[0], h[1]);
        return;
    }
    // Distinct depths come out nearest first, whatever the heap; equal
    // ones (or a depth that is not a number) in the heap's own order.
    uint8_t order[DIRECT_HITS];
    bool distinct = true;
    for (int i = 0; i < n; i++) {
        const double d = h[i].Depth;
        if (d != d) distinct = false;
        int j = i;
        for (; j > 0 && d < h[order[j - 1]].Depth; j--) order[j] = order[j - 1];
        order[j] = static_cast<uint8_t>(i);
    }
    for (int i = 1; i < n && distinct; i++)
        if (!(h[order[i - 1]].Depth < h[order[i]].Depth)) distinct = false;
    Intersection sorted[DIRECT_HITS + 1];
    if (distinct) {
        for (int i = 0; i < n; i++) sorted[i] = h[order[i]];
        for (int i = 0; i < n; i++) h[i] = sorted[i];
        return;
    }
    Prioq queue{nullptr, sorted, 0, PRIOQ_SLOTS};
    for (int i = 0; i < n; i++) pq_add(&queue, &h[i]);
    for (int i = 0; i < n; i++) {
        h[i] = *pq_get_highest(&queue);
        pq_delete_highest(&queue);
    }
}

int Direct_Intersect(Scene_Item *item, Ray *ray, Intersection *hit) {
    Direct_Hits hits;
    Gather_Direct_Hits(item, ray, &hits);
    const int n = hits.Count;
    if (n == 0) return 0;
    // A queue that only takes hits in hands out the first it took of the
    // nearest: a later one takes the top of its heap only when strictly
    // nearer than the top. A depth that is not a number leaves it to the
    // heap itself.
    int best = 0;
    for (int i = 1; i < n; i++) {
        const double d = hits.Hits[i].Depth;
        if (d != d) {
            Intersection slots[DIRECT_HITS + 1];
            Prioq queue{nullptr, slots, 0, PRIOQ_SLOTS};
            for (int k = 0; k < n; k++) pq_add(&queue, &hits.Hits[k]);
            *hit = *pq_get_highest(&queue);
            return 1;
        }
        if (d < hits.Hits[best].Depth) best = i;
    }
    *hit = hits.Hits[best];
    return 1;
}

int Planes_Intersect(Scene_Item *item, Ray *ray, Intersection *hit) {
    Object *object = static_cast<Object *>(item);
    if (!Inside_Bounds(object->Bounding_Shapes, ray)) return 0;
    double depths[DIRECT_HITS];
    if (const Plane_Set *set = Find_Plane_Set(object->Shape); Usable(set, ray)) {
        int succeeded;
        const int best = Plane_Set_Nearest(*set, ray, ray == VP_Ray, depths, &succeeded);
        Stats.Ray_Plane_Tests += set->Count;
        Stats.Ray_Plane_Tests_Succeeded += succeeded;
        if (best < 0) return 0;
        hit->Depth = depths[best];
        hit->Object = set->Planes[best]->Parent_Object;
        hit->Point = Add_Vector(ray->Initial, Scale_Vector(ray->Direction, depths[best]));
        hit->Shape = set->Planes[best];
        return 1;
    }
    Plane *planes[DIRECT_HITS];
    const int n = Plane_Depths(static_cast<CSG_Shape *>(object->Shape), ray, planes, depths);
    // The queue hands out the first hit it took of the nearest: a plane no
    // nearer than the best so far cannot be it, and needs no inside test.
    int best = -1;
    Vector best_point;
    for (int i = 0; i < n; i++) {
        if (depths[i] == 0.0 || (best >= 0 && !(depths[i] < depths[best]))) continue;
        Vector point = Add_Vector(ray->Initial, Scale_Vector(ray->Direction, depths[i]));
        if (!Inside_Other_Planes(planes, n, i, point)) continue;
        best = i;
        best_point = point;
    }
    if (best < 0) return 0;
    hit->Depth = depths[best];
    hit->Object = planes[best]->Parent_Object;
    hit->Point = best_point;
    hit->Shape = planes[best];
    return 1;
}
