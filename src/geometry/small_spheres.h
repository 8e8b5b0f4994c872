// Spheres too small for any ray to hit. The sphere test counts a ray whose
// squared half chord is below the depth tolerance 0.001 as a miss, and the
// squared half chord is at most the squared radius: a sphere of radius
// below sqrt(0.001) (about 0.0316) is never hit, and a scene of such
// spheres renders empty.
#ifndef TRACE_GEOMETRY_SMALL_SPHERES_H
#define TRACE_GEOMETRY_SMALL_SPHERES_H

#include "scene/frame.h"

// The radius below which a sphere is never hit: sqrt(0.001).
extern const double SMALLEST_SEEN_RADIUS;

struct Unseen_Spheres {
    long count = 0;
    double smallest = 0.0;  // the smallest radius among them
};

// The spheres of the scene's objects, composites, CSG shapes and bounding
// shapes that are too small to be hit. Light-source objects are left out:
// their light shines whether or not their sphere can be seen.
Unseen_Spheres Find_Unseen_Spheres(Object_Base *objects);

// Warns once on the standard error when the scene has such spheres, naming
// the smallest radius and saying to scale the scene up.
void Warn_Of_Unseen_Spheres(Object_Base *objects);

#endif
