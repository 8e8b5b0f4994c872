#!/usr/bin/env python3
"""Writes a height field of about N triangles (default 100,000), each its
own object, with a mirror ball above it and two distant light spheres:
heightfield.N.dat by default. The ball and the lights are far from most
triangles and every primary ray could meet them, so the boxes of the +u
hierarchy must keep them apart from the terrain near the camera.

    python3 bench/scenes/make_heightfield.py [N] [output] [nff-output]

With a third name it also writes the same scene in the NFF format of the
standard procedural database, for other tracers (bench/compare-tachyon.sh).
With --union (anywhere among the arguments) the triangles are one declared
OBJECT of a UNION bounded by six planes, placed once, as trace --import
writes a model, instead of an OBJECT each.

    python3 bench/scenes/make_heightfield.py [--union] [N] [output] [nff-output]
"""
import math
import sys


def height(x, z):
    return (0.6 * math.sin(0.7 * x) * math.cos(0.5 * z) + 0.25 * math.sin(2.3 * x + 1.1 * z)
            + 0.1 * math.cos(5.1 * z - 3.7 * x))


def main():
    union = "--union" in sys.argv
    args = [a for a in sys.argv if a != "--union"]
    n = int(args[1]) if len(args) > 1 else 100000
    name = args[2] if len(args) > 2 else "heightfield.%d.dat" % n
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

    if union:
        w("DECLARE Terrain = OBJECT\n   UNION\n")
        form = "      TRIANGLE %s %s %s END_TRIANGLE\n"
    else:
        form = "OBJECT TRIANGLE %s %s %s END_TRIANGLE TEXTURE Ground END_TEXTURE END_OBJECT\n"
    for i in range(cells):
        for j in range(cells):
            a, b, c, d = p(i, j), p(i + 1, j), p(i + 1, j + 1), p(i, j + 1)
            w(form % (a, b, c))
            w(form % (a, c, d))
    if union:
        # The heights stay within 0.95 of 0.
        w("   END_UNION\n   BOUNDED_BY INTERSECTION PLANE <1 0 0> 10.001 END_PLANE "
          "PLANE <-1 0 0> 10.001 END_PLANE PLANE <0 1 0> 1.0 END_PLANE PLANE <0 -1 0> 1.0 "
          "END_PLANE PLANE <0 0 1> 10.001 END_PLANE PLANE <0 0 -1> 10.001 END_PLANE "
          "END_INTERSECTION END_BOUND\n   TEXTURE Ground END_TEXTURE\nEND_OBJECT\n"
          "OBJECT Terrain END_OBJECT\n")
    out.close()
    if len(args) > 3:
        nff = open(args[3], "w")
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
