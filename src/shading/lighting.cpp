// The colour of a hit: the texture layers, ambient light, the light sources
// with their shadows and highlights, mirror reflection, light transmitted
// and refracted through transparent surfaces, and fog.
//
// Nothing here keeps state between calls: secondary rays and their colours
// live on the stack, so the code can run on several threads at once.
#include "shading/lighting.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/generator.h"
#include "core/math_errors.h"
#include "core/settings.h"
#include "core/statistics.h"
#include "core/text_output.h"
#include "geometry/scene_hits.h"
#include "shading/colour_patterns.h"
#include "shading/normal_perturbations.h"
#include "shading/trace_ray.h"

namespace {

// Determine_Surface_Colour walks the texture layers from the top, lights each through
// Compute_Reflected_Colour, sends what the layers let through to Refract and mixes in fog last.
// Compute_Reflected_Colour adds up Ambient, Diffuse and Reflect. For each light, Diffuse sends a
// shadow ray, and every blocker reported comes back through block_light and do_blocking into
// Determine_Surface_Colour, this time in shadow mode, where it multiplies the light's colour
// instead of computing a surface. Reflect and Refract recurse by handing new rays to Trace.
constexpr double LAYER_CUTOFF = 0.01;
constexpr double DITHER_DIVISOR = 32767.0;

inline Vector negated(const Vector &v) { return Vector{-v.x, -v.y, -v.z}; }

inline void normal_of(Vector *result, Intersection *hit) {
    hit->Shape->Methods->Normal(result, hit->Shape, &hit->Point);
}

// Traces a secondary ray one level deeper into colour.
inline void trace_secondary(Ray *ray, Colour *colour) {
    Trace_Level++;
    *colour = Colour{0.0, 0.0, 0.0, 0.0};
    // Reflect and Refract leave this flag to the code here; their ray has a new origin and
    // direction, so no earlier terms may count as valid.
    ray->Quadric_Terms_Valid = 0;
    Trace(ray, colour);
    Trace_Level--;
}

// A highlight takes the surface's colour on metal, the light's otherwise.
inline void add_highlight(const Texture *texture, double intensity, Colour *lit,
                          const Colour *light_colour, const Colour *layer) {
    const Colour *tint = texture->Metallic ? layer : light_colour;
    lit->Red += intensity * tint->Red;
    lit->Green += intensity * tint->Green;
    lit->Blue += intensity * tint->Blue;
}

// Whether adding Pow(c, power) * factor times the channels of tint to lit
// would leave every channel as it is, so that pow need not be called. For
// 0 < c < 1 and power >= n >= 1, c^power <= c^n, worked out here in at most
// 13 products. A term below 2^-55 of a channel (half its ulp) leaves it as
// it is; a bound of 2^59 c^n factor |tint| leaves room for far more than
// the roundings of pow and of the two products. Pow's only other effect is
// its underflow line under +z.
inline bool below_ulp(double bound, double channel, double to) {
    const double size = std::fabs(to);
    return size >= 0x1p-1000 && bound * std::fabs(channel) < size;
}
inline bool Highlight_Unseen(double c, double power, double factor, const Colour *tint,
                             const Colour *lit) {
    if (!(c > 0.0 && c < 1.0 && power >= 1.0 && factor >= 0x1p-50 && factor <= 0x1p50))
        return false;
    if (Options & OPTION_DEBUG) return false;
    int n = power >= 64.0 ? 64 : static_cast<int>(power);
    double q = 1.0, square = c;
    for (;;) {
        if (n & 1) q *= square;
        n >>= 1;
        if (n == 0) break;
        square *= square;
    }
    if (!(q >= 0x1p-1022)) return false;  // no subnormal steps
    const double bound = q * 0x1p59 * factor;
    return below_ulp(bound, tint->Red, lit->Red) && below_ulp(bound, tint->Green, lit->Green) &&
           below_ulp(bound, tint->Blue, lit->Blue);
}

// The eye's direction mirrored in the surface, which the Phong highlight of
// every light compares with the light's direction.
inline Vector mirrored_eye(const Vector &eye_direction, const Vector &normal) {
    double d = Dot_Product(normal, eye_direction);
    Vector m;
    if (d < 0.0) {
        m = normal;
        d = -d;
    } else {
        m = negated(normal);
    }
    return Add_Vector(eye_direction, Scale_Vector(m, 2.0 * d));
}

// length: that of light_direction.
inline void phong_light(const Texture *texture, const Vector &light_direction, double length,
                        const Vector &mirrored, Colour *lit, const Colour *light_colour,
                        const Colour *layer) {
    double c = Dot_Product(light_direction, mirrored);
    if (length == 0.0)
        c = 0.0;
    else
        c = c / length;
    if (c < 0.0) c = 0.0;

    const Colour *tint = texture->Metallic ? layer : light_colour;
    if (texture->Phong_Size != 1.0 &&
        Highlight_Unseen(c, texture->Phong_Size, texture->Phong, tint, lit))
        return;
    double intensity = texture->Phong_Size == 1.0 ? c : Pow(c, texture->Phong_Size);
    intensity *= texture->Phong;

    add_highlight(texture, intensity, lit, light_colour, layer);
}

// normal_length: the length of *normal, the same for every light.
inline void specular_light(const Texture *texture, const Vector &light_direction,
                           const Vector &reversed_eye, const Vector &normal, double normal_length,
                           Colour *lit, const Colour *light_colour, const Colour *layer) {
    Vector halfway = Scale_Vector(Add_Vector(light_direction, reversed_eye), 0.5);
    double a = normal_length;
    double b = Vector_Length(halfway);
    double c = Dot_Product(normal, halfway);
    if (a == 0.0 || b == 0.0)
        c = 0.0;
    else
        c = c / (a * b);
    if (c < 0.0) c = 0.0;

    double e = 1.0 / texture->Roughness;
    const Colour *tint = texture->Metallic ? layer : light_colour;
    if (e != 1.0 && Highlight_Unseen(c, e, texture->Specular, tint, lit)) return;
    double intensity = e == 1.0 ? c : Pow(c, e);
    intensity *= texture->Specular;

    add_highlight(texture, intensity, lit, light_colour, layer);
}

inline void diffuse_light(const Texture *texture, const Vector &light_direction,
                          const Vector &normal, Colour *lit, const Colour *light_colour,
                          const Colour *layer) {
    double c = Dot_Product(normal, light_direction);
    if (c < 0.0) c = -c;

    double intensity = texture->Brilliance == 1.0 ? c : Pow(c, texture->Brilliance);
    intensity *= texture->Diffuse;
    // The generator moves on whatever the randomness; a randomness of +0
    // takes +0 away, which leaves any intensity as it is.
    const double dither = static_cast<double>(prng::rand() & 0x7FFF);
    if (!(texture->Randomness == 0.0 && !std::signbit(texture->Randomness)))
        intensity -= texture->Randomness * dither / DITHER_DIVISOR;

    lit->Red += layer->Red * intensity * light_colour->Red;
    lit->Green += layer->Green * intensity * light_colour->Green;
    lit->Blue += layer->Blue * intensity * light_colour->Blue;
}

// The rays towards the first lights of the scene from a point, made before
// any is followed: each is a square root and a division that its shadow
// walk and its terms wait for; made together, two lights at a time in SSE2
// lanes (sqrtpd and divpd give the scalar operations' bits), the later
// lights' are ready when their turn comes. The arithmetic is do_light's; a
// light at the point (a distance of 0) is skipped before its direction is
// used. (The Phong term's length of the direction made here as well took
// the divider from the shadow walks' planes.)
constexpr int LIGHTS_AHEAD = 8;
struct Light_Ways {
    int count = 0;
    Vector direction[LIGHTS_AHEAD];
    double distance[LIGHTS_AHEAD];
};

void Ways_To_Lights(const Vector &point, Light_Ways *ways) {
    const Object *lights[LIGHTS_AHEAD];
    int count = 0;
    for (const Object *light = Frame.Light_Sources; light != nullptr && count < LIGHTS_AHEAD;
         light = light->Next_Light_Source)
        lights[count++] = light;
    ways->count = count;
#if defined(__SSE2__)
    const __m128d px = _mm_set1_pd(point.x), py = _mm_set1_pd(point.y), pz = _mm_set1_pd(point.z);
    for (int i = 0; i < count; i += 2) {
        // An odd light out is paired with itself.
        const Vector &a = lights[i]->Object_Center;
        const Vector &b = lights[i + 1 < count ? i + 1 : i]->Object_Center;
        const __m128d dx = _mm_sub_pd(_mm_set_pd(b.x, a.x), px);
        const __m128d dy = _mm_sub_pd(_mm_set_pd(b.y, a.y), py);
        const __m128d dz = _mm_sub_pd(_mm_set_pd(b.z, a.z), pz);
        const __m128d distance = _mm_sqrt_pd(
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz)));
        const __m128d k = _mm_div_pd(_mm_set1_pd(1.0), distance);
        const __m128d ux = _mm_mul_pd(dx, k), uy = _mm_mul_pd(dy, k), uz = _mm_mul_pd(dz, k);
        alignas(16) double x[2], y[2], z[2], d[2];
        _mm_store_pd(x, ux);
        _mm_store_pd(y, uy);
        _mm_store_pd(z, uz);
        _mm_store_pd(d, distance);
        for (int j = 0; j < 2 && i + j < count; j++) {
            ways->direction[i + j] = Vector{x[j], y[j], z[j]};
            ways->distance[i + j] = d[j];
        }
    }
