#include "shading/trace_ray.h"

#include "core/settings.h"
#include "core/statistics.h"
#include "core/text_output.h"
#include "shading/lighting.h"

constinit thread_local int Trace_Level = 0;

void Trace(Ray *ray, Colour *colour) {
    Stats.Number_Of_Rays++;
    *colour = Colour{0.0, 0.0, 0.0, 0.0};
    if (Trace_Level > MAX_TRACE_LEVEL) return;

    if (Frame.Fog_Distance != 0.0) *colour = Frame.Fog_Colour;

    if (Options & OPTION_DEBUG) Out_Printf("Calculating intersections level %d\n", Trace_Level);

    Intersection nearest, hit;
    bool found = false;
    for (Scene_Item *object = Frame.Objects; object != nullptr; object = object->Next_Object) {
        if (object->Methods->Intersect(object, ray, &hit)) {
            // On equal depths the object earlier in the list keeps the hit.
            if (!found || nearest.Depth > hit.Depth) {
                nearest = hit;
                found = true;
            }
        }
    }
    if (found) Determine_Surface_Colour(&nearest, colour, ray, 0);
}
