// The colour patterns of a texture layer and its colour map.
#ifndef TRACE_SHADING_COLOUR_PATTERNS_H
#define TRACE_SHADING_COLOUR_PATTERNS_H

#include "scene/frame.h"

// The pattern functions share one signature: a point passed by value, so each may change its own
// copy, the texture that describes the layer, and a colour to write through. Colour_At takes its
// point by pointer; Compute_Colour takes a number and a map.
void Colour_At(Colour *colour, Texture *texture, Vector *point);
void Compute_Colour(Colour *colour, Colour_Map *map, double value);
void Bozo(Vector point, Texture *texture, Colour *colour);
void marble(Vector point, Texture *texture, Colour *colour);
void wood(Vector point, Texture *texture, Colour *colour);
void checker(Vector point, Texture *texture, Colour *colour);
void checker_texture(Vector point, Texture *texture, Colour *colour);
void spotted(Vector point, Texture *texture, Colour *colour);
void agate(Vector point, Texture *texture, Colour *colour);
void granite(Vector point, Texture *texture, Colour *colour);
void gradient(Vector point, Texture *texture, Colour *colour);

#endif
