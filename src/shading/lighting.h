// The colour of a hit: texture layers, ambient, diffuse, Phong and specular
// light with shadows, reflection, transmission, refraction and fog.
#ifndef TRACE_LIGHTING_H
#define TRACE_LIGHTING_H

#include "geometry/ray.h"

void Determine_Surface_Colour(Intersection *hit, Colour *colour, Ray *ray, int shadow_ray);
// Whether every hit of shape (of object) found by a shadow ray darkens the
// light fully: the colour its first texture layer gives is always opaque.
// Such a blocker ends the shadow test wherever in the list it stands, and
// looking at it has no effect beyond the counters.
bool Always_Stops_Light(const Object *object, const Shape *shape);

void Compute_Reflected_Colour(Ray *ray, Texture *texture, Intersection *hit, Colour *layer,
                              Colour *lit);
void Ambient(Texture *texture, Vector *point, Colour *layer, Colour *lit);
void Diffuse(Texture *texture, Vector *point, Ray *eye, Vector *normal, Colour *layer,
             Colour *lit);
void do_light(Object *light, double *distance, Ray *light_ray, Vector *point);
void do_blocking(Object *blocker, Intersection *hit, Colour *light_colour);
void do_phong(Texture *texture, Ray *light_ray, Vector eye_direction, Vector *normal, Colour *lit,
              Colour *light_colour, Colour *layer);
void do_specular(Texture *texture, Ray *light_ray, Vector reversed_eye, Vector *normal,
                 Colour *lit, Colour *light_colour, Colour *layer);
void do_diffuse(Texture *texture, Ray *light_ray, Vector *normal, Colour *lit,
                Colour *light_colour, Colour *layer);

void Reflect(Texture *texture, Vector *point, Ray *ray, Vector *normal, Colour *colour);
void Refract(Texture *texture, Vector *point, Ray *ray, Vector *normal, Colour *colour);
void Fog(double distance, Colour *fog_colour, double fog_distance, Colour *colour);

#endif
