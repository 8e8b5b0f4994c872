#!/usr/bin/env python3
"""Writes fractal.dat: a fractal of 939 spheres, unbounded. A sphere of
radius 4 carries six spheres of 0.45 its radius on its six sides, and each
of those five more on the sides away from its parent, four levels down
(1 + 6 + 30 + 150 + 750 = 937), lit by two light spheres. The smallest
radius, 0.16, is well above the 0.0317 below which a sphere is never hit.

    python3 bench/scenes/make_fractal.py [output]
"""
import sys

RATIO = 0.45
LEVELS = 4
SIDES = [(1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1)]


def spheres(centre, radius, away, level, out):
    out.append((centre, radius, level))
    if level == LEVELS:
        return
    child = radius * RATIO
    for side in SIDES:
        if away is not None and side == tuple(-a for a in away):
            continue
        c = tuple(centre[k] + side[k] * (radius + child) for k in range(3))
        spheres(c, child, side, level + 1, out)


def main():
    name = sys.argv[1] if len(sys.argv) > 1 else "fractal.dat"
    found = []
    spheres((0.0, 0.0, 0.0), 4.0, None, 0, found)
    assert len(found) == 937
    colours = ["RED 0.9 GREEN 0.85 BLUE 0.8", "RED 0.8 GREEN 0.3 BLUE 0.2",
               "RED 0.2 GREEN 0.6 BLUE 0.9", "RED 0.9 GREEN 0.8 BLUE 0.2",
               "RED 0.3 GREEN 0.8 BLUE 0.4"]
    out = open(name, "w")
    w = out.write
    w("{ Benchmark: a fractal of 939 unbounded spheres (two of them lights),\n"
      "  written by make_fractal.py. }\n\n")
    w("DECLARE Shiny = TEXTURE AMBIENT 0.15 DIFFUSE 0.7 PHONG 0.6 PHONGSIZE 40.0 "
      "REFLECTION 0.3 END_TEXTURE\n\n")
    w("VIEW_POINT\n   LOCATION <9.0 7.0 -14.0>\n   RIGHT <1.333 0.0 0.0>\n"
      "   LOOK_AT <0.0 0.0 0.0>\nEND_VIEW_POINT\n\n")
    w("OBJECT SPHERE <0.0 0.0 0.0> 0.5 END_SPHERE TRANSLATE <-30.0 40.0 -30.0> "
      "LIGHT_SOURCE COLOUR RED 1.0 GREEN 1.0 BLUE 1.0 END_OBJECT\n")
    w("OBJECT SPHERE <0.0 0.0 0.0> 0.5 END_SPHERE TRANSLATE <35.0 15.0 -25.0> "
      "LIGHT_SOURCE COLOUR RED 0.5 GREEN 0.5 BLUE 0.6 END_OBJECT\n\n")
    for centre, radius, level in found:
        w("OBJECT SPHERE <%.6f %.6f %.6f> %.6f END_SPHERE TEXTURE Shiny COLOUR %s "
          "END_TEXTURE END_OBJECT\n" % (centre + (radius, colours[level])))
    out.close()


main()
