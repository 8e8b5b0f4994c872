// Moving a texture list with the object or shape that carries it. Shared
// layers are copied before they change.
#include "scene/texture_transformations.h"

#include "core/matrices.h"

static void Transform_Texture(Texture **list, const Transformation *t) {
    for (Texture **holder = list; *holder != nullptr; holder = &(*holder)->Next_Texture) {
        Texture *layer = *holder;

        // A plain layer has nothing to move.
        if ((layer->Colour_Pattern == NO_PATTERN || layer->Colour_Pattern == COLOUR_TEXTURE) &&
            layer->Bump_Pattern == NO_BUMPS)
            continue;

        if (layer->Constant_Flag) {
            layer = Copy_Texture(layer);
            *holder = layer;
            layer->Constant_Flag = 0;
        }

        if (layer->Texture_Transformation == nullptr)
            layer->Texture_Transformation = Get_Transformation();
        Compose_Transformations(layer->Texture_Transformation, t);

        if (layer->Colour_Pattern == CHECKER_TEXTURE_TEXTURE) {
            // Copies of a layer share its tile lists, so the lists are copied
            // before they are moved; otherwise every other holder of the
            // same tiles would move with this one.
            layer->Colour1.Tiles = Copy_Texture(layer->Colour1.Tiles);
            layer->Colour2.Tiles = Copy_Texture(layer->Colour2.Tiles);
            Transform_Texture(&layer->Colour1.Tiles, t);
            Transform_Texture(&layer->Colour2.Tiles, t);
        }
    }
}

void Translate_Texture(Texture **list, const Vector *v) {
    Transformation t;
    Get_Translation_Transformation(&t, v);
    Transform_Texture(list, &t);
}

void Rotate_Texture(Texture **list, const Vector *v) {
    Transformation t;
    Get_Rotation_Transformation(&t, v);
    Transform_Texture(list, &t);
}

void Scale_Texture(Texture **list, const Vector *v) {
    Transformation t;
    Get_Scaling_Transformation(&t, v);
    Transform_Texture(list, &t);
}
