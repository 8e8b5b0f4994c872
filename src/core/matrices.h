// 4x4 matrices (row vectors, translation in row 3) and transformations,
// a matrix kept with its inverse.
#ifndef TRACE_MATRICES_H
#define TRACE_MATRICES_H

#include "core/vector.h"

void MZero(Matrix result);
void MIdentity(Matrix result);
void MTimes(Matrix result, const Matrix a, const Matrix b);
void MTranspose(Matrix result, const Matrix m);
void MTransformVector(Vector *result, const Vector *v, const Transformation *t);
void MInverseTransformVector(Vector *result, const Vector *v, const Transformation *t);
void Get_Scaling_Transformation(Transformation *t, const Vector *s);
void Get_Translation_Transformation(Transformation *t, const Vector *d);
void Get_Rotation_Transformation(Transformation *t, const Vector *angles);
void Compose_Transformations(Transformation *t1, const Transformation *t2);

#endif
