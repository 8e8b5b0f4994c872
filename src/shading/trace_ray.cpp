/*
 * Finds the nearest object along a ray and has Determine_Surface_Colour shade it; on a miss the
 * background colour set beforehand stays.
 */
#include "shading/trace_ray.h"

#include "core/settings.h"
#include "core/statistics.h"
#include "core/text_output.h"
#include "geometry/scene_hits.h"
#include "shading/lighting.h"

constinit thread_local int Trace_Level = 0;

void Trace(Ray *ray, Colour *colour) {
    Stats.Number_Of_Rays++;
    *colour = Colour{0.0, 0.0, 0.0, 0.0};
    // Returning before the fog colour is set keeps a level 6 ray black.
    if (Trace_Level > MAX_TRACE_LEVEL) return;

    if (Frame.Fog_Distance != 0.0) *colour = Frame.Fog_Colour;

    if (Options & OPTION_DEBUG) Out_Printf("Calculating intersections level %d\n", Trace_Level);

    // On equal depths the object earlier in the list keeps the hit.
    Intersection nearest;
    if (Nearest_Hit(Frame.Objects, ray, &nearest))
        Determine_Surface_Colour(&nearest, colour, ray, 0);
}
