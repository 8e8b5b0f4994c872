// The nearest hit and the shadow blockers over a list of objects. The
// depths of a plain object's primitive go straight to the answer in the
// order the queue would have given them; the counters are kept in locals
// and added once per query.
#include "geometry/scene_hits.h"

#include <algorithm>
#include <utility>

#include "core/settings.h"
#include "core/statistics.h"
#include "geometry/bounding_boxes.h"
#include "geometry/bvh.h"
#include "geometry/bvh_walks.h"
#include "geometry/direct_hits.h"
#include "geometry/objects.h"
#include "geometry/plane_sets.h"
#include "geometry/planes.h"
#include "geometry/primary_ray_caches.h"
#include "geometry/quadrics.h"
#include "geometry/quartics.h"
#include "geometry/spheres.h"
#include "geometry/triangles.h"

namespace {

// The flat list made by Make_Object_List, and the list it was made from.
Scene_Item *List_Source = nullptr;
std::vector<Object_Entry> List_Entries;
double Eye_Reach = 0.0;  // how far from 0 the primary rays start

// With +u: List_Entries holds the objects with a box first, in the leaf
// order of Top_Tree, then the others in list order.
bool Hierarchy_Made = false;
constexpr size_t TOP_TREE_WEIGHT = 32;  // of the objects with a box, for a tree over them
Bvh_Tree Top_Tree;
uint32_t Boxed_Entries = 0;
// The smallest list position below each child of each node of Top_Tree
// (BVH_WIDTH * node + child; NO_POSITION for an unused child), and the smallest of
// an object that may let light through (not Stops_Light).
std::vector<uint32_t> Top_Firsts;
uint32_t First_Unsure = 0;
// When every boxed entry is a plain sphere: their terms in leaf order, in
// tables a third and a half the size of the entries, which the leaves of
// the nearest walk read (a sphere scene's entries outgrow the cache the
// tree shares with them). Empty otherwise.
std::vector<Sphere_Start_Terms> Leaf_Start_Terms;
std::vector<Sphere_Eye_Terms> Leaf_Eye_Terms;
// Top_Tree's nodes less the eye, for the primary rays; none for a tree of
// more than EYE_NODES nodes (4 MB).
constexpr size_t EYE_NODES = 16384;
Eye_Nodes Top_Eye_Nodes;
Vector List_Eye{};

// The entry of the last nearest hit on this thread through the hierarchy,
// or NO_POSITION: the shadow rays that follow start on its surface, and a
// point on the far side of an object from a light is blocked by the object
// itself. Every Nearest_Hit sets it, so within a pixel it depends only on
// that pixel's rays, whatever the number of threads.
constinit thread_local uint32_t Last_Hit_Slot = NO_POSITION;

// The entry that last stopped a shadow ray towards each light on this
// thread, by the light's Light_Number, or NO_POSITION: the rays of one
// pixel towards one light pass close to each other, and are often stopped
// by the same object. Forgotten at the start of each pixel's rays, so that
// the tests made depend on that pixel alone, whatever the number of
// threads; the lights past the table share its last place.
constexpr int SHADOW_HINTS = 16;
constinit thread_local uint32_t Shadow_Hints[SHADOW_HINTS] = {
    NO_POSITION, NO_POSITION, NO_POSITION, NO_POSITION, NO_POSITION, NO_POSITION,
    NO_POSITION, NO_POSITION, NO_POSITION, NO_POSITION, NO_POSITION, NO_POSITION,
    NO_POSITION, NO_POSITION, NO_POSITION, NO_POSITION};

// The primitive tests of one query, by kind. Most queries test spheres
// alone: the other kinds' counters are zeroed by the first test of one of
// them and added to the thread's only then (zeroing all ten on every query
// took a string store, and adding them ten loads and stores).
struct Test_Counts {
    int64_t sphere_tests = 0, sphere_succeeded = 0;
    bool others = false;  // tests and succeeded hold the other kinds' counts
    int64_t tests[5];
    int64_t succeeded[5];

    void begin_others() {
        if (others) return;
        for (int k = 0; k < 5; k++) tests[k] = succeeded[k] = 0;
        others = true;
    }