#else
    for (int i = 0; i < count; i++) {
        Vector towards = Subtract_Vector(lights[i]->Object_Center, point);
        const double distance = Vector_Length(towards);
        ways->distance[i] = distance;
        if (distance == 0.0) continue;
        ways->direction[i] = Scale_Vector(towards, 1.0 / distance);
    }
#endif
}

}  // namespace

// ---------------------------------------------------------------- surface colour

void Determine_Surface_Colour(Intersection *hit, Colour *colour, Ray *ray, int shadow_ray) {
    if (!shadow_ray) *colour = Colour{0.0, 0.0, 0.0, 0.0};

    if (Options & OPTION_DEBUG) {
        const Colour *shape_colour = hit->Shape->Shape_Colour;
        if (shape_colour != nullptr)
            Out_Printf("Depth: %f Object %d Colour %f %f %f ", hit->Depth, hit->Shape->Type,
                       shape_colour->Red, shape_colour->Green, shape_colour->Blue);
        else
            Out_Printf("Depth: %f Object %d Colour NIL ", hit->Depth, hit->Shape->Type);
    }

    Texture *texture = hit->Shape->Shape_Texture;
    if (texture == nullptr) texture = hit->Object->Object_Texture;

    // Below Quality 6 a blocker still filters light by its plain colour, so
    // shadow mode goes through the layer loop at every quality.
    Colour filter{1.0, 1.0, 1.0, 1.0};
    int n = 1;
    for (Texture *layer_texture = texture; layer_texture != nullptr && filter.Alpha > LAYER_CUTOFF;
         layer_texture = layer_texture->Next_Texture) {
        Colour layer{0.0, 0.0, 0.0, 0.0};
        if (Quality <= 5) {
            if (hit->Shape->Shape_Colour != nullptr)
                layer = *hit->Shape->Shape_Colour;
            else if (hit->Object->Object_Colour != nullptr)
                layer = *hit->Object->Object_Colour;
            else
                layer = Colour{0.5, 0.5, 0.5, 0.0};
        } else {
            Colour_At(&layer, layer_texture, &hit->Point);
        }

        // In shadow mode nothing is lit: the debug line shows it as zero.
        Colour lit{0.0, 0.0, 0.0, 0.0};
        if (!shadow_ray) {
            Compute_Reflected_Colour(ray, layer_texture, hit, &layer, &lit);
            double k = 1.0 - layer.Alpha;
            colour->Red += lit.Red * filter.Alpha * k;
            colour->Green += lit.Green * filter.Alpha * k;
            colour->Blue += lit.Blue * filter.Alpha * k;
        }

        if (Options & OPTION_DEBUG) {
            Out_Printf("Surface %d\n", n);
            Out_Printf("   Emit: %6.4f %6.4f %6.4f %6.4f  Surf: %6.4f %6.4f %6.4f %6.4f\n",
                       lit.Red, lit.Green, lit.Blue, lit.Alpha, layer.Red, layer.Green,
                       layer.Blue, layer.Alpha);
            Out_Printf("   Filter_Colour:   %6.4f %6.4f %6.4f %6.4f  Final Colour: %6.4f %6.4f "
                       "%6.4f %6.4f  \n",
                       filter.Red, filter.Green, filter.Blue, filter.Alpha, colour->Red,
                       colour->Green, colour->Blue, colour->Alpha);
        }

        filter.Red *= layer.Red;
        filter.Green *= layer.Green;
        filter.Blue *= layer.Blue;
        filter.Alpha *= layer.Alpha;
        n++;
    }

    if (shadow_ray) {
        if (filter.Alpha < LAYER_CUTOFF) {
            *colour = Colour{0.0, 0.0, 0.0, 0.0};
        } else if (texture->Refraction > 0.0) {
            colour->Red *= texture->Refraction * filter.Red * filter.Alpha;
            colour->Green *= texture->Refraction * filter.Green * filter.Alpha;
            colour->Blue *= texture->Refraction * filter.Blue * filter.Alpha;
        } else {
            colour->Red *= filter.Red * filter.Alpha;
            colour->Green *= filter.Green * filter.Alpha;
            colour->Blue *= filter.Blue * filter.Alpha;
        }
        return;
    }

    if (filter.Alpha > LAYER_CUTOFF && Quality > 5) {
        Colour transmitted{0.0, 0.0, 0.0, 0.0};
        if (texture->Refraction > 0.0) {
            Vector normal;
            normal_of(&normal, hit);
            if (Quality > 7)
                Perturb_Normal(&normal, texture, &hit->Point, &normal);
            if (Dot_Product(ray->Direction, normal) > 0.0) normal = Scale_Vector(normal, -1.0);
            Refract(texture, &hit->Point, ray, &normal, &transmitted);
        } else {
            Refract(texture, &hit->Point, ray, nullptr, &transmitted);
        }
        colour->Red += filter.Red * transmitted.Red * filter.Alpha;
        colour->Green += filter.Green * transmitted.Green * filter.Alpha;
        colour->Blue += filter.Blue * transmitted.Blue * filter.Alpha;
    }

    if (Frame.Fog_Distance != 0.0) Fog(hit->Depth, &Frame.Fog_Colour, Frame.Fog_Distance, colour);
}

