// Times Embree's bare single-ray queries over the objects of a scene in
// the NFF form that bench/scenes/make_flake.py and make_heightfield.py
// write: spheres ("s"), triangles ("p 3"), lights ("l") and the view ("v").
// On one thread it builds the scene, then traces one primary ray a pixel
// (rtcIntersect1), then the same again with one shadow ray (rtcOccluded1)
// from each hit towards each light, and prints the seconds of each.
// Built only by bench/compare-embree.sh (Debian's libembree-dev); nothing
// of trace needs it.
//
//   embree_rays SCENE.nff WIDTH HEIGHT
#include <embree3/rtcore.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Camera directions, hit points and light vectors are worked out in double with this type and
// narrowed to float only when a ray is filled in for Embree.
struct V3 {
    double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// The vector must not have zero length, as the division would then give NaN components.
V3 unit(V3 a) { return a * (1.0 / std::sqrt(dot(a, a))); }

// Read fills this and Build copies the two float arrays straight into Embree's buffers, so their
// packing must match the formats declared there: nine floats a triangle, four a sphere.
struct Scene_Text {
    V3 from{0, 0, -10}, at{0, 0, 0}, up{0, 1, 0};
    double angle = 45.0;
    std::vector<V3> lights;
    std::vector<float> spheres;    // x y z r
    std::vector<float> triangles;  // three corners of x y z
};

// Takes the file word by word, so line breaks inside an entry don't matter. Returns false only
// when the file cannot be opened.
bool Read(const char *path, Scene_Text *scene) {
    std::ifstream in(path);
    if (!in) return false;
    std::string word;
    while (in >> word) {
        if (word == "from") in >> scene->from.x >> scene->from.y >> scene->from.z;
        else if (word == "at") in >> scene->at.x >> scene->at.y >> scene->at.z;
        else if (word == "up") in >> scene->up.x >> scene->up.y >> scene->up.z;
        else if (word == "angle") in >> scene->angle;
        else if (word == "l") {
            // Only the position is read; a colour after it comes back as an unknown word, and the
            // last branch drops it with the rest of its line.
            V3 l;
            in >> l.x >> l.y >> l.z;
            scene->lights.push_back(l);
        } else if (word == "s") {
            float v[4];
            in >> v[0] >> v[1] >> v[2] >> v[3];
            scene->spheres.insert(scene->spheres.end(), v, v + 4);
        } else if (word == "p") {
            int n;
            in >> n;
            std::vector<float> corners(3 * n);
            for (float &f : corners) in >> f;
            // Every triangle shares corner 0: four corners give (0, 1, 2) and (0, 2, 3), and fewer
            // than three give none.
            for (int i = 1; i + 1 < n; i++) {  // a fan over the polygon
                const int at[3] = {0, i, i + 1};
                for (int c : at)
                    scene->triangles.insert(scene->triangles.end(), &corners[3 * c],
                                            &corners[3 * c] + 3);
            }
        } else {
            // Skips the whole line, so that the arguments of an entry not handled here are not
            // taken for keywords.
            std::string rest;
            std::getline(in, rest);
        }
    }
    return true;
}

// Makes at most one geometry for all triangles and one for all spheres; a kind with no members is
// left out. The caller owns the returned scene and must release it.
RTCScene Build(RTCDevice device, const Scene_Text &text) {
    RTCScene scene = rtcNewScene(device);
    if (!text.triangles.empty()) {
        const size_t n = text.triangles.size() / 9;
        RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        // Embree allocates and owns this buffer. No vertices are shared, so n triangles need 3 * n
        // of them.
        float *v = static_cast<float *>(rtcSetNewGeometryBuffer(
            g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), 3 * n));
        unsigned *index = static_cast<unsigned *>(rtcSetNewGeometryBuffer(
            g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), n));
        for (size_t i = 0; i < 9 * n; i++) v[i] = text.triangles[i];
        // With unshared vertices the indices just count up: triangle 2 uses vertices 6, 7 and 8.
        for (size_t i = 0; i < 3 * n; i++) index[i] = static_cast<unsigned>(i);
        rtcCommitGeometry(g);
        rtcAttachGeometry(scene, g);
        // The scene holds its own reference once the geometry is attached, so this gives up only
        // ours.
        rtcReleaseGeometry(g);
    }
    if (!text.spheres.empty()) {
        const size_t n = text.spheres.size() / 4;
        // Sphere points take centre and radius as four floats and need no index buffer.
        RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_SPHERE_POINT);
        float *v = static_cast<float *>(rtcSetNewGeometryBuffer(
            g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT4, 4 * sizeof(float), n));
        for (size_t i = 0; i < 4 * n; i++) v[i] = text.spheres[i];
        rtcCommitGeometry(g);
        rtcAttachGeometry(scene, g);
        rtcReleaseGeometry(g);
    }
    // The hierarchy is built here, and the scene must be committed before any ray is traced.
    rtcCommitScene(scene);
    return scene;
}

