// Solid textures: the noise library and its tables, the colour patterns and
// colour maps, normal perturbation, image maps, and the transformations that
// move a texture with its object.
#ifndef TRACE_TEXTURE_H
#define TRACE_TEXTURE_H

#include <cstdint>

#include "frame.h"

// Noise tables, built once by Initialize_Noise and read-only afterwards.
extern const uint16_t crctab[256];
extern double RTable[267];
extern int16_t *hashTable;
extern double sintab[1000];
extern double frequency[10];
extern Vector Wave_Sources[10];

void Initialize_Noise();
void InitTextureTable();
void InitRTable();
uint16_t R(Vector *v);
uint16_t Crc16(const unsigned char *buf, int count);
void setup_lattice(double *x, double *y, double *z, int32_t *ix, int32_t *iy, int32_t *iz,
                   int32_t *jx, int32_t *jy, int32_t *jz, double *sx, double *sy, double *sz,
                   double *tx, double *ty, double *tz);
double Noise(double x, double y, double z);
void DNoise(Vector *result, double x, double y, double z);
double Turbulence(double x, double y, double z);
void DTurbulence(Vector *result, double x, double y, double z);
double cycloidal(double value);
double Triangle_Wave(double value);

// Colour patterns.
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

// Image maps.
void texture_map(Vector point, Texture *texture, Colour *colour);

// Normal perturbation.
void Perturb_Normal(Vector *result, Texture *texture, Vector *point, Vector *normal);
void waves(Vector point, Texture *texture, Vector *normal);
void ripples(Vector point, Texture *texture, Vector *normal);
void wrinkles(Vector point, Texture *texture, Vector *normal);
void bumps(Vector point, Texture *texture, Vector *normal);
void dents(Vector point, Texture *texture, Vector *normal);

// Moving a texture list with its owner (copy-on-write of shared layers).
void Translate_Texture(Texture **list, const Vector *v);
void Rotate_Texture(Texture **list, const Vector *v);
void Scale_Texture(Texture **list, const Vector *v);

#endif