bool Always_Stops_Light(const Object *object, const Shape *shape) {
    // Follows the shadow branch of Determine_Surface_Colour: a first layer
    // of alpha exactly 0 leaves the filter's alpha at 0, and the light black.
    if (Options & OPTION_DEBUG) return false;  // each blocker is reported
    const Texture *texture = shape->Shape_Texture != nullptr ? shape->Shape_Texture
                                                             : object->Object_Texture;
    if (texture == nullptr) return false;
    if (Quality <= 5) {
        const Colour *plain = shape->Shape_Colour != nullptr ? shape->Shape_Colour
                                                             : object->Object_Colour;
        // Without a plain colour the layer loop falls back to grey of alpha 0, which is opaque.
        return plain == nullptr || plain->Alpha == 0.0;
    }
    // Only patterns whose alpha is the same at every point can be answered without a hit; the rest
    // give false.
    switch (texture->Colour_Pattern) {
    case NO_PATTERN: return true;
    case COLOUR_TEXTURE:
        return texture->Colour1.Plain == nullptr || texture->Colour1.Plain->Alpha == 0.0;
    default: return false;
    }
}

void Compute_Reflected_Colour(Ray *ray, Texture *texture, Intersection *hit, Colour *layer,
                              Colour *lit) {
    *lit = Colour{0.0, 0.0, 0.0, 0.0};
    if (texture == nullptr) texture = hit->Object->Object_Texture;

    if (Quality <= 1) {
        *lit = *layer;
        layer->Alpha = 0.0;
        return;
    }

    Vector normal;
    normal_of(&normal, hit);
    if (Quality >= 8)
        Perturb_Normal(&normal, texture, &hit->Point, &normal);
    if (Dot_Product(ray->Direction, normal) > 0.0) normal = Scale_Vector(normal, -1.0);

    Ambient(texture, &hit->Point, layer, lit);
    Diffuse(texture, &hit->Point, ray, &normal, layer, lit);
    if (Quality >= 8) Reflect(texture, &hit->Point, ray, &normal, lit);
}

