// The hot kernels of a render, one ray at a time: the intersection tests of
// the five primitives, the whole-object queries (the nearest hit and the
// shadow blockers of a scene of objects), the noise functions and the queue
// of hits.
//
//   build/kernels                          every kernel
//   build/kernels --benchmark_filter=Noise  some of them
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "geometry/bvh.h"
#include "geometry/objects.h"
#include "geometry/planes.h"
#include "geometry/quadrics.h"
#include "geometry/quartics.h"
#include "geometry/scene_hits.h"
#include "geometry/spheres.h"
#include "geometry/triangles.h"
#include "shading/noise.h"

namespace {

constexpr int RAYS = 1024;

// Rays from a point in front of the origin through a 32 x 32 grid that
// spans the unit shapes below and the space around them: about half hit.
const std::vector<Ray> &Test_Rays() {
    static std::vector<Ray> rays = [] {
        std::vector<Ray> list(RAYS);
        for (int i = 0; i < RAYS; i++) {
            Ray &r = list[static_cast<size_t>(i)];
            std::memset(&r, 0, sizeof r);
            r.Initial = Vector{0.1, 0.2, -5.0};
            Vector d{(i % 32 - 16) / 10.0, (i / 32 - 16) / 10.0, 5.0};
            double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            r.Direction = Vector{d.x / length, d.y / length, d.z / length};
            r.Containing_Index = -1;
        }
        return list;
    }();
    return rays;
}

// Each ray is tested as a new ray, without the quadric's cached products.
template <typename Test>
void Run_Rays(benchmark::State &state, Test test) {
    std::vector<Ray> rays = Test_Rays();
    int hits = 0;
    for (auto _ : state) {
        for (Ray &ray : rays) {
            ray.Quadric_Terms_Valid = 0;
            hits += test(&ray);
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * RAYS);
}

void BM_Ray_Sphere(benchmark::State &state) {
    Sphere *s = Get_Sphere_Shape();
    s->Center = Vector{0.0, 0.0, 0.0};
    s->Radius = 1.0;
    s->Radius_Squared = 1.0;
    s->Inverse_Radius = 1.0;
    Run_Rays(state, [&](Ray *ray) {
        double d1, d2;
        return Intersect_Sphere(ray, s, &d1, &d2);
    });
}
BENCHMARK(BM_Ray_Sphere);

void BM_Ray_Plane(benchmark::State &state) {
    Plane *p = Get_Plane_Shape();
    p->Unit_Normal = Vector{0.0, 0.6, -0.8};
    p->Offset = -0.5;
    Run_Rays(state, [&](Ray *ray) {
        double d;
        return Intersect_Plane(ray, p, &d);
    });
}
BENCHMARK(BM_Ray_Plane);

void BM_Ray_Triangle(benchmark::State &state) {
    Triangle *t = Get_Triangle_Shape();
    t->P1 = Vector{-1.0, -1.0, 0.0};
    t->P2 = Vector{1.0, -1.0, 0.2};
    t->P3 = Vector{0.0, 1.0, -0.1};
    Compute_Triangle(t);
    Run_Rays(state, [&](Ray *ray) {
        double d;
        return Intersect_Triangle(ray, t, &d);
    });
}
BENCHMARK(BM_Ray_Triangle);

void BM_Ray_Quadric(benchmark::State &state) {
    // A cylinder x^2 + z^2 = 1 along y.
    Quadric *q = Get_Quadric_Shape();
    q->Square_Terms = Vector{1.0, 0.0, 1.0};
    q->Cross_Terms = Vector{0.0, 0.0, 0.0};
    q->Linear_Terms = Vector{0.0, 0.0, 0.0};
    q->Constant_Term = -1.0;
    q->Has_Second_Order_Terms = 1;
    Run_Rays(state, [&](Ray *ray) {
        double d1, d2;
        return Intersect_Quadric(ray, q, &d1, &d2);
    });
}
BENCHMARK(BM_Ray_Quadric);

void BM_Ray_Quartic(benchmark::State &state) {
    // A torus (x^2 + y^2 + z^2 + R^2 - r^2)^2 - 4 R^2 (x^2 + y^2), R = 1, r = 0.4,
    // in the term order x^4, x^3 y, ... (35 terms).
    Quartic *q = Get_Quartic_Shape();
    double *c = q->Coefficients;
    const double R2 = 1.0, r2 = 0.16, k = R2 - r2;
    c[0] = c[20] = c[30] = 1.0;         // x^4, y^4, z^4
    c[4] = c[7] = c[23] = 2.0;          // x^2 y^2, x^2 z^2, y^2 z^2
    c[9] = c[25] = 2.0 * k - 4.0 * R2;  // x^2, y^2
    c[32] = 2.0 * k;                    // z^2
    c[34] = k * k;
    Run_Rays(state, [&](Ray *ray) {
        double depths[4];
        return Intersect_Quartic(ray, q, depths);
    });
}
BENCHMARK(BM_Ray_Quartic);

// ---------------------------------------------------------------- whole objects

// A scene like bench/grid1000.dat: 1000 plain spheres of radius
// 1.25 on a grid 3.125 apart, and an eye above it. The objects are linked in
// the order of the grid.
struct Sphere_Grid {
    std::vector<Object_Base *> objects;
    Vector eye{0.0, 200.0, -230.0};
    Sphere_Grid() {
        for (int i = 0; i < 1000; i++) {
            Sphere *s = Get_Sphere_Shape();
            s->Center = Vector{-48.4375 + 3.125 * (i % 32), 1.25, -48.4375 + 3.125 * (i / 32)};
            s->Radius = 1.25;
            s->Radius_Squared = 1.5625;
            s->Inverse_Radius = 0.8;
            Object *o = Get_Object();
            o->Shape = s;
            s->Parent_Object = o;
            if (!objects.empty()) objects.back()->Next_Object = o;
            objects.push_back(o);
        }
    }
};

const Sphere_Grid &Grid() {
    static Sphere_Grid grid;
    return grid;
}

// Rays from the eye through a 32 x 32 grid over the spheres: a quarter of
// them end on a sphere.
std::vector<Ray> Eye_Rays(const Vector &eye) {
    std::vector<Ray> rays(RAYS);
    for (int i = 0; i < RAYS; i++) {
        Ray &r = rays[static_cast<size_t>(i)];
        std::memset(&r, 0, sizeof r);
        r.Initial = eye;
        Vector target{-50.0 + 100.0 * (i % 32) / 31.0, 0.0, -50.0 + 100.0 * (i / 32) / 31.0};
        Vector d{target.x - eye.x, target.y - eye.y, target.z - eye.z};
        double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        r.Direction = Vector{d.x / length, d.y / length, d.z / length};
        r.Containing_Index = -1;
    }
    return rays;
}

// The nearest hit of each ray among the 1000 objects, asked as Trace asks;
// items are object tests. Arg 0: every object's own Intersect through a
// queue, as before the flat list; 1: the walk of the linked list; 2: the
// flat list; 3: the flat list for the primary ray.
void BM_Nearest_Hit(benchmark::State &state) {
    pq_init();
    const Sphere_Grid &grid = Grid();
    const int how = static_cast<int>(state.range(0));
    Scene_Item *first = grid.objects.front();
    Forget_Object_List();
    if (how >= 2) Make_Object_List(grid.objects.front(), &grid.eye);
    std::vector<Ray> rays = Eye_Rays(grid.eye);
    int hits = 0;
    for (auto _ : state) {
        for (Ray &ray : rays) {
            VP_Ray = how == 3 ? &ray : nullptr;
            Intersection hit;
            if (how == 0) {
                bool found = false;
                for (Scene_Item *o = first; o != nullptr; o = o->Next_Object) {
                    Intersection h;
                    if (o->Methods->Intersect(o, &ray, &h) && (!found || hit.Depth > h.Depth)) {
                        hit = h;
                        found = true;
                    }
                }
                hits += found;
            } else {
                hits += Nearest_Hit(first, &ray, &hit);
            }
        }
    }
    VP_Ray = nullptr;
    Forget_Object_List();
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * RAYS * 1000);
}
BENCHMARK(BM_Nearest_Hit)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

int Count_Blocker(void *context, Intersection *) {
    ++*static_cast<int *>(context);
    return 0;
}

// The shadow rays from points on the floor under the spheres towards a
// light above them, through all 1000 objects (nothing ever says "blocked",
// so every object is asked); items are object tests. Arg 0: every object's
// own All_Intersections and a queue, as Diffuse did before; 1: the walk of
// the linked list; 2: the flat list.
void BM_Shadow_Blockers(benchmark::State &state) {
    pq_init();
    const Sphere_Grid &grid = Grid();
    const int how = static_cast<int>(state.range(0));
    Scene_Item *first = grid.objects.front();
    Forget_Object_List();
    if (how == 2) Make_Object_List(grid.objects.front(), &grid.eye);
    const Vector light{-100.0, 200.0, -100.0};
    std::vector<Ray> rays(RAYS);
    std::vector<double> distances(RAYS);
    for (int i = 0; i < RAYS; i++) {
        Vector from{-50.0 + 100.0 * (i % 32) / 31.0, 0.0, -50.0 + 100.0 * (i / 32) / 31.0};
        Vector d{light.x - from.x, light.y - from.y, light.z - from.z};
        double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        Ray &r = rays[static_cast<size_t>(i)];
        std::memset(&r, 0, sizeof r);
        r.Initial = from;
        r.Direction = Vector{d.x / length, d.y / length, d.z / length};
        distances[static_cast<size_t>(i)] = length;
    }
    int blockers = 0;
    for (auto _ : state) {
        for (int i = 0; i < RAYS; i++) {
            Ray *ray = &rays[static_cast<size_t>(i)];
            double distance = distances[static_cast<size_t>(i)];
            if (how == 0) {
                Prioq *queue = pq_new(PRIOQ_SLOTS);
                for (Scene_Item *o = first; o != nullptr; o = o->Next_Object) {
                    o->Methods->All_Intersections(o, ray, queue);
                    while (Intersection *h = pq_get_highest(queue)) {
                        if (h->Depth < distance - 0.001 && h->Depth > 0.001)
                            Count_Blocker(&blockers, h);
                        pq_delete_highest(queue);
                    }
                }
                pq_free(queue);
            } else {
                Find_Blockers(first, ray, nullptr, distance, Count_Blocker, &blockers);
            }
        }
    }
    Forget_Object_List();
    benchmark::DoNotOptimize(blockers);
    state.SetItemsProcessed(state.iterations() * RAYS * 1000);
}
BENCHMARK(BM_Shadow_Blockers)->Arg(0)->Arg(1)->Arg(2);

void Noise_Tables() {
    static bool ready = false;
    if (!ready) Initialize_Noise();
    ready = true;
}

void BM_Noise(benchmark::State &state) {
    Noise_Tables();
    double sum = 0.0, x = 0.0;
    for (auto _ : state) {
        sum += Noise(x, x * 0.7 + 0.3, x * 1.3 - 2.0);
        x += 0.0137;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Noise);

// The hierarchy over a million triangles of a wavy sheet (their boxes from
// the triangles themselves), on 1 and on 8 threads; reports nodes and bytes
// per triangle.
static void BM_Build_Hierarchy(benchmark::State &state) {
    const int cells = 708;  // 2 * 708 * 708 = 1,002,528 triangles
    std::vector<Box> boxes;
    auto height = [](double x, double z) { return 0.5 * std::sin(x) * std::cos(z); };
    for (int i = 0; i < cells; i++)
        for (int j = 0; j < cells; j++) {
            double x0 = -8.0 + 16.0 * i / cells, x1 = -8.0 + 16.0 * (i + 1) / cells;
            double z0 = -8.0 + 16.0 * j / cells, z1 = -8.0 + 16.0 * (j + 1) / cells;
            Triangle *t = Get_Triangle_Shape();
            for (int half = 0; half < 2; half++) {
                t->P1 = {x0, height(x0, z0), z0};
                t->P2 = half ? Vector{x1, height(x1, z1), z1} : Vector{x1, height(x1, z0), z0};
                t->P3 = half ? Vector{x0, height(x0, z1), z1} : Vector{x1, height(x1, z1), z1};
                Compute_Triangle(t);
                boxes.push_back(Boxes_Of_Shape(t).Surface);
            }
        }
    std::vector<uint8_t> holds(boxes.size(), 1);
    size_t nodes = 0;
    for (auto _ : state) {
        Bvh_Tree tree = Build_Bvh(boxes, holds, static_cast<unsigned>(state.range(0)));
        nodes = tree.Nodes.size();
        benchmark::DoNotOptimize(tree.Nodes.data());
    }
    state.counters["nodes_per_triangle"] = static_cast<double>(nodes) / boxes.size();
    state.counters["bytes_per_triangle"] =
        static_cast<double>(nodes * sizeof(Bvh_Node)) / boxes.size();
}
BENCHMARK(BM_Build_Hierarchy)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DNoise(benchmark::State &state) {
    Noise_Tables();
    Vector sum{0.0, 0.0, 0.0};
    double x = 0.0;
    for (auto _ : state) {
        Vector v;
        DNoise(&v, x, x * 0.7 + 0.3, x * 1.3 - 2.0);
        sum.x += v.x;
        x += 0.0137;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DNoise);

// A queue filled with n hits in a scrambled order of depth, then emptied
// nearest first, as shadow rays and CSG walk their hits.
void BM_Queue(benchmark::State &state) {
    pq_init();
    const int n = static_cast<int>(state.range(0));
    std::vector<Intersection> hits(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        std::memset(&hits[static_cast<size_t>(i)], 0, sizeof(Intersection));
        hits[static_cast<size_t>(i)].Depth = static_cast<double>((i * 37) % n) + 0.5;
    }
    double sum = 0.0;
    for (auto _ : state) {
        Prioq *q = pq_new(PRIOQ_SLOTS);
        for (const Intersection &hit : hits) pq_add(q, &hit);
        while (Intersection *top = pq_get_highest(q)) {
            sum += top->Depth;
            pq_delete_highest(q);
        }
        pq_free(q);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Queue)->Arg(2)->Arg(8)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
