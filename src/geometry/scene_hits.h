// The two questions a ray asks of a list of objects: which hit is nearest,
// and what stands between a point and a light. A plain object (a basic
// object with one primitive shape and no bounding shapes) is answered
// straight from its primitive's depths, without a queue; every other object
// through its own operations, as before. Either way the answer and every
// counter are those of the queue.
#ifndef TRACE_GEOMETRY_SCENE_HITS_H
#define TRACE_GEOMETRY_SCENE_HITS_H

#include "geometry/ray.h"

// Depths this close to the shadow ray's start or to the light are no
// blockers.
inline constexpr double SHADOW_TOLERANCE = 0.001;

// The nearest hit of the ray among the objects from first to the end of
// their list, into *nearest; 0 when nothing is hit. On equal depths the
// object earlier in the list keeps the hit.
int Nearest_Hit(Scene_Item *first, Ray *ray, Intersection *nearest);

// Told of each blocker in turn; returns nonzero when the light is now fully
// blocked, which ends the search.
typedef int (*Blocker_Action)(void *context, Intersection *blocker);

// Walks the objects from first to the end of their list for the shadow ray
// towards light, distance away: every hit of an object other than the light,
// nearest first within the object, deeper than SHADOW_TOLERANCE and nearer
// than distance - SHADOW_TOLERANCE is a blocker, given to action. Counts
// Shadow_Ray_Tests for each object visited and Shadow_Rays_Succeeded for
// each blocker. Returns 1 when action said the light is blocked, else 0.
int Find_Blockers(Scene_Item *first, Ray *ray, const Object *light, double distance,
                  Blocker_Action action, void *context);

#endif