// ---------------------------------------------------------------- light sources

void Ambient(Texture *texture, Vector * /*point*/, Colour *layer, Colour *lit) {
    if (texture->Ambient != 0.0) {
        lit->Red += texture->Ambient * layer->Red;
        lit->Green += texture->Ambient * layer->Green;
        lit->Blue += texture->Ambient * layer->Blue;
    }
}

// Dims the light colour at *context by a blocker; nonzero when no channel
// keeps enough light to count.
static int block_light(void *context, Intersection *blocker) {
    Colour *light_colour = static_cast<Colour *>(context);
    do_blocking(blocker->Object, blocker, light_colour);
    // All three channels must be dark before the search may stop; light left with red 0.2 and no
    // green or blue still counts. Blockers add up: two that each pass 0.08 leave 0.0064.
    return light_colour->Red < LAYER_CUTOFF && light_colour->Green < LAYER_CUTOFF &&
           light_colour->Blue < LAYER_CUTOFF;
}

void Diffuse(Texture *texture, Vector *point, Ray *eye, Vector *normal, Colour *layer,
             Colour *lit) {
    if (texture->Diffuse == 0.0 && texture->Specular == 0.0 && texture->Phong == 0.0) return;

    // What the highlights take of the eye and the normal is the same for
    // every light.
    Vector reversed_eye{0.0, 0.0, 0.0};
    double normal_length = 0.0;
    if (texture->Specular != 0.0) {
        reversed_eye = negated(eye->Direction);
        normal_length = Vector_Length(*normal);
    }
    Vector mirrored{0.0, 0.0, 0.0};
    if (texture->Phong > 0.0) mirrored = mirrored_eye(eye->Direction, *normal);

    // The light's ray from the point is ready: its shadow and its terms
    // (inlined in both loops; as a call, its branches went wrong more often).
    auto shade = [&](Object *light, double distance,
                     Ray *light_ray) __attribute__((always_inline)) {
        Colour light_colour = light->Object_Colour != nullptr ? *light->Object_Colour
                                                              : Colour{1.0, 1.0, 1.0, 0.0};
        // A point exactly at the light has no direction towards it.
        if (distance == 0.0) return;

        bool shadowed = Quality > 3 && Find_Blockers(Frame.Objects, light_ray, light, distance,
                                                     block_light, &light_colour);

        if (!shadowed) {
            const Vector &towards = light_ray->Direction;
            if (texture->Phong > 0.0)
                phong_light(texture, towards, Vector_Length(towards), mirrored, lit,
                            &light_colour, layer);
            if (texture->Specular > 0.0)
                specular_light(texture, towards, reversed_eye, *normal, normal_length, lit,
                               &light_colour, layer);
            if (texture->Diffuse > 0.0)
                diffuse_light(texture, towards, *normal, lit, &light_colour, layer);
        }
    };

    Object *light = Frame.Light_Sources;
    if (light != nullptr && light->Next_Light_Source != nullptr) {
        Light_Ways ways;
        Ways_To_Lights(*point, &ways);
        for (int n = 0; n < ways.count; n++, light = light->Next_Light_Source) {
            Ray light_ray;
            light_ray.Containing_Index = -1;
            light_ray.Initial = *point;
            light_ray.Quadric_Terms_Valid = 0;
            light_ray.Direction = ways.direction[n];
            shade(light, ways.distance[n], &light_ray);
        }
    }
    for (; light != nullptr; light = light->Next_Light_Source) {
        double distance;
        Ray light_ray;
        light_ray.Containing_Index = -1;
        do_light(light, &distance, &light_ray, point);
        shade(light, distance, &light_ray);
    }
}