    void add_to(Statistics *stats) const {
        stats->Ray_Sphere_Tests += sphere_tests;
        stats->Ray_Sphere_Tests_Succeeded += sphere_succeeded;
        if (!others) return;
        stats->Ray_Plane_Tests += tests[PLAIN_PLANE];
        stats->Ray_Plane_Tests_Succeeded += succeeded[PLAIN_PLANE];
        stats->Ray_Triangle_Tests += tests[PLAIN_TRIANGLE];
        stats->Ray_Triangle_Tests_Succeeded += succeeded[PLAIN_TRIANGLE];
        stats->Ray_Quadric_Tests += tests[PLAIN_QUADRIC];
        stats->Ray_Quadric_Tests_Succeeded += succeeded[PLAIN_QUADRIC];
        stats->Ray_Quartic_Tests += tests[PLAIN_QUARTIC];
        stats->Ray_Quartic_Tests_Succeeded += succeeded[PLAIN_QUARTIC];
    }
};

// The one or two hits of a two-root shape, nearest first, as the queue
// hands them out.
inline int Depth_Pair(double depth1, double depth2, double depths[4]) {
    if (depth2 == depth1) {
        depths[0] = depth1;
        return 1;
    }
    bool second_nearer = depth2 < depth1;
    depths[0] = second_nearer ? depth2 : depth1;
    depths[1] = second_nearer ? depth1 : depth2;
    return 2;
}

// The hit of a plain triangle from the terms in its entry, as
// Other_Plain_Hits: inline in the walks, for the leaves of a big mesh hold
// nothing else. A primary ray's origin term is the cache's, the same sum
// from the same eye, reckoned again so that the record stays unread.
template <bool Primary>
inline int Triangle_Hits(const Object_Entry &entry, Ray *ray, Test_Counts *counts,
                         double depths[4]) {
    counts->begin_others();
    counts->tests[PLAIN_TRIANGLE]++;
    const Triangle_Terms &terms = entry.Triangle;
    double origin_term = Origin_Term(terms.Unit_Normal, terms.Offset, ray->Initial);
    if (!Flat_Depth(ray, terms.Unit_Normal, origin_term, triangles::DEPTH_TOLERANCE,
                    triangles::MAX_DEPTH, &depths[0]) ||
        !Terms_Hit_At(ray, terms, entry.Triangle_Flags,
                      static_cast<const Triangle *>(entry.Primitive), depths[0]))
        return 0;
    counts->succeeded[PLAIN_TRIANGLE]++;
    return 1;
}

// The hits of a plain object's primitive other than a sphere or a triangle
// (Plain_Hits answers those inline), nearest first: their number, 0 to 4,
// with the test counted as the primitive's own test counts it.
template <bool Primary>
__attribute__((noinline)) int Other_Plain_Hits(Object_Kind kind, Shape *shape, Ray *ray,
                                               Test_Counts *counts, double depths[4]) {
    counts->begin_others();
    counts->tests[kind]++;
    switch (kind) {
    case PLAIN_PLANE: {
        Plane *plane = static_cast<Plane *>(shape);
        double origin_term;
        if constexpr (Primary) {
            if (!plane->VP_Cache_Filled) Fill_Plane_VP_Cache(plane, &ray->Initial);
            origin_term = plane->VP_Origin_Term;
        } else {
            origin_term = Origin_Term(plane->Unit_Normal, plane->Offset, ray->Initial);
        }
        if (!Plane_Depth(ray, plane, origin_term, &depths[0])) return 0;
        counts->succeeded[kind]++;
        // A depth of exactly the tolerance passes the test but is no hit.
        return depths[0] > planes::DEPTH_TOLERANCE ? 1 : 0;
    }
    case PLAIN_QUADRIC: {
        Quadric *quadric = static_cast<Quadric *>(shape);
        if (!ray->Quadric_Terms_Valid) Make_Ray(ray);
        double start_term;
        if constexpr (Primary) {
            if (!quadric->VP_Cache_Filled) Fill_Quadric_VP_Cache(quadric, &ray->Initial);
            start_term = quadric->VP_Constant_Term;
        } else {
            start_term = Quadric_Start_Term(ray, quadric);
        }
        double depth1, depth2;
        if (!Quadric_Depths(ray, quadric, start_term, &depth1, &depth2)) return 0;
        counts->succeeded[kind]++;
        return Depth_Pair(depth1, depth2, depths);
    }
    default: {
        int kept;
        if (Quartic_Depths(ray, static_cast<Quartic *>(shape), depths, &kept) > 0)
            counts->succeeded[kind]++;
        // The kept roots are distinct: sorted, they come in the queue's order.
        for (int i = 1; i < kept; i++)
            for (int j = i; j > 0 && depths[j] < depths[j - 1]; j--) {
                double t = depths[j];
                depths[j] = depths[j - 1];
                depths[j - 1] = t;
            }
        return kept;
    }
    }
}

inline Vector Point_At(const Ray *ray, double depth) {
    return Add_Vector(ray->Initial, Scale_Vector(ray->Direction, depth));
}

// The hits of a plain sphere from the terms in its entry, as Other_Plain_Hits.
template <bool Primary, typename Sphere_Fields>
inline int Sphere_Hits(const Sphere_Fields &sphere, Ray *ray, Test_Counts *counts,
                       double depths[4]) {
    counts->sphere_tests++;
    double t_closest, half_chord2, depth1, depth2;
    if (!Sphere_Chord<Primary>(ray, &sphere, &t_closest, &half_chord2) ||
        !Sphere_Depths(t_closest, half_chord2, &depth1, &depth2))
        return 0;
    counts->sphere_succeeded++;
    return Depth_Pair(depth1, depth2, depths);
}

// The hits of a plain object, as Other_Plain_Hits.
template <bool Primary>
inline int Plain_Hits(const Object_Entry &entry, Ray *ray, Test_Counts *counts, double depths[4]) {
    if (entry.Kind == PLAIN_SPHERE) return Sphere_Hits<Primary>(entry.Sphere, ray, counts, depths);
    if (entry.Kind == PLAIN_TRIANGLE)
        return Triangle_Hits<Primary>(entry, ray, counts, depths);
    return Other_Plain_Hits<Primary>(entry.Kind, entry.Primitive, ray, counts, depths);
}

// Whether a hit of a shadow ray at depth is a blocker.
inline bool Blocks_At(double depth, double far_limit) {
    return depth < far_limit && depth > SHADOW_TOLERANCE;
}

// Ties go to the object earlier in the list.
inline bool Nearer(double depth, uint32_t position, const Nearest_So_Far *nearest) {
    return nearest->Position == NO_POSITION || depth < nearest->Hit.Depth ||
           (depth == nearest->Hit.Depth && position < nearest->Position);
}

// The hit of a plain object at depth as the nearest so far.
inline void Take_Hit(const Object_Entry &entry, const Ray *ray, double depth,
                     Nearest_So_Far *nearest) {
    nearest->Hit.Depth = depth;
    nearest->Hit.Object = entry.Primitive->Parent_Object;
    nearest->Hit.Point = Point_At(ray, depth);
    nearest->Hit.Shape = entry.Primitive;
    nearest->Position = entry.Position;
}

template <bool Primary>
inline void Nearest_Step(const Object_Entry &entry, Ray *ray, Test_Counts *counts,
                         Nearest_So_Far *nearest) {
    double depths[4];
    int n;
    if (entry.Kind != NOT_PLAIN) {
        n = Plain_Hits<Primary>(entry, ray, counts, depths);
    } else {
        Intersection hit;
        int found = entry.Members != nullptr
                        ? Tree_Intersect(static_cast<Composite_Object *>(entry.Item),
                                         entry.Members, ray, &hit)
                    : entry.Direct == DIRECT_PLANES ? Planes_Intersect(entry.Item, ray, &hit)
                    : entry.Direct == DIRECT_SHAPES ? Direct_Intersect(entry.Item, ray, &hit)
                                                    : entry.Item->Methods->Intersect(entry.Item, ray, &hit);
        if (found && Nearer(hit.Depth, entry.Position, nearest)) {
            nearest->Hit = hit;
            nearest->Position = entry.Position;
        }
        return;
    }
    if (n > 0 && Nearer(depths[0], entry.Position, nearest)) Take_Hit(entry, ray, depths[0], nearest);
}

// The blockers of an object other than the light, nearest first, through
// its own operations and a queue: *queue, taken from the pool when it is
// first needed and left empty for the next object.
inline __attribute__((always_inline)) bool Queued_Blockers(const Object_Entry &entry, Ray *ray,
                                                           const Object *light, double far_limit,
                                                           Blocker_Action action, void *context,
                                                           Prioq **queue, int64_t *blockers) {
    if (entry.Direct != NOT_DIRECT) {
        Direct_Hits hits;
        Gather_Direct_Hits(entry.Item, ray, &hits);
        Queue_Order(hits.Hits, 0, hits.Count);
        for (int i = 0; i < hits.Count; i++) {
            Intersection *h = &hits.Hits[i];
            if (h->Object != light && Blocks_At(h->Depth, far_limit)) {
                ++*blockers;
                if (action(context, h)) return true;
            }
        }
        return false;
    }
    if (*queue == nullptr) *queue = pq_new(PRIOQ_SLOTS);
    Prioq *q = *queue;
    Scene_Item *item = entry.Item;
    if (entry.Members != nullptr)
        Tree_All_Intersections(static_cast<Composite_Object *>(item), entry.Members, ray, q);
    else
        item->Methods->All_Intersections(item, ray, q);
    Intersection *h;
    while ((h = pq_get_highest(q)) != nullptr) {
        if (h->Object != light && Blocks_At(h->Depth, far_limit)) {
            ++*blockers;
            Intersection blocker = *h;
            if (action(context, &blocker)) return true;
        }
        pq_delete_highest(q);
    }
    return false;
}

// The blockers of one object other than the light; true when the action
// said the light is blocked.
template <bool Primary>
inline bool Blocker_Step(const Object_Entry &entry, Ray *ray, const Object *light, double far_limit,
                         Blocker_Action action, void *context, Test_Counts *counts, Prioq **queue,
                         int64_t *blockers) {
    if (entry.Kind == NOT_PLAIN)
        return Queued_Blockers(entry, ray, light, far_limit, action, context, queue, blockers);
    double depths[4];
    int n = Plain_Hits<Primary>(entry, ray, counts, depths);

    Shape *primitive = entry.Primitive;
    if (n == 0 || primitive->Parent_Object == light) return false;
    for (int i = 0; i < n; i++) {
        if (Blocks_At(depths[i], far_limit)) {
            ++*blockers;
            Intersection blocker;
            blocker.Depth = depths[i];
            blocker.Object = primitive->Parent_Object;
            blocker.Point = Point_At(ray, depths[i]);
            blocker.Shape = primitive;
            if (action(context, &blocker)) return true;
        }
    }
    return false;
}

// The entry of one object. For the primary ray of a list walked without a
// flat list, a sphere's start-point cache is filled first when it is not
// yet, as the sphere's own test does.
Object_Entry Entry_Of(Scene_Item *item, uint32_t position, const Ray *primary) {
    Object_Kind kind = Object_Kind_Of(item);
    Object_Entry entry{kind, 0, 0, 0, position, nullptr, item, {}};
    if (kind == NOT_PLAIN) return entry;
    entry.Primitive = static_cast<Shape *>(static_cast<Object *>(item)->Shape);
    if (kind == PLAIN_TRIANGLE) {
        const Triangle *triangle = static_cast<const Triangle *>(entry.Primitive);
        entry.Triangle_Flags = triangle->Triangle_Flags;
        entry.Triangle = Terms_Of(triangle);
    }
    if (kind == PLAIN_SPHERE) {
        Sphere *sphere = static_cast<Sphere *>(entry.Primitive);
        if (primary != nullptr && !sphere->VP_Cache_Filled)
            Fill_Sphere_VP_Cache(sphere, &primary->Initial);
        entry.Sphere = Terms_Of(sphere);
    }
    return entry;
}

template <bool Primary>
void Nearest_In_Entries(const Object_Entry *first, const Object_Entry *last, Ray *ray,
                        Nearest_So_Far *nearest) {
    Test_Counts counts;
    for (const Object_Entry *e = first; e != last; e++)
        Nearest_Step<Primary>(*e, ray, &counts, nearest);
    counts.add_to(&Stats);
}

template <bool Primary>
void Nearest_In_List(Scene_Item *first, Ray *ray, Nearest_So_Far *nearest) {
    Test_Counts counts;
    uint32_t position = 0;
    for (Scene_Item *item = first; item != nullptr; item = item->Next_Object, position++)
        Nearest_Step<Primary>(Entry_Of(item, position, Primary ? ray : nullptr), ray, &counts,
                              nearest);
    counts.add_to(&Stats);
}

template <bool Primary>
int Blockers_In_Entries(const Object_Entry *first, const Object_Entry *last, Ray *ray,
                        const Object *light, double distance, Blocker_Action action,
                        void *context) {
    Test_Counts counts;
    int64_t blockers = 0;
    const double far_limit = distance - SHADOW_TOLERANCE;
    const Object_Entry *e = first;
    Prioq *queue = nullptr;
    bool blocked = false;
    for (; e != last; e++) {
        if (e->Item != light && Blocker_Step<Primary>(*e, ray, light, far_limit, action, context,
                                                      &counts, &queue, &blockers)) {
            blocked = true;
            e++;
            break;
        }
    }
    if (queue != nullptr) pq_free(queue);
    counts.add_to(&Stats);
    Stats.Shadow_Ray_Tests += e - first;  // the objects visited, the blocking one included
    Stats.Shadow_Rays_Succeeded += blockers;
    return blocked ? 1 : 0;
}

template <bool Primary>
int Blockers_In_List(Scene_Item *first, Ray *ray, const Object *light, double distance,
                     Blocker_Action action, void *context) {
    Test_Counts counts;
    int64_t visited = 0, blockers = 0;
    const double far_limit = distance - SHADOW_TOLERANCE;
    Prioq *queue = nullptr;
    bool blocked = false;
    for (Scene_Item *item = first; item != nullptr && !blocked; item = item->Next_Object) {
        visited++;
        if (item == light) continue;
        blocked = Blocker_Step<Primary>(Entry_Of(item, 0, Primary ? ray : nullptr), ray, light,
                                        far_limit, action, context, &counts, &queue, &blockers);
    }
    if (queue != nullptr) pq_free(queue);
    counts.add_to(&Stats);
    Stats.Shadow_Ray_Tests += visited;
    Stats.Shadow_Rays_Succeeded += blockers;
    return blocked ? 1 : 0;
}

// ---------------------------------------------------------------- through the hierarchy

// The objects every ray tests, then the boxes nearest first: a box that
// starts beyond the nearest hit so far holds no nearer one.
template <bool Primary>
void Nearest_Through_Hierarchy(Ray *ray, Nearest_So_Far *nearest) {
    Test_Counts counts;
    const Object_Entry *entries = List_Entries.data();
    for (size_t i = Boxed_Entries; i < List_Entries.size(); i++)
        Nearest_Step<Primary>(entries[i], ray, &counts, nearest);
    uint32_t hit_slot = NO_POSITION;
    const Sphere_Start_Terms *start_terms = Leaf_Start_Terms.data();
    const Sphere_Eye_Terms *eye_terms = Leaf_Eye_Terms.data();
    auto leaf = [&](uint32_t first, uint32_t count) __attribute__((always_inline)) {
        if (start_terms != nullptr) {
            for (uint32_t i = first; i < first + count; i++) {
                double depths[4];
                const int n = Primary ? Sphere_Hits<true>(eye_terms[i], ray, &counts, depths)
                                      : Sphere_Hits<false>(start_terms[i], ray, &counts, depths);
                if (n > 0 && Nearer(depths[0], entries[i].Position, nearest)) {
                    Take_Hit(entries[i], ray, depths[0], nearest);
                    hit_slot = i;
                }
            }
            return;
        }
        const uint32_t before = nearest->Position;
        for (uint32_t i = first; i < first + count; i++)
            Nearest_Step<Primary>(entries[i], ray, &counts, nearest);
        if (nearest->Position != before)
            for (uint32_t i = first; i < first + count; i++)
                if (entries[i].Position == nearest->Position) hit_slot = i;
    };
    auto limit = [&]() {
        return nearest->Position == NO_POSITION ? BOX_INFINITY : nearest->Hit.Depth;
    };
    if constexpr (Primary)
        Walk_Nearest(Top_Tree, Top_Eye_Nodes, ray->Initial, ray->Direction, leaf, limit);
    else
        Walk_Nearest(Top_Tree, ray->Initial, ray->Direction, leaf, limit);
    // A nearer hit of an object every ray tests leaves hit_slot stale.
    Last_Hit_Slot = hit_slot != NO_POSITION && entries[hit_slot].Position == nearest->Position
                        ? hit_slot
                        : NO_POSITION;
    counts.add_to(&Stats);
}

// Whether a plain sphere has a hit along the shadow ray that would be a
// blocker, with the test counted as Sphere_Hits counts it: either valid
// depth will do, in no order.
template <bool Primary>
inline __attribute__((always_inline)) bool Sphere_Blocks(const Sphere_Terms &sphere, Ray *ray,
                                                         double far_limit, Test_Counts *counts) {
    using spheres::DEPTH_TOLERANCE;
    using spheres::MAX_DEPTH;
    counts->sphere_tests++;
    double t_closest, half_chord2;
    if (!Sphere_Chord<Primary>(ray, &sphere, &t_closest, &half_chord2) ||
        half_chord2 < DEPTH_TOLERANCE)
        return false;
    const double half_chord = Sqrt(half_chord2);
    const double depth1 = t_closest + half_chord;
    const double depth2 = t_closest - half_chord;
    const bool valid1 = depth1 >= DEPTH_TOLERANCE && depth1 <= MAX_DEPTH;
    const bool valid2 = depth2 >= DEPTH_TOLERANCE && depth2 <= MAX_DEPTH;
    if (!valid1 && !valid2) return false;
    counts->sphere_succeeded++;
    return (valid1 && Blocks_At(depth1, far_limit)) || (valid2 && Blocks_At(depth2, far_limit));
}

// The hits of one plain object along the shadow ray that would be
// blockers: true when it has one.
template <bool Primary>
inline __attribute__((always_inline)) bool Gives_Blocker(const Object_Entry &entry, Ray *ray,
                                                         double far_limit, Test_Counts *counts) {
    if (entry.Kind == PLAIN_SPHERE) return Sphere_Blocks<Primary>(entry.Sphere, ray, far_limit, counts);
    double depths[4];
    int n = Plain_Hits<Primary>(entry, ray, counts, depths);
    for (int i = 0; i < n; i++)
        if (Blocks_At(depths[i], far_limit)) return true;
    return false;
}

// The same out of line, for the objects tested before the walk.
template <bool Primary>
__attribute__((noinline)) bool Likely_Blocker(const Object_Entry &entry, Ray *ray,
                                              double far_limit, Test_Counts *counts) {
    return Gives_Blocker<Primary>(entry, ray, far_limit, counts);
}

// The objects whose box the segment to the light meets, with those every
// ray tests, walked so as to end as the flat loop ends. The flat loop stops
// at the first object in list order that blocks the light: an object whose
// every blocker stops it (an opaque one) as soon as it gives a blocker, any
// other when the action says so. So an opaque object is tested as the walk
// meets it, and the earliest-listed that gives a blocker ends the search
// for everything listed after it: the walk passes by the boxes whose items
// all come later, and ends at once when no object that may let light
// through comes earlier. Those that may, listed before it, go through the
// flat loop in list order, as they would have: the same blockers, in the
// same order, coloured the same, and the same stop. An object left out
// gives no blocker.
template <bool Primary>
int Blockers_Through_Hierarchy(Ray *ray, const Object *light, double distance,
                               Blocker_Action action, void *context) {
    const Object_Entry *entries = List_Entries.data();
    const uint32_t total = static_cast<uint32_t>(List_Entries.size());
    const int base = Gathered.Used;
    uint32_t *slots = Gathered.Slots + base;
    const int room = GATHER_SIZE - base;
    const double far_limit = distance - SHADOW_TOLERANCE;
    Test_Counts counts;
    int count = 0;
    int visited = 0;
    uint32_t stop = NO_POSITION;  // the list position of the earliest opaque blocker
    // First the object the ray starts on, then the one that last stopped a
    // ray towards this light, each when it stops light and nothing listed
    // before it may let light through: a blocker of it ends the search as
    // the flat loop's would.
    uint32_t tried = NO_POSITION, hinted = NO_POSITION;
    if (Last_Hit_Slot < total) {
        const Object_Entry &e = entries[Last_Hit_Slot];
        if (e.Stops_Light && e.Position <= First_Unsure && e.Item != light) {
            tried = Last_Hit_Slot;
            visited++;
            if (Likely_Blocker<Primary>(e, ray, far_limit, &counts)) stop = e.Position;
        }
    }
    // A hint is kept only when it qualifies; the lights past the table
    // share a place, and one of them may be this light.
    uint32_t &hint = Shadow_Hints[light != nullptr ? light->Light_Number : 0];
    if (stop == NO_POSITION && hint < total && hint != tried &&
        entries[hint].Item != light) {
        hinted = hint;
        visited++;
        if (Likely_Blocker<Primary>(entries[hint], ray, far_limit, &counts))
            stop = entries[hint].Position;
    }
    // Into the loop in list order, or tested now; true when nothing before
    // an opaque blocker found can colour the light.
    auto meet = [&](uint32_t slot) __attribute__((always_inline)) {
        const Object_Entry &e = entries[slot];
        if (e.Position >= stop || slot == tried || slot == hinted) return false;
        if (!e.Stops_Light) {
            if (count < room) slots[count] = slot;
            count++;
            return false;
        }
        if (e.Item == light) return false;
        visited++;
        if (!Gives_Blocker<Primary>(e, ray, far_limit, &counts)) return false;
        stop = e.Position;
        if (stop > First_Unsure) return false;
        hint = slot;
        Shadow_Hints_Kept = true;
        return true;
    };
    bool ended = stop != NO_POSITION;
    for (uint32_t i = Boxed_Entries; i < total && !ended; i++) ended = meet(i);
    if (!ended) {
        const uint32_t *firsts = Top_Firsts.data();
        Walk_Segment(
            Top_Tree, ray->Initial, ray->Direction, distance,
            [&](uint32_t first, uint32_t n) __attribute__((always_inline)) {
                for (uint32_t i = first; i < first + n; i++)
                    if (meet(i)) return true;
                return false;
            },
            [&](uint32_t node, unsigned bits) {
                if (stop == NO_POSITION) return bits;
                for (unsigned b = bits; b != 0; b &= b - 1) {
                    const int child = __builtin_ctz(b);
                    if (firsts[BVH_WIDTH * node + child] >= stop) bits &= ~(1u << child);
                }
                return bits;
            });
    }
    if (count > room) {
        counts.add_to(&Stats);
        Stats.Shadow_Ray_Tests += visited;
        return Blockers_In_List<Primary>(List_Source, ray, light, distance, action, context);
    }
    // Those listed before the opaque blocker, in list order.
    int kept = 0;
    for (int i = 0; i < count; i++)
        if (entries[slots[i]].Position < stop) slots[kept++] = slots[i];
    count = kept;
    Sort_Slots(slots, count, [&](uint32_t slot) { return entries[slot].Position; });
    Gathered.Used = base + count;

    int64_t blockers = 0;
    Prioq *queue = nullptr;
    bool blocked = false;
    int looked = 0;
    while (looked < count) {
        const Object_Entry &e = entries[slots[looked++]];
        if (e.Item != light && Blocker_Step<Primary>(e, ray, light, far_limit, action, context,
                                                     &counts, &queue, &blockers)) {
            blocked = true;
            break;
        }
    }
    Gathered.Used = base;
    if (queue != nullptr) pq_free(queue);
    if (!blocked && stop != NO_POSITION) {
        blocked = true;  // by the opaque one
        blockers++;
    }
    counts.add_to(&Stats);
    // The objects tested, the blocking one included.
    Stats.Shadow_Ray_Tests += visited + looked;
    Stats.Shadow_Rays_Succeeded += blockers;
    return blocked ? 1 : 0;
}

}  // namespace

