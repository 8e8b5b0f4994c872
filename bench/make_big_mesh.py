#!/usr/bin/env python3
"""Writes a big height field of triangles for measuring the memory and the
reading time of big meshes, in one of two forms:

  union    (default) NAME.inc holds the mesh as an imported model: one
           declared OBJECT of a UNION of the triangles, bounded by six
           planes, with a colour; NAME.dat places it under a camera and a
           light.
  objects  NAME.dat holds every triangle as an OBJECT of its own.

Numbers are written with 17 significant digits (%.17g), as an import
writes them. With --smooth the triangles are SMOOTH_TRIANGLEs, with the
normals of the height field at their vertices.

    python3 bench/make_big_mesh.py [-n TRIANGLES] [--form union|objects]
                                   [--smooth] [-o NAME]

TRIANGLES (default 1000000) is rounded to an even count of a grid of cells
as square as it divides into; NAME defaults to bighf.N. Measure with
/usr/bin/time -v (its "Maximum resident set size"), e.g.

    /usr/bin/time -v build/trace -iNAME.dat +w320 +h240 +u -ft

and the reading alone at +w1 +h1 with ORVO_THREADS=1.
"""
import argparse
import math

X0, X1, Z0, Z1 = -8.0, 8.0, -8.0, 8.0


def height(x, z):
    return 0.5 * math.sin(x) * math.cos(z) + 0.1 * math.sin(3.1 * x + 1.3 * z)


def normal(x, z):
    # -grad h, 1: the upward normal of y = h(x, z).
    dx = 0.5 * math.cos(x) * math.cos(z) + 0.31 * math.cos(3.1 * x + 1.3 * z)
    dz = -0.5 * math.sin(x) * math.sin(z) + 0.13 * math.cos(3.1 * x + 1.3 * z)
    return (-dx, 1.0, -dz)


def grid(triangles):
    """Cells across and deep: a product of half the count, near square."""
    cells = max(1, triangles // 2)
    deep = int(math.isqrt(cells))
    while cells % deep:
        deep -= 1
    return cells // deep, deep


def vec(p):
    return "<%.17g %.17g %.17g>" % p


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("-n", "--triangles", type=int, default=1000000)
    parser.add_argument("--form", choices=("union", "objects"), default="union")
    parser.add_argument("--smooth", action="store_true")
    parser.add_argument("-o", "--output")
    args = parser.parse_args()

    across, deep = grid(args.triangles)
    count = 2 * across * deep
    name = args.output or "bighf.%d" % count

    # Each vertex's text once: its point, and for smooth triangles its point
    # and normal.
    rows = []
    for j in range(deep + 1):
        z = Z0 + (Z1 - Z0) * j / deep
        row = []
        for i in range(across + 1):
            x = X0 + (X1 - X0) * i / across
            text = vec((x, height(x, z), z))
            if args.smooth:
                text += " " + vec(normal(x, z))
            row.append(text)
        rows.append(row)

    keyword, end = ("SMOOTH_TRIANGLE", "END_SMOOTH_TRIANGLE") if args.smooth else \
        ("TRIANGLE", "END_TRIANGLE")
    if args.form == "objects":
        keyword, end = "OBJECT " + keyword, end + " END_OBJECT"
        indent = ""
    else:
        indent = "      "

    def triangles(out):
        for j in range(deep):
            low, high = rows[j], rows[j + 1]
            for i in range(across):
                a, b, c, d = low[i], low[i + 1], high[i + 1], high[i]
                out.write("%s%s %s %s %s %s\n%s%s %s %s %s %s\n" %
                          (indent, keyword, a, b, c, end, indent, keyword, a, c, d, end))

    scene = ("VIEW_POINT LOCATION <0.0 9.0 -12.0> RIGHT <1.3333333333333333 0.0 0.0> "
             "LOOK_AT <0.0 0.0 0.0> END_VIEW_POINT\n"
             "OBJECT SPHERE <0.0 0.0 0.0> 0.5 END_SPHERE TRANSLATE <-10.0 20.0 -10.0> "
             "LIGHT_SOURCE COLOUR RED 1.0 GREEN 1.0 BLUE 1.0 END_OBJECT\n")
    what = "%d %s triangles, a height field of %d x %d cells" % (
        count, "smooth" if args.smooth else "flat", across, deep)

    if args.form == "objects":
        with open(name + ".dat", "w") as out:
            out.write("{ %s, one object each, written by make_big_mesh.py. }\n" % what)
            out.write(scene)
            triangles(out)
        print("wrote %s.dat: %s" % (name, what))
        return

    ys = [float(r.split()[1]) for row in rows for r in row]
    low = (X0, min(ys), Z0)
    high = (X1, max(ys), Z1)
    with open(name + ".inc", "w") as out:
        out.write("{ %s, written by make_big_mesh.py }\n" % what)
        out.write("{ place it with OBJECT Mesh END_OBJECT }\n")
        out.write("DECLARE Mesh = OBJECT\n   UNION\n")
        triangles(out)
        out.write("   END_UNION\n   BOUNDED_BY INTERSECTION")
        for axis in range(3):
            unit = [0, 0, 0]
            unit[axis] = 1
            out.write(" PLANE <%d %d %d> %.17g END_PLANE" % (tuple(unit) + (high[axis],)))
            unit[axis] = -1
            out.write(" PLANE <%d %d %d> %.17g END_PLANE" % (tuple(unit) + (-low[axis],)))
        out.write(" END_INTERSECTION END_BOUND\n"
                  "   TEXTURE COLOUR RED 0.75 GREEN 0.75 BLUE 0.75 END_TEXTURE\nEND_OBJECT\n")
    with open(name + ".dat", "w") as out:
        out.write("{ %s, as an imported model; written by make_big_mesh.py. }\n" % what)
        out.write(scene)
        out.write('INCLUDE "%s.inc"\nOBJECT Mesh END_OBJECT\n' % name.rsplit("/", 1)[-1])
    print("wrote %s.dat and %s.inc: %s" % (name, name, what))


main()
