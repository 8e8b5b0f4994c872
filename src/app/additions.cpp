// The one table of what the program offers beyond its usage text. A new
// option letter, --word or environment variable gets its line here.
#include "app/additions.h"

#include <cstdio>

namespace {

// One row of the help list. Both strings are printed as they stand, so word carries whatever sign
// or placeholder the reader should see.
struct Addition {
    const char *word;
    const char *text;
};

// Rows are printed in this order. The table only describes: a row does not make a word work, and
// parse_option has its own cases for u and --exact-band, so a change there needs its row changed
// here too.
const Addition ADDITIONS[] = {
    {"u", "automatic bounding hierarchy: the same picture, fewer tests"},
    {"fp", "write a PNG file (default data.png; its lines wait in NAME.part for +c)"},
    {"dT", "display in colour (a terminal with 24-bit colour)"},
    {"--join OUTPUT PART...", "join band files rendered with +s/+e into one picture"},
    {"--join +wW +hH OUTPUT PART...", "the same for raw bands: base names, in picture order"},
    {"--import MODEL [OUTPUT]", "write a model (OBJ, PLY, STL, glTF, OFF, ...) as an include file"},
    {"--import ... --name NAME", "declare it as NAME (default: the model file's stem)"},
    {"--import ... --smooth", "compute vertex normals where the model has none"},
    {"--import ... --flat", "flat triangles only, whatever normals the model has"},
    {"--import ... --fit S", "scale and centre it into a box of size S standing on y = 0"},
    {"--exact-band", "with +a, a band's lines are those of the whole render"},
    {"Ctrl-C, SIGTERM, SIGHUP", "stop the render at its next pixel, saying how to continue it"},
    {"--help", "print this text"},
    {"--version", "print the version"},
    {"ORVO_THREADS=n", "render on n threads (default: every core, at most 256)"},
};

}  // namespace

void print_additions() {
    std::fputs(" Additions:\n", stdout);
    // The strings go through %s, so a percent sign in a row is printed and not taken as a
    // conversion.
    for (const Addition &a : ADDITIONS) std::printf("    %s = %s\n", a.word, a.text);
    std::fputs("\n", stdout);
}