Object_Kind Object_Kind_Of(const Scene_Item *item) {
    if (item->Methods != &Basic_Object_Methods) return NOT_PLAIN;
    const Object *object = static_cast<const Object *>(item);
    if (object->Bounding_Shapes != nullptr || object->Shape == nullptr) return NOT_PLAIN;
    const Methods *methods = object->Shape->Methods;
    if (methods == &Sphere_Methods) return PLAIN_SPHERE;
    if (methods == &Plane_Methods) return PLAIN_PLANE;
    if (methods == &Triangle_Methods || methods == &Smooth_Triangle_Methods) return PLAIN_TRIANGLE;
    if (methods == &Quadric_Methods) return PLAIN_QUADRIC;
    if (methods == &Quartic_Methods) return PLAIN_QUARTIC;
    return NOT_PLAIN;
}

std::vector<Object_Entry> Object_Entries(Scene_Item *first) {
    // Room for all at once: growing a list of a million entries would
    // copy it and touch twice its memory.
    size_t count = 0;
    for (Scene_Item *item = first; item != nullptr; item = item->Next_Object) count++;
    std::vector<Object_Entry> entries;
    entries.reserve(count);
    uint32_t position = 0;
    for (Scene_Item *item = first; item != nullptr; item = item->Next_Object, position++) {
        entries.push_back(Entry_Of(item, position, nullptr));
        Object_Entry &entry = entries.back();
        if (entry.Kind == NOT_PLAIN) entry.Direct = Direct_Kind_Of(item);
    }
    return entries;
}

