// The two questions a ray asks of a list of objects: which hit is nearest,
// and what stands between a point and a light. A plain object (a basic
// object with one primitive shape and no bounding shapes) is answered
// straight from its primitive's depths, without a queue; every other object
// through its own operations, as before. Either way the answer and every
// counter are those of the queue.
//
// The queries walk a flat list of entries, one per object in list order,
// made once after parsing (the scene does not change while rendering); over
// a linked list for which no flat list was made they classify each object
// as they go.
#ifndef TRACE_GEOMETRY_SCENE_HITS_H
#define TRACE_GEOMETRY_SCENE_HITS_H

#include <cstdint>
#include <vector>

#include "geometry/ray.h"
#include "geometry/spheres.h"
#include "geometry/triangles.h"

// Depths this close to the shadow ray's start or to the light are no
// blockers.
inline constexpr double SHADOW_TOLERANCE = 0.001;

// How an object is tested: through the primitive of a plain object, or
// through the object's own operations.
enum Object_Kind : uint8_t {
    PLAIN_SPHERE,
    PLAIN_PLANE,
    PLAIN_TRIANGLE,
    PLAIN_QUADRIC,
    PLAIN_QUARTIC,
    NOT_PLAIN
};

Object_Kind Object_Kind_Of(const Scene_Item *item);

// What the loops read of one object. Position is its place in the list it
// came from: on equal depths the smaller keeps the hit. A plain sphere's
// terms are copied into its entry, so that the commonest test reads one
// array; a plain triangle's take the room of a sphere's terms and of the
// members, which only a composite has.
struct Member_Tree;
struct Object_Entry {
    Object_Kind Kind;
    uint8_t Stops_Light;     // with +u: every blocker it gives blocks the light fully
    uint8_t Direct;          // a Direct_Kind: not plain, but small enough to need no queues
    uint8_t Triangle_Flags;  // of a plain triangle, its record's
    uint32_t Position;
    Shape *Primitive;  // the shape of a plain object, else null
    Scene_Item *Item;
    union {
        struct {
            Sphere_Terms Sphere;         // of a plain sphere
            const Member_Tree *Members;  // of a composite, with +u; else null
        };
        Triangle_Terms Triangle;  // of a plain triangle
    };
};
static_assert(sizeof(Object_Entry) == 104, "a triangle's terms fit in the room of the others");

// One entry for each object of the list from first, in list order, once
// the primary-ray caches of its shapes are filled.
std::vector<Object_Entry> Object_Entries(Scene_Item *first);

// The nearest hit found so far; Position is NO_POSITION until there is one.
inline constexpr uint32_t NO_POSITION = UINT32_MAX;
struct Nearest_So_Far {
    Intersection Hit;
    uint32_t Position = NO_POSITION;
};

// Goes on with *nearest over the entries from first up to last: a hit
// replaces it when nearer, or as near and from an object earlier in the
// list.
void Nearest_Hit(const Object_Entry *first, const Object_Entry *last, Ray *ray,
                 Nearest_So_Far *nearest);

// The nearest hit of the ray among the objects from first to the end of
// their list, into *nearest; 0 when nothing is hit.
int Nearest_Hit(Scene_Item *first, Ray *ray, Intersection *nearest);

// Told of each blocker in turn; returns nonzero when the light is now fully
// blocked, which ends the search.
typedef int (*Blocker_Action)(void *context, Intersection *blocker);

// Walks the entries from first up to last for the shadow ray towards light,
// distance away: every hit of an object other than the light, nearest first
// within the object, deeper than SHADOW_TOLERANCE and nearer than distance -
// SHADOW_TOLERANCE is a blocker, given to action. Counts Shadow_Ray_Tests
// for each object visited and Shadow_Rays_Succeeded for each blocker.
// Returns 1 when action said the light is blocked (the walk stops there),
// else 0.
int Find_Blockers(const Object_Entry *first, const Object_Entry *last, Ray *ray,
                  const Object *light, double distance, Blocker_Action action, void *context);

// The same over the objects from first to the end of their list.
int Find_Blockers(Scene_Item *first, Ray *ray, const Object *light, double distance,
                  Blocker_Action action, void *context);

// Fills the primary-ray caches of the objects from first for rays from eye
// (Fill_Primary_Ray_Caches) and makes the flat list that the queries over
// the list from first walk from now on instead of the list itself: once the
// scene is complete, before the first ray. Forget_Object_List drops it
// (before the objects are given back).
void Make_Object_List(Object_Base *first, const Vector *eye);
void Forget_Object_List();

// With +u, after Make_Object_List: the bounding hierarchy over the objects
// of the flat list, inside every composite and inside every union of many
// shapes, built on up to threads threads. From then on the queries over that list walk it; their answers
// are those of the flat list, the counters count the tests made.
// stops_light(object, shape) says whether every blocker the plain object
// gives blocks the light fully, with no other effect than counters: a
// shadow ray ends at the first such blocker it meets, in any order.
typedef bool (*Stops_Light_Test)(const Object *object, const Shape *shape);
void Make_Object_Hierarchy(unsigned threads, Stops_Light_Test stops_light);

// With +u, before the first ray: numbers the lights of the list from
// lights (along Next_Light_Source) for their shadow hints.
void Number_Shadow_Lights(Object *lights);

// With +u, the shadow rays first test the object that last stopped a ray
// towards the same light on this thread. So that the tests made do not
// depend on which thread traced what before, the render forgets them at
// the start of every unit of rays that one thread always traces alone and
// in the same order (a pixel, or a pixel's supersamples). Inline, for most
// pixels keep none.
extern constinit thread_local bool Shadow_Hints_Kept;
void Forget_Kept_Shadow_Hints();
inline void Forget_Shadow_Hints() {
    if (Shadow_Hints_Kept) Forget_Kept_Shadow_Hints();
}

// What the hierarchy holds: objects in its boxes, objects every ray
// tests, and its nodes.
struct Hierarchy_Size {
    size_t Boxed, Unboxed, Nodes;
};
Hierarchy_Size Object_Hierarchy_Size();

#endif
