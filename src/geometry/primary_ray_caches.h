// The primary-ray caches of the shapes.
#ifndef TRACE_GEOMETRY_PRIMARY_RAY_CACHES_H
#define TRACE_GEOMETRY_PRIMARY_RAY_CACHES_H

#include "scene/frame.h"

// Fills the primary-ray caches of every shape of the scene (spheres, planes,
// triangles, quadrics, in objects, composites, CSG trees and bounding
// shapes) for rays that start at eye, before the first ray is traced, so
// that render threads only read them.
void Fill_Primary_Ray_Caches(Object_Base *objects, const Vector *eye);

#endif