// Gives a direction of length 1 and keeps the true distance apart, as Diffuse needs it to limit
// the shadow search. At distance 0 the direction stays zero and must not be used.
void do_light(Object *light, double *distance, Ray *light_ray, Vector *point) {
    light_ray->Initial = *point;
    light_ray->Quadric_Terms_Valid = 0;
    light_ray->Direction = Subtract_Vector(light->Object_Center, *point);
    *distance = Vector_Length(light_ray->Direction);
    if (*distance == 0.0) return;  // the caller skips this light
    double k = 1.0 / *distance;
    light_ray->Direction = Scale_Vector(light_ray->Direction, k);
}

void do_blocking(Object * /*blocker*/, Intersection *hit, Colour *light_colour) {
    Determine_Surface_Colour(hit, light_colour, nullptr, 1);
}

void do_phong(Texture *texture, Ray *light_ray, Vector eye_direction, Vector *normal, Colour *lit,
              Colour *light_colour, Colour *layer) {
    phong_light(texture, light_ray->Direction, Vector_Length(light_ray->Direction),
                mirrored_eye(eye_direction, *normal), lit, light_colour, layer);
}

void do_specular(Texture *texture, Ray *light_ray, Vector reversed_eye, Vector *normal,
                 Colour *lit, Colour *light_colour, Colour *layer) {
    specular_light(texture, light_ray->Direction, reversed_eye, *normal, Vector_Length(*normal),
                   lit, light_colour, layer);
}

void do_diffuse(Texture *texture, Ray *light_ray, Vector *normal, Colour *lit,
                Colour *light_colour, Colour *layer) {
    diffuse_light(texture, light_ray->Direction, *normal, lit, light_colour, layer);
}