void Nearest_Hit(const Object_Entry *first, const Object_Entry *last, Ray *ray,
                 Nearest_So_Far *nearest) {
    if (ray == VP_Ray)
        Nearest_In_Entries<true>(first, last, ray, nearest);
    else
        Nearest_In_Entries<false>(first, last, ray, nearest);
}

int Nearest_Hit(Scene_Item *first, Ray *ray, Intersection *hit) {
    Nearest_So_Far nearest;
    Last_Hit_Slot = NO_POSITION;
    bool listed = first != nullptr && first == List_Source;
    if (listed && Hierarchy_Made && Walkable(Top_Tree, ray)) {
        if (ray == VP_Ray)
            Nearest_Through_Hierarchy<true>(ray, &nearest);
        else
            Nearest_Through_Hierarchy<false>(ray, &nearest);
    } else if (listed) {
        // Every entry, in leaf order with +u: ties go by list position, so
        // the order they are tested in does not change the hit.
        Nearest_Hit(List_Entries.data(), List_Entries.data() + List_Entries.size(), ray, &nearest);
    } else if (ray == VP_Ray)
        Nearest_In_List<true>(first, ray, &nearest);
    else
        Nearest_In_List<false>(first, ray, &nearest);
    if (nearest.Position == NO_POSITION) return 0;
    *hit = nearest.Hit;
    return 1;
}

