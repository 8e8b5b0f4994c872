// Normal perturbation: waves, ripples, wrinkles, bumps and dents.
#ifndef TRACE_SHADING_NORMAL_PERTURBATIONS_H
#define TRACE_SHADING_NORMAL_PERTURBATIONS_H

#include "scene/frame.h"

void Perturb_Bumped_Normal(Vector *result, Texture *texture, Vector *point, Vector *normal);

// Without a bump pattern the normal stays as it is, without a call.
inline void Perturb_Normal(Vector *result, Texture *texture, Vector *point, Vector *normal) {
    if (texture->Bump_Pattern == 0) {
        *result = *normal;
        return;
    }
    Perturb_Bumped_Normal(result, texture, point, normal);
}

void waves(Vector point, Texture *texture, Vector *normal);
void ripples(Vector point, Texture *texture, Vector *normal);
void wrinkles(Vector point, Texture *texture, Vector *normal);
void bumps(Vector point, Texture *texture, Vector *normal);
void dents(Vector point, Texture *texture, Vector *normal);

#endif