// ---------------------------------------------------------------- secondary rays

void Reflect(Texture *texture, Vector *point, Ray *ray, Vector *normal, Colour *colour) {
    // Returning here saves a whole recursive trace for surfaces that are not mirrors.
    if (texture->Reflection == 0.0) return;
    Stats.Reflected_Rays_Traced++;

    double d = Dot_Product(ray->Direction, *normal);
    Vector m;
    if (d < 0.0) {
        m = *normal;
        d = -d;
    } else {
        m = negated(*normal);
    }

    Ray reflected;
    reflected.Direction = Add_Vector(ray->Direction, Scale_Vector(m, 2.0 * d));
    reflected.Initial = *point;
    // A mirrored ray stays in the medium it came from, so it inherits the same stack of containing
    // objects.
    Copy_Ray_Containers(&reflected, ray);

    Colour local;
    trace_secondary(&reflected, &local);

    colour->Red += texture->Reflection * local.Red;
    colour->Green += texture->Reflection * local.Green;
    colour->Blue += texture->Reflection * local.Blue;
}

void Refract(Texture *texture, Vector *point, Ray *ray, Vector *normal, Colour *colour) {
    Ray refracted;
    Colour local;

    // The straight path keeps direction and containers and adds the traced colour unscaled, while
    // the bent path below scales it by Refraction.
    if (normal == nullptr) {
        refracted.Initial = *point;
        refracted.Direction = ray->Direction;
        Copy_Ray_Containers(&refracted, ray);
        Stats.Transmitted_Rays_Traced++;
        trace_secondary(&refracted, &local);
        colour->Red += local.Red;
        colour->Green += local.Green;
        colour->Blue += local.Blue;
        return;
    }

    Stats.Refracted_Rays_Traced++;

    double d = Dot_Product(ray->Direction, *normal);
    Vector m;
    if (d < 0.0) {
        m = *normal;
        d = -d;
    } else {
        m = negated(*normal);
    }
    // Removes the part along the normal and leaves the sideways part: (0.6, -0.8, 0) against m =
    // (0, 1, 0) leaves (0.6, 0, 0).
    Vector tangent = Add_Vector(ray->Direction, Scale_Vector(m, d));

    // The ray's stack of refracting objects tells which two indices meet
    // here; objects are known by their top texture layer.
    Copy_Ray_Containers(&refracted, ray);
    double ratio;
    if (ray->Containing_Index == -1) {
        Ray_Enter(&refracted, texture);
        ratio = Frame.Atmosphere_IOR / texture->IOR;
    } else if (refracted.Container_Textures[refracted.Containing_Index] == texture) {
        // The ray is leaving the innermost object. It must come off the stack first, so that the
        // top then names the surrounding medium, or the atmosphere if the stack is empty.
        Ray_Exit(&refracted);
        double outside = refracted.Containing_Index == -1
                             ? Frame.Atmosphere_IOR
                             : refracted.Container_IORs[refracted.Containing_Index];
        ratio = texture->IOR / outside;
    } else {
        // Read before Ray_Enter changes the stack; afterwards the top would no longer be the
        // medium the ray comes from.
        double current = refracted.Container_IORs[refracted.Containing_Index];
        Ray_Enter(&refracted, texture);
        ratio = current / texture->IOR;
    }

    // One unit goes into the surface and the sideways part is scaled by the ratio. With tangent
    // (0.6, 0, 0), going from index 1 into 1.5 gives (0.4, -1, 0), or about (0.37, -0.93, 0) at
    // length 1.
    refracted.Direction =
        Normalise_Vector(Add_Vector(negated(m), Scale_Vector(tangent, ratio)));
    refracted.Initial = *point;
    trace_secondary(&refracted, &local);

    colour->Red += texture->Refraction * local.Red;
    colour->Green += texture->Refraction * local.Green;
    colour->Blue += texture->Refraction * local.Blue;
}

void Fog(double distance, Colour *fog_colour, double fog_distance, Colour *colour) {
    // The surface's share falls off exponentially: at a depth equal to fog_distance about 37% of
    // its colour is left and 63% is fog. Alpha is not touched.
    double f = Exp(-1.0 * distance / fog_distance);
    double g = 1.0 - f;
    colour->Red = colour->Red * f + fog_colour->Red * g;
    colour->Green = colour->Green * f + fog_colour->Green * g;
    colour->Blue = colour->Blue * f + fog_colour->Blue * g;
}