int Find_Blockers(const Object_Entry *first, const Object_Entry *last, Ray *ray,
                  const Object *light, double distance, Blocker_Action action, void *context) {
    return ray == VP_Ray
               ? Blockers_In_Entries<true>(first, last, ray, light, distance, action, context)
               : Blockers_In_Entries<false>(first, last, ray, light, distance, action, context);
}

int Find_Blockers(Scene_Item *first, Ray *ray, const Object *light, double distance,
                  Blocker_Action action, void *context) {
    bool listed = first != nullptr && first == List_Source;
    if (listed && Hierarchy_Made && Walkable(Top_Tree, ray))
        return ray == VP_Ray
                   ? Blockers_Through_Hierarchy<true>(ray, light, distance, action, context)
                   : Blockers_Through_Hierarchy<false>(ray, light, distance, action, context);
    if (listed && !Hierarchy_Made)
        return Find_Blockers(List_Entries.data(), List_Entries.data() + List_Entries.size(), ray,
                             light, distance, action, context);
    return ray == VP_Ray ? Blockers_In_List<true>(first, ray, light, distance, action, context)
                         : Blockers_In_List<false>(first, ray, light, distance, action, context);
}

void Make_Object_List(Object_Base *first, const Vector *eye) {
    Fill_Primary_Ray_Caches(first, eye);
    List_Entries = Object_Entries(first);
    List_Source = first;
    Eye_Reach = Largest_Coordinate(*eye);
    List_Eye = *eye;
}

