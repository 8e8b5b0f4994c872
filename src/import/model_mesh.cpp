/*
 * Finds the axis-aligned box of a part or a whole model by growing it point by point, with Empty
 * marking a box that no finite point has reached yet.
 */
#include "import/model_mesh.h"

#include <algorithm>
#include <cmath>

static void Grow(Model_Box *box, const Model_Part &part) {
    for (const Vector &p : part.Points) {
        // An infinite coordinate would make the extent that Fit_Model divides by infinite as well.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        // The first point sets both corners; growing from the initial zeros would pull the origin
        // into the box.
        if (box->Empty) {
            box->Min = box->Max = p;
            box->Empty = false;
            continue;
        }
        box->Min =
            Vector{std::min(box->Min.x, p.x), std::min(box->Min.y, p.y), std::min(box->Min.z, p.z)};
        box->Max =
            Vector{std::max(box->Max.x, p.x), std::max(box->Max.y, p.y), std::max(box->Max.z, p.z)};
    }
}

Model_Box Box_Of(const Model_Part &part) {
    Model_Box box{{0, 0, 0}, {0, 0, 0}, true};
    Grow(&box, part);
    return box;
}

Model_Box Box_Of(const Model &model) {
    Model_Box box{{0, 0, 0}, {0, 0, 0}, true};
    for (const Model_Part &part : model.Parts) Grow(&box, part);
    return box;
}
