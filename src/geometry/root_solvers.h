// Closed-form real roots of polynomials of degree 2, 3 and 4, highest power
// first. Roots come in the order the formulas produce them, not sorted.
#ifndef TRACE_VECT_H
#define TRACE_VECT_H

int solve_quadratic(const double *x, double *y);
int solve_cubic(const double *x, double *y);
int solve_quartic(const double *x, double *y);

#endif
