// The counters of rays and intersection tests printed at the end of a run.
#ifndef TRACE_CORE_STATISTICS_H
#define TRACE_CORE_STATISTICS_H

#include <cstdint>

// Each thread counts into its own set; the render adds the sets of its
// workers into the main thread's. 64-bit so that big renders do not wrap.
struct Statistics {
    int64_t Number_Of_Pixels;
    int64_t Number_Of_Rays;
    int64_t Number_Of_Pixels_Supersampled;
    int64_t Ray_Sphere_Tests, Ray_Sphere_Tests_Succeeded;
    int64_t Ray_Plane_Tests, Ray_Plane_Tests_Succeeded;
    int64_t Ray_Triangle_Tests, Ray_Triangle_Tests_Succeeded;
    int64_t Ray_Quadric_Tests, Ray_Quadric_Tests_Succeeded;
    int64_t Ray_Quartic_Tests, Ray_Quartic_Tests_Succeeded;
    int64_t Bounding_Region_Tests, Bounding_Region_Tests_Succeeded;
    int64_t Calls_To_Noise, Calls_To_DNoise;
    int64_t Shadow_Ray_Tests, Shadow_Rays_Succeeded;
    int64_t Reflected_Rays_Traced;
    int64_t Refracted_Rays_Traced, Transmitted_Rays_Traced;
};

extern constinit thread_local Statistics Stats;

void Add_Statistics(Statistics *total, const Statistics *part);
// Takes back a part added before (the counts of work that was not used).
void Subtract_Statistics(Statistics *total, const Statistics *part);

#endif