double Seconds_Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: embree_rays SCENE.nff WIDTH HEIGHT\n");
        return 2;
    }
    Scene_Text text;
    if (!Read(argv[1], &text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    RTCDevice device = rtcNewDevice("threads=1");
    // The build time covers filling the buffers as well as the commit, but not reading the file.
    auto start = std::chrono::steady_clock::now();
    RTCScene scene = Build(device, text);
    const double build = Seconds_Since(start);

    // A pinhole camera: the angle across the height (as trace's view of
    // the same scene, an up of length 1 at a distance of 1), square pixels.
    const V3 forward = unit(text.at - text.from);
    // With up (0, 1, 0) and forward (0, 0, 1) this gives right (1, 0, 0), and down becomes (0, -1,
    // 0), so rows run from the top of the picture.
    const V3 right = unit(cross(text.up, forward));
    const V3 down = cross(forward, right) * -1.0;
    // Dividing by 360 both halves the angle and turns degrees into radians: 45 gives tan(22.5
    // degrees), about 0.414.
    const double half = std::tan(text.angle * M_PI / 360.0);
    RTCIntersectContext context;
    long hits = 0, lit = 0;
    double times[2];
    // Pass 0 traces primary rays alone; pass 1 traces them again with the shadow rays, so times[1]
    // includes the primary work.
    for (int shadows = 0; shadows < 2; shadows++) {
        start = std::chrono::steady_clock::now();
        // Reset for each pass, so the printed counts are those of the second pass and hits are not
        // counted twice.
        hits = lit = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                // Samples pixel centres. In a 4 x 2 picture pixel (0, 0) gets u = -1.5 * half and
                // v = -0.5 * half, and neighbours lie 0.5 * half apart both ways.
                const double u = (2.0 * (x + 0.5) / width - 1.0) * half * width / height;
                const double v = (2.0 * (y + 0.5) / height - 1.0) * half;
                const V3 d = unit(forward + right * u + down * v);
                // Zeroes the fields not set below, such as the time and the flags.
                RTCRayHit rh{};
                rh.ray.org_x = float(text.from.x), rh.ray.org_y = float(text.from.y),
                rh.ray.org_z = float(text.from.z);
                rh.ray.dir_x = float(d.x), rh.ray.dir_y = float(d.y), rh.ray.dir_z = float(d.z);
                rh.ray.tnear = 0.0f;
                rh.ray.tfar = INFINITY;
                rh.ray.mask = ~0u;
                // Embree leaves this untouched on a miss, so it must start as invalid for the test
                // after the query to work.
                rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
                rtcInitIntersectContext(&context);
                rtcIntersect1(scene, &context, &rh);
                if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) continue;
                hits++;
                if (!shadows) continue;
                // Embree has shortened tfar to the hit, and since d has length 1 that is the
                // distance along it.
                const V3 p = text.from + d * rh.ray.tfar;
                for (const V3 &light : text.lights) {
                    const V3 to = light - p;
                    const double distance = std::sqrt(dot(to, to));
                    const V3 l = to * (1.0 / distance);
                    RTCRay ray{};
                    ray.org_x = float(p.x), ray.org_y = float(p.y), ray.org_z = float(p.z);
                    ray.dir_x = float(l.x), ray.dir_y = float(l.y), ray.dir_z = float(l.z);
                    // Starts a little way along the ray, so that the surface it leaves does not
                    // block it through rounding.
                    ray.tnear = 1.0e-4f;
                    // The direction has length 1, so the ray ends at the light and objects beyond
                    // it cast no shadow.
                    ray.tfar = float(distance);
                    ray.mask = ~0u;
                    rtcInitIntersectContext(&context);
                    rtcOccluded1(scene, &context, &ray);
                    if (ray.tfar >= 0.0f) lit++;  // set to -inf when blocked
                }
            }
        times[shadows] = Seconds_Since(start);
    }
    std::printf("build %.4f primary %.4f shadows %.4f hits %ld lit %ld\n", build, times[0],
                times[1], hits, lit);
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
    return 0;
}
