#!/bin/sh
# Makes the gallery's imported model: a trefoil knot as a tube, written as
# a Wavefront OBJ file with its vertex normals and an MTL colour, as a
# modelling tool would (right-handed, +y up), then imported with
# trace --import into knot.inc for examples/knot.dat.
#
#   examples/make-knot.sh [SEGMENTS [SIDES]]     (default 80 9)
#
# TRACE names the program (default: build/trace of this checkout). The OBJ
# and MTL files are left in examples/ beside knot.inc.
set -eu

examples=$(cd "$(dirname "$0")" && pwd)
trace=${TRACE:-$examples/../build/trace}
segments=${1:-80}
sides=${2:-9}

cd "$examples"
printf 'newmtl brass\nKd 0.85 0.6 0.25\n' > knot.mtl
awk -v n="$segments" -v m="$sides" 'BEGIN {
    pi = 3.14159265358979; r = 0.45
    print "# A trefoil knot, " n " x " m " quads, made by make-knot.sh"
    print "mtllib knot.mtl"
    for (i = 0; i < n; i++) {
        u = 2 * pi * i / n
        # The centre line, its tangent and its second derivative.
        cx = sin(u) + 2 * sin(2 * u); cy = cos(u) - 2 * cos(2 * u); cz = -sin(3 * u)
        tx = cos(u) + 4 * cos(2 * u); ty = -sin(u) + 4 * sin(2 * u); tz = -3 * cos(3 * u)
        ax = -sin(u) - 8 * sin(2 * u); ay = -cos(u) + 8 * cos(2 * u); az = 9 * sin(3 * u)
        # b = t x a, then n = b x t, both made unit.
        bx = ty * az - tz * ay; by = tz * ax - tx * az; bz = tx * ay - ty * ax
        nx = by * tz - bz * ty; ny = bz * tx - bx * tz; nz = bx * ty - by * tx
        lb = sqrt(bx * bx + by * by + bz * bz); ln = sqrt(nx * nx + ny * ny + nz * nz)
        for (j = 0; j < m; j++) {
            v = 2 * pi * j / m
            ox = cos(v) * nx / ln + sin(v) * bx / lb
            oy = cos(v) * ny / ln + sin(v) * by / lb
            oz = cos(v) * nz / ln + sin(v) * bz / lb
            printf "v %.6f %.6f %.6f\n", cx + r * ox, cy + r * oy, cz + r * oz
            printf "vn %.6f %.6f %.6f\n", ox, oy, oz
        }
    }
    print "usemtl brass"
    for (i = 0; i < n; i++) {
        for (j = 0; j < m; j++) {
            a = i * m + j + 1; b = i * m + (j + 1) % m + 1
            c = ((i + 1) % n) * m + (j + 1) % m + 1; d = ((i + 1) % n) * m + j + 1
            printf "f %d//%d %d//%d %d//%d %d//%d\n", a, a, b, b, c, c, d, d
        }
    }
}' > knot.obj
"$trace" --import knot.obj knot.inc --fit 3
echo "$examples/knot.inc"
