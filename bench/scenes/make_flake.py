#!/usr/bin/env python3
"""Writes flake.dat: a sphere flake of 7,381 unbounded spheres (default
four levels: 1 + 9 + 81 + 729 + 6561), each sphere carrying nine of a third
its radius (the first of radius 4), six around its equator and three above, turned to face away
from its parent; shiny, over no floor, lit by three light spheres.

    python3 bench/scenes/make_flake.py [levels] [output] [nff-output]

With a third name it also writes the same spheres, lights and camera in
the NFF format of the standard procedural database, for other tracers
(bench/compare-tachyon.sh).
"""
import math
import sys

RATIO = 1.0 / 3.0


def normalise(v):
    n = math.sqrt(sum(c * c for c in v))
    return tuple(c / n for c in v)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def frame(axis):
    """Two unit vectors at right angles to axis and to each other."""
    other = (1.0, 0.0, 0.0) if abs(axis[0]) < 0.9 else (0.0, 1.0, 0.0)
    u = normalise(cross(axis, other))
    return u, cross(axis, u)


def children(axis):
    """The nine directions of the children of a sphere whose parent lies
    along -axis: six a little below its equator, three above."""
    u, v = frame(axis)
    out = []
    for k in range(6):
        a = k * math.pi / 3.0
        e = -0.2  # a little below the equator, away from the top
        out.append(normalise(tuple(math.cos(a) * u[i] + math.sin(a) * v[i] + e * axis[i]
                                   for i in range(3))))
    for k in range(3):
        a = k * 2.0 * math.pi / 3.0 + math.pi / 6.0
        out.append(normalise(tuple(0.5 * (math.cos(a) * u[i] + math.sin(a) * v[i]) + axis[i]
                                   for i in range(3))))
    return out


def flake(centre, radius, axis, level, levels, out):
    out.append((centre, radius, level))
    if level == levels:
        return
    child = radius * RATIO
    for d in children(axis):
        c = tuple(centre[i] + d[i] * (radius + child) for i in range(3))
        flake(c, child, d, level + 1, levels, out)


def main():
    levels = int(sys.argv[1]) if len(sys.argv) > 1 else 4
    name = sys.argv[2] if len(sys.argv) > 2 else "flake.dat"
    found = []
    flake((0.0, 0.0, 0.0), 4.0, (0.0, 1.0, 0.0), 0, levels, found)
    colours = ["RED 0.8 GREEN 0.6 BLUE 0.4", "RED 0.7 GREEN 0.3 BLUE 0.2",
               "RED 0.3 GREEN 0.5 BLUE 0.8", "RED 0.8 GREEN 0.7 BLUE 0.3",
               "RED 0.4 GREEN 0.7 BLUE 0.4", "RED 0.6 GREEN 0.6 BLUE 0.6"]
    out = open(name, "w")
    w = out.write
    w("{ Benchmark: a sphere flake of %d unbounded spheres, %d levels, and three\n"
      "  light spheres, written by make_flake.py. }\n\n" % (len(found), levels))
    w("DECLARE Shiny = TEXTURE AMBIENT 0.1 DIFFUSE 0.7 PHONG 0.6 PHONGSIZE 40.0 "
      "REFLECTION 0.4 END_TEXTURE\n\n")
    w("VIEW_POINT\n   LOCATION <8.4 10.4 -15.6>\n   RIGHT <1.333 0.0 0.0>\n"
      "   LOOK_AT <0.0 0.8 0.0>\nEND_VIEW_POINT\n\n")
    for at, colour in (((-32.0, 48.0, -32.0), "RED 0.7 GREEN 0.7 BLUE 0.7"),
                       ((40.0, 24.0, -24.0), "RED 0.4 GREEN 0.4 BLUE 0.5"),
                       ((8.0, 36.0, 40.0), "RED 0.3 GREEN 0.3 BLUE 0.3")):
        w("OBJECT SPHERE <0.0 0.0 0.0> 0.5 END_SPHERE TRANSLATE <%.1f %.1f %.1f> "
          "LIGHT_SOURCE COLOUR %s END_OBJECT\n" % (at + (colour,)))
    w("\n")
    for centre, radius, level in found:
        w("OBJECT SPHERE <%.6f %.6f %.6f> %.6f END_SPHERE TEXTURE Shiny COLOUR %s "
          "END_TEXTURE END_OBJECT\n" % (centre + (radius, colours[level % len(colours)])))
    out.close()
    if len(sys.argv) > 3:
        nff = open(sys.argv[3], "w")
        w = nff.write
        w("v\nfrom 8.4 10.4 -15.6\nat 0.0 0.8 0.0\nup 0 1 0\nangle 53.13\nhither 0.001\n"
          "resolution 640 480\nb 0 0 0\n")
        for at in ((-32.0, 48.0, -32.0), (40.0, 24.0, -24.0), (8.0, 36.0, 40.0)):
            w("l %.1f %.1f %.1f\n" % at)
        w("f 0.8 0.6 0.4 0.7 0.4 40 0 1\n")
        for centre, radius, level in found:
            w("s %.6f %.6f %.6f %.6f\n" % (centre + (radius,)))
        nff.close()


main()