void Number_Shadow_Lights(Object *lights) {
    int number = 0;
    for (Object *light = lights; light != nullptr; light = light->Next_Light_Source)
        light->Light_Number = static_cast<uint8_t>(std::min(number++, SHADOW_HINTS - 1));
}

constinit thread_local bool Shadow_Hints_Kept = false;

void Forget_Kept_Shadow_Hints() {
    for (uint32_t &hint : Shadow_Hints) hint = NO_POSITION;
    Shadow_Hints_Kept = false;
}

void Forget_Object_List() {
    Forget_Kept_Shadow_Hints();
    List_Entries.clear();
    List_Entries.shrink_to_fit();
    List_Source = nullptr;
    Hierarchy_Made = false;
    Top_Tree = Bvh_Tree();
    Boxed_Entries = 0;
    std::vector<uint32_t>().swap(Top_Firsts);
    First_Unsure = 0;
    Top_Eye_Nodes = Eye_Nodes();
    std::vector<Sphere_Start_Terms>().swap(Leaf_Start_Terms);
    std::vector<Sphere_Eye_Terms>().swap(Leaf_Eye_Terms);
    Forget_Member_Trees();
    Forget_Plane_Sets();
}

namespace {

// How deep CSG shapes nest in the shapes and bounding shapes below item:
// each level of intersection takes a queue of the pool while it is tested.
int CSG_Depth(const Scene_Item *item) {
    int deepest = 0;
    auto shapes = [&](const Scene_Item *first) {
        for (const Scene_Item *s = first; s != nullptr; s = s->Next_Object)
            deepest = std::max(deepest, CSG_Depth(s));
    };
    switch (item->Type) {
    case CSG_UNION_TYPE:
    case CSG_INTERSECTION_TYPE: {
        int below = 0;
        for (const Scene_Item *s = static_cast<const CSG_Shape *>(item)->Shapes; s != nullptr;
             s = s->Next_Object)
            below = std::max(below, CSG_Depth(s));
        return 1 + below;
    }
    case OBJECT_TYPE: {
        const Object *object = static_cast<const Object *>(item);
        shapes(object->Bounding_Shapes);
        if (object->Shape != nullptr) deepest = std::max(deepest, CSG_Depth(object->Shape));
        return deepest;
    }
    case COMPOSITE_TYPE: {
        const Composite_Object *composite = static_cast<const Composite_Object *>(item);
        shapes(composite->Bounding_Shapes);
        shapes(composite->Objects);
        return deepest;
    }
    default: return 0;
    }
}

}  // namespace

