/*
 * Moves a model's points in place: one function mirrors z, the other scales and shifts the points
 * by the box they fill.
 */
#include "import/model_frame.h"

#include <algorithm>

void To_Scene_Frame(Model *model) {
    for (Model_Part &part : model->Parts) {
        for (Vector &p : part.Points) p.z = 0.0 - p.z;
        for (Vector &n : part.Normals) n.z = 0.0 - n.z;
    }
}

void Fit_Model(Model *model, double size) {
    Model_Box box = Box_Of(*model);
    if (box.Empty) return;
    Vector extent = Subtract_Vector(box.Max, box.Min);
    double longest = std::max(extent.x, std::max(extent.y, extent.z));
    // Points that all coincide give a longest side of 0; the scale of 1 avoids dividing by it.
    double scale = longest > 0.0 ? size / longest : 1.0;
    // For a box of x 2 to 6, y 1 to 3, z 0 to 2 and size 8, the scale is 2 and the base (4, 1, 1),
    // so x ends up from -4 to 4 and y from 0 to 4.
    Vector base{(box.Min.x + box.Max.x) * 0.5, box.Min.y, (box.Min.z + box.Max.z) * 0.5};
    for (Model_Part &part : model->Parts)
        for (Vector &p : part.Points) p = Scale_Vector(Subtract_Vector(p, base), scale);
}
