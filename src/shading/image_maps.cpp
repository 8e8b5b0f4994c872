// Image maps: the colour of a picture's pixel at a texture-space point,
// projected along the axes of Texture_Gradient. Called while rendering,
// from several threads: it only reads.
#include "shading/image_maps.h"

#include <cmath>
#include <cstdint>

#include "core/fatal.h"
#include "core/settings.h"
#include "core/text_output.h"
#include "shading/noise.h"

namespace {

// fmod(c × size, size) truncated toward zero; a coordinate that is not a
// number (or is infinite) gives 0 rather than an undefined conversion.
int picture_index(double c, double size) {
    double r = std::fmod(c * size, size);
    if (!(r == r)) return 0;
    return static_cast<int>(r);
}

}  // namespace

void texture_map(Vector point, Texture *texture, Colour *colour) {
    int16_t column = 0;
    int16_t line = 0;

    if (texture->Turbulence != 0.0) {
        Vector t;
        DTurbulence(&t, point.x, point.y, point.z);
        point = Add_Vector(point, Scale_Vector(t, texture->Turbulence));
    }

    const Image *image = texture->Image;
    double w = image->Image_Width;
    double h = image->Image_Height;

    const double coordinates[3] = {point.x, point.y, point.z};
    const double gradients[3] = {texture->Texture_Gradient.x, texture->Texture_Gradient.y,
                                 texture->Texture_Gradient.z};
    for (int axis = 0; axis < 3; axis++) {
        double c = coordinates[axis];
        double g = gradients[axis];
        if (g == 0.0) continue;
        if (texture->Once && (c < 0.0 || c > 1.0)) {
            *colour = Make_Colour(1.0, 1.0, 1.0, 1.0);
            return;
        }
        if (g > 0.0)
            column = static_cast<int16_t>(picture_index(c, w));
        else
            line = static_cast<int16_t>(picture_index(c, h));
    }

    // Texture y runs up, the picture's lines run down; line 0 becomes Lines
    // here and the wrap below brings it back to 0.
    line = static_cast<int16_t>(image->Lines - line);

    if (column < 0)
        column = static_cast<int16_t>(column + image->Columns);
    else if (column >= image->Columns)
        column = static_cast<int16_t>(column - image->Columns);
    if (line < 0)
        line = static_cast<int16_t>(line + image->Lines);
    else if (line >= image->Lines)
        line = static_cast<int16_t>(line - image->Lines);

    if (column >= image->Columns || line >= image->Lines || column < 0 || line < 0)
        Fatal(false, true, 1, "Picture index out of range\n");

    if (Options & OPTION_DEBUG)
        Out_Printf("texture %g %g %g xcoor %d ycoor %d\n", point.x, point.y, point.z, column,
                   line);

    if (image->Image_Colour_Map == nullptr) {
        const Image_Line &row = image->Data.Rgb_Lines[line];
        colour->Red += row.Red[column] / 255.0;
        colour->Green += row.Green[column] / 255.0;
        colour->Blue += row.Blue[column] / 255.0;
    } else {
        int i = image->Data.Map_Lines[line][column];
        if (i >= image->Colour_Map_Size) Fatal(false, true, 1, "Picture index out of range\n");
        const Image_Colour &e = image->Image_Colour_Map[i];
        colour->Red += e.Red / 255.0;
        colour->Green += e.Green / 255.0;
        colour->Blue += e.Blue / 255.0;
        colour->Alpha += e.Filter / 255.0;
    }
}