namespace {

// Scenes of fewer objects keep every object's box for the top tree's build.
constexpr size_t KEEP_ALL_BOXES = size_t(1) << 18;

}  // namespace

void Make_Object_Hierarchy(unsigned threads, Stops_Light_Test stops_light) {
    if (List_Source == nullptr || Hierarchy_Made) return;
    Forget_Kept_Shadow_Hints();  // the entries change places
    // Two cases keep the flat list, whose every test they would show: the
    // debug output (+z), which reports the arithmetic errors of each test,
    // and CSG nested so deep that a test could run out of queues, which
    // ends the program at the first ray that makes that test.
    if (Options & OPTION_DEBUG) return;
    for (const Object_Entry &entry : List_Entries)
        if (CSG_Depth(entry.Item) + 4 >= PRIOQ_POOL_SIZE) return;
    const size_t n = List_Entries.size();
    std::vector<uint32_t> source;  // new place -> old place
    {
        // The objects with a box. Their boxes are kept for the build, which
        // asks for them more than once; but a plain object's box is found
        // again in a scene of very many objects, whose list of boxes would
        // take 56 bytes an object at its peak.
        std::vector<uint32_t> boxed, unboxed;
        std::vector<Object_Box> kept;
        const bool keep_all = n < KEEP_ALL_BOXES;
        boxed.reserve(n);
        if (keep_all) kept.reserve(n);
        for (size_t i = 0; i < n; i++) {
            Object_Entry &entry = List_Entries[i];
            if (entry.Kind != NOT_PLAIN)
                entry.Stops_Light = stops_light(static_cast<const Object *>(entry.Item),
                                                entry.Primitive) ? 1 : 0;
            if (entry.Item->Type == COMPOSITE_TYPE) {
                entry.Members =
                    Make_Member_Tree(static_cast<Composite_Object *>(entry.Item), threads, Eye_Reach);
                if (entry.Members != nullptr) entry.Direct = NOT_DIRECT;  // its tree answers it
            }
            Make_Union_Trees(entry.Item, threads, Eye_Reach);
            Object_Box box = Box_Of_Object(entry.Item);
            if (box.Usable && Fits_Tree(box.Bounds)) {
                boxed.push_back(static_cast<uint32_t>(i));
                if (keep_all || entry.Kind == NOT_PLAIN) kept.push_back(box);
            } else {
                unboxed.push_back(static_cast<uint32_t>(i));
            }
        }
        // Over a few objects the flat loop is quicker than any walk (an
        // object tested through its own operations and a queue weighs as
        // eight plain ones); the composites and big unions among them keep
        // their trees.
        size_t weight = 0;
        for (uint32_t i : boxed) weight += List_Entries[i].Kind == NOT_PLAIN ? 8 : 1;
        if (weight < TOP_TREE_WEIGHT) return;
        // When every object has a box, the slot of each is its place: the
        // list of them is given back before the build, whose peak it adds to.
        const size_t boxed_count = boxed.size();
        if (unboxed.empty()) std::vector<uint32_t>().swap(boxed);
        // The build asks for the boxes in turn, perhaps more than once over.
        size_t next_kept = 0, next_slot = 0;
        Top_Tree = Build_Bvh(
            boxed_count,
            [&](size_t slot, Box *bounds) {
                if (slot < next_slot) next_kept = 0;  // a new pass
                next_slot = slot + 1;
                const Object_Entry &entry = List_Entries[boxed.empty() ? slot : boxed[slot]];
                Object_Box box = keep_all                   ? kept[slot]
                                 : entry.Kind == NOT_PLAIN ? kept[next_kept++]
                                                           : Box_Of_Object(entry.Item);
                *bounds = box.Bounds;
                return box.Holds_Hits;
            },
            threads, Eye_Reach, [&] { std::vector<Object_Box>().swap(kept); }, TOP_SPLIT_VISIT);
        // The leaf order becomes the list of sources in place: a second list
        // of a million places would be held with it at the peak.
        Boxed_Entries = static_cast<uint32_t>(boxed_count);
        if (!boxed.empty())
            for (uint32_t &slot : Top_Tree.Order) slot = boxed[slot];
        std::vector<uint32_t>().swap(boxed);
        source.swap(Top_Tree.Order);  // the entries go into leaf order
        source.insert(source.end(), unboxed.begin(), unboxed.end());
    }
    // The entries into leaf order in place, cycle by cycle.
    std::vector<bool> placed(n, false);
    for (size_t start = 0; start < n; start++) {
        if (placed[start]) continue;
        Object_Entry first = List_Entries[start];
        size_t at = start;
        while (source[at] != start) {
            List_Entries[at] = List_Entries[source[at]];
            placed[at] = true;
            at = source[at];
        }
        List_Entries[at] = first;
        placed[at] = true;
    }
    std::vector<bool>().swap(placed);  // before rendering starts
    std::vector<uint32_t>().swap(source);
    // A node's children come after it: from the last node back, those
    // below a child are done when it is.
    const std::vector<Bvh_Node> &nodes = Top_Tree.Nodes;
    Top_Firsts.assign(BVH_WIDTH * nodes.size(), NO_POSITION);
    for (size_t k = nodes.size(); k-- > 0;)
        for (int c = 0; c < BVH_WIDTH; c++) {
            uint32_t least = NO_POSITION;
            const Bvh_Node &node = nodes[k];
            if (node.Count[c] > 0)
                for (uint32_t i = node.Child[c]; i < node.Child[c] + node.Count[c]; i++)
                    least = std::min(least, List_Entries[i].Position);
            else if (node.Lo[0][c] <= node.Hi[0][c])
                for (int g = 0; g < BVH_WIDTH; g++)
                    least = std::min(least, Top_Firsts[BVH_WIDTH * node.Child[c] + g]);
            Top_Firsts[BVH_WIDTH * k + c] = least;
        }
    First_Unsure = NO_POSITION;
    for (const Object_Entry &entry : List_Entries)
        if (!entry.Stops_Light) First_Unsure = std::min(First_Unsure, entry.Position);
    Top_Eye_Nodes = Nodes_From(Top_Tree, List_Eye, EYE_NODES);
    if (std::all_of(List_Entries.begin(), List_Entries.begin() + Boxed_Entries,
                    [](const Object_Entry &e) { return e.Kind == PLAIN_SPHERE; })) {
        Leaf_Start_Terms.reserve(Boxed_Entries);
        Leaf_Eye_Terms.reserve(Boxed_Entries);
        for (uint32_t i = 0; i < Boxed_Entries; i++) {
            const Sphere_Terms &t = List_Entries[i].Sphere;
            Leaf_Start_Terms.push_back({t.Center, t.Radius_Squared});
            Leaf_Eye_Terms.push_back({t.VP_Center_Offset, t.Radius_Squared,
                                      t.VP_Center_Distance_Squared, t.VP_Start_Inside});
        }
    }
    Hierarchy_Made = true;
}

Hierarchy_Size Object_Hierarchy_Size() {
    return {Boxed_Entries, List_Entries.size() - Boxed_Entries, Top_Tree.Nodes.size()};
}
