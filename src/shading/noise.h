// The noise library of the solid textures: its tables, lattice noise, its
// gradient and turbulence, and the wave shapes of the patterns.
#ifndef TRACE_SHADING_NOISE_H
#define TRACE_SHADING_NOISE_H

#include <cstdint>

#include "core/vector.h"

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

#endif
