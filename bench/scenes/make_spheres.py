#!/usr/bin/env python3
"""Writes a cloud of N unbounded spheres (default 10,000) in a fixed box
under two lights: spheres.N.dat by default. The radius shrinks as one over
the square root of N, so that the spheres' total cross-section, and with it
the number a ray meets on its way, stays the same for any N: the work of a
ray then grows only with the cost of finding its spheres.

    python3 bench/scenes/make_spheres.py [N] [output]
"""
import random
import sys


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    name = sys.argv[2] if len(sys.argv) > 2 else "spheres.%d.dat" % n
    rng = random.Random(17)
    size = 10.0                          # the cloud fills [-5, 5]^3
    radius = max(7.5 / n ** 0.5, 0.05)   # a half chord needs r > 0.0317
    out = open(name, "w")
    w = out.write
    w("{ Benchmark: %d unbounded spheres in a cloud under two lights, written\n"
      "  by make_spheres.py. }\n\n" % n)
    w("DECLARE Matte = TEXTURE AMBIENT 0.2 DIFFUSE 0.7 PHONG 0.4 PHONGSIZE 30.0 END_TEXTURE\n\n")
    w("VIEW_POINT\n   LOCATION <0.0 2.0 -16.0>\n   RIGHT <1.333 0.0 0.0>\n"
      "   LOOK_AT <0.0 0.0 0.0>\nEND_VIEW_POINT\n\n")
    w("OBJECT SPHERE <0.0 0.0 0.0> 0.5 END_SPHERE TRANSLATE <-20.0 25.0 -30.0> "
      "LIGHT_SOURCE COLOUR RED 1.0 GREEN 1.0 BLUE 1.0 END_OBJECT\n")
    w("OBJECT SPHERE <0.0 0.0 0.0> 0.5 END_SPHERE TRANSLATE <25.0 10.0 -20.0> "
      "LIGHT_SOURCE COLOUR RED 0.5 GREEN 0.5 BLUE 0.6 END_OBJECT\n\n")
    for _ in range(n):
        x, y, z = (rng.uniform(-size / 2, size / 2) for _ in range(3))
        r, g, b = (rng.uniform(0.2, 1.0) for _ in range(3))
        w("OBJECT SPHERE <%.4f %.4f %.4f> %.4f END_SPHERE TEXTURE Matte "
          "COLOUR RED %.3f GREEN %.3f BLUE %.3f END_TEXTURE END_OBJECT\n" % (x, y, z, radius, r, g, b))
    out.close()


main()
