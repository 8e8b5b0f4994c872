#!/usr/bin/env python3
"""Writes N unbounded triangles (default 1,000,000), each its own object,
in a wavy sheet under a light: triangles.N.dat by default. For timing the
build of the +u hierarchy (render at +w1 +h1 with and without +u).

    python3 bench/scenes/make_triangles.py [N] [output]
"""
import math
import sys


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000
    name = sys.argv[2] if len(sys.argv) > 2 else "triangles.%d.dat" % n
    cells = max(1, int(math.sqrt(n / 2)))
    out = open(name, "w")
    w = out.write
    w("{ %d unbounded triangles in a wavy sheet, written by make_triangles.py. }\n\n" % (2 * cells * cells))
    w("VIEW_POINT LOCATION <0.0 6.0 -12.0> RIGHT <1.333 0.0 0.0> LOOK_AT <0.0 0.0 0.0> END_VIEW_POINT\n")
    w("OBJECT SPHERE <0.0 0.0 0.0> 0.5 END_SPHERE TRANSLATE <-10.0 20.0 -10.0> "
      "LIGHT_SOURCE COLOUR RED 1.0 GREEN 1.0 BLUE 1.0 END_OBJECT\n")

    def p(i, j):
        x = -8.0 + 16.0 * i / cells
        z = -8.0 + 16.0 * j / cells
        return "<%.5f %.5f %.5f>" % (x, 0.5 * math.sin(x) * math.cos(z), z)

    for i in range(cells):
        for j in range(cells):
            a, b, c, d = p(i, j), p(i + 1, j), p(i + 1, j + 1), p(i, j + 1)
            w("OBJECT TRIANGLE %s %s %s END_TRIANGLE END_OBJECT\n" % (a, b, c))
            w("OBJECT TRIANGLE %s %s %s END_TRIANGLE END_OBJECT\n" % (a, c, d))
    out.close()


main()
