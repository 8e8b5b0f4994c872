// The hits of shapes and objects: the nearest-hit query that every table of
// operations shares, and a primitive's hits put into the queue.
#include "geometry/hits.h"

void Add_Shape_Hit(Prioq *queue, const Ray *ray, Shape *shape, double depth) {
    Intersection hit;
    hit.Depth = depth;
    hit.Object = shape->Parent_Object;
    hit.Point = Add_Vector(ray->Initial, Scale_Vector(ray->Direction, depth));
    hit.Shape = shape;
    pq_add(queue, &hit);
}

int Object_Intersect(Scene_Item *item, Ray *ray, Intersection *hit) {
    Prioq *queue = pq_new(128);
    Intersection *nearest;
    if (!item->Methods->All_Intersections(item, ray, queue) ||
        (nearest = pq_get_highest(queue)) == nullptr) {
        pq_free(queue);
        return 0;
    }
    hit->Point = nearest->Point;
    hit->Shape = nearest->Shape;
    hit->Depth = nearest->Depth;
    hit->Object = nearest->Object;
    pq_free(queue);
    return 1;
}
