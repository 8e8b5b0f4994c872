#!/usr/bin/env python3
"""Writes mesh.dat: a rolling landscape of 10,000 triangles (a height field
of 100 x 50 cells), in 100 patches of 100 triangles. Each patch is a union
bounded by a sphere, and each row of ten patches a composite bounded by a
sphere, so that a ray tests the triangles of the patches it passes near.

    python3 bench/scenes/make_mesh.py [output]
"""
import math
import sys

CELLS_X, CELLS_Z = 100, 50        # 2 triangles per cell
PATCH_X, PATCH_Z = 10, 5          # cells per patch
X0, X1, Z0, Z1 = -6.0, 6.0, 0.0, 10.0


def height(x, z):
    return (0.7 * math.sin(1.1 * x) * math.cos(0.8 * z)
            + 0.25 * math.sin(2.9 * x + 1.7 * z)
            + 0.1 * math.cos(5.3 * z - 0.7 * x))


def point(i, j):
    x = X0 + (X1 - X0) * i / CELLS_X
    z = Z0 + (Z1 - Z0) * j / CELLS_Z
    return (x, height(x, z), z)


def vec(p):
    return "<%.5f %.5f %.5f>" % p


def bounding_sphere(points, margin=0.01):
    cx = sum(p[0] for p in points) / len(points)
    cy = sum(p[1] for p in points) / len(points)
    cz = sum(p[2] for p in points) / len(points)
    r = max(math.dist((cx, cy, cz), p) for p in points) + margin
    return (cx, cy, cz), r


def main():
    out = open(sys.argv[1] if len(sys.argv) > 1 else "mesh.dat", "w")
    w = out.write
    w("{ Benchmark: a landscape of 10,000 triangles under two lights, written\n"
      "  by make_mesh.py. }\n\n")
    w("DECLARE Grass = TEXTURE COLOUR RED 0.35 GREEN 0.6 BLUE 0.25 "
      "AMBIENT 0.2 DIFFUSE 0.7 PHONG 0.3 END_TEXTURE\n\n")
    w("VIEW_POINT\n   LOCATION <0.0 4.5 -5.0>\n   RIGHT <1.333 0.0 0.0>\n"
      "   LOOK_AT <0.0 0.0 4.0>\nEND_VIEW_POINT\n\n")
    w("OBJECT SPHERE <0.0 0.0 0.0> 0.5 END_SPHERE TRANSLATE <-20.0 15.0 -10.0> "
      "LIGHT_SOURCE COLOUR RED 1.0 GREEN 1.0 BLUE 0.95 END_OBJECT\n")
    w("OBJECT SPHERE <0.0 0.0 0.0> 0.5 END_SPHERE TRANSLATE <15.0 8.0 20.0> "
      "LIGHT_SOURCE COLOUR RED 0.4 GREEN 0.4 BLUE 0.6 END_OBJECT\n\n")
    triangles = 0
    for pz in range(0, CELLS_Z, PATCH_Z):
        row_points = []
        patches = []
        for px in range(0, CELLS_X, PATCH_X):
            points = [point(i, j) for i in range(px, px + PATCH_X + 1)
                      for j in range(pz, pz + PATCH_Z + 1)]
            row_points += points
            lines = []
            for i in range(px, px + PATCH_X):
                for j in range(pz, pz + PATCH_Z):
                    a, b = point(i, j), point(i + 1, j)
                    c, d = point(i + 1, j + 1), point(i, j + 1)
                    lines.append("      TRIANGLE %s %s %s END_TRIANGLE\n" % (vec(a), vec(b), vec(c)))
                    lines.append("      TRIANGLE %s %s %s END_TRIANGLE\n" % (vec(a), vec(c), vec(d)))
                    triangles += 2
            centre, radius = bounding_sphere(points)
            patches.append("   OBJECT\n      UNION\n" + "".join("   " + l for l in lines) +
                           "      END_UNION\n      TEXTURE Grass END_TEXTURE\n"
                           "      BOUNDED_BY SPHERE %s %.5f END_SPHERE END_BOUND\n   END_OBJECT\n"
                           % (vec(centre), radius))
        centre, radius = bounding_sphere(row_points)
        w("COMPOSITE\n" + "".join(patches) +
          "   BOUNDED_BY SPHERE %s %.5f END_SPHERE END_BOUND\nEND_COMPOSITE\n\n" % (vec(centre), radius))
    assert triangles == 10000
    out.close()


main()
