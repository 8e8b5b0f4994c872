#!/usr/bin/env python3
"""Writes a height field of about N triangles (default 100,000), each its
own object, with a mirror ball above it and two distant light spheres:
heightfield.N.dat by default. The ball and the lights are far from most
triangles and every primary ray could meet them, so the boxes of the +u
hierarchy must keep them apart from the terrain near the camera.

    python3 bench/scenes/make_heightfield.py [N] [output] [nff-output]

With a third name it also writes the same scene in the NFF format of the
standard procedural database, for other tracers (bench/compare-tachyon.sh).
"""
import math
import sys


def height(x, z):
    return (0.6 * math.sin(0.7 * x) * math.cos(0.5 * z) + 0.25 * math.sin(2.3 * x + 1.1 * z)
            + 0.1 * math.cos(5.1 * z - 3.7 * x))


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
    name = sys.argv[2] if len(sys.argv) > 2 else "heightfield.%d.dat" % n
    cells = max(1, int(math.sqrt(n / 2)))
    out = open(name, "w")
    w = out.write
    w("{ Benchmark: a height field of %d triangles, a mirror ball and two distant\n"
      "  lights, written by make_heightfield.py. }\n\n" % (2 * cells * cells))
    w("VIEW_POINT LOCATION <0.0 3.0 -11.0> RIGHT <1.333 0.0 0.0> LOOK_AT <0.0 0.0 0.0> "
      "END_VIEW_POINT\n")
    w("OBJECT SPHERE <0.0 0.0 0.0> 1.0 END_SPHERE TRANSLATE <-60.0 80.0 -60.0> "
      "LIGHT_SOURCE COLOUR RED 1.0 GREEN 1.0 BLUE 0.95 END_OBJECT\n")
    w("OBJECT SPHERE <0.0 0.0 0.0> 1.0 END_SPHERE TRANSLATE <70.0 40.0 -30.0> "
      "LIGHT_SOURCE COLOUR RED 0.4 GREEN 0.4 BLUE 0.5 END_OBJECT\n")
    w("OBJECT SPHERE <0.0 2.2 1.5> 1.3 END_SPHERE TEXTURE COLOUR RED 0.9 GREEN 0.9 BLUE 0.9 "
      "AMBIENT 0.05 DIFFUSE 0.2 REFLECTION 0.8 PHONG 0.9 PHONGSIZE 80.0 END_TEXTURE END_OBJECT\n")
    w("DECLARE Ground = TEXTURE COLOUR RED 0.45 GREEN 0.6 BLUE 0.3 AMBIENT 0.2 DIFFUSE 0.7 "
      "END_TEXTURE\n")

    def q(i, j):
        x = -10.0 + 20.0 * i / cells
        z = -10.0 + 20.0 * j / cells
        return (x, height(x, z), z)

    def p(i, j):
        return "<%.5f %.5f %.5f>" % q(i, j)

    for i in range(cells):
        for j in range(cells):
            a, b, c, d = p(i, j), p(i + 1, j), p(i + 1, j + 1), p(i, j + 1)
            w("OBJECT TRIANGLE %s %s %s END_TRIANGLE TEXTURE Ground END_TEXTURE END_OBJECT\n"
              % (a, b, c))
            w("OBJECT TRIANGLE %s %s %s END_TRIANGLE TEXTURE Ground END_TEXTURE END_OBJECT\n"
              % (a, c, d))
    out.close()
    if len(sys.argv) > 3:
        nff = open(sys.argv[3], "w")
        w = nff.write
        w("v\nfrom 0 3 -11\nat 0 0 0\nup 0 1 0\nangle 53.13\nhither 0.001\n"
          "resolution 640 480\nb 0 0 0\nl -60 80 -60\nl 70 40 -30\n")
        w("f 0.9 0.9 0.9 0.2 0.8 80 0 1\ns 0 2.2 1.5 1.3\n")
        w("f 0.45 0.6 0.3 0.7 0 1 0 1\n")
        corner = "%.5f %.5f %.5f\n"
        for i in range(cells):
            for j in range(cells):
                a, b, c, d = q(i, j), q(i + 1, j), q(i + 1, j + 1), q(i, j + 1)
                w("p 3\n" + corner % a + corner % b + corner % c)
                w("p 3\n" + corner % a + corner % c + corner % d)
        nff.close()


main()
