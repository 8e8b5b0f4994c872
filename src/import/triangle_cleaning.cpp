/*
 * Filters a model's triangles in place before they are written as scene text. Clean_Triangles
 * moves the kept ones to the front of each part's arrays, cuts the arrays to length and then
 * removes empty parts. Points, Normals (if present) and Smooth stay in step, which Put_Part relies
 * on.
 */
#include "import/triangle_cleaning.h"

#include <cmath>

#include "core/degenerate_triangle.h"

namespace {

bool Finite(const Vector &v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Same(const Vector &a, const Vector &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The reader divides each normal by its length.
bool Usable_Normal(const Vector &n) { return Finite(n) && Vector_Length(n) != 0.0; }

}  // namespace

Cleaning_Counts Clean_Triangles(Model *model) {
    Cleaning_Counts counts{0, 0};
    for (Model_Part &part : model->Parts) {
        bool normals = !part.Normals.empty();
        size_t kept = 0;
        part.Smooth.clear();
        for (size_t t = 0; t < Triangle_Count(part); t++) {
            const Vector *p = &part.Points[3 * t];
            // Tested first, so a triangle with a NaN is counted once and does not reach the
            // degenerate test.
            if (!Finite(p[0]) || !Finite(p[1]) || !Finite(p[2])) {
                counts.Not_Finite++;
                continue;
            }
            if (Is_Degenerate_Triangle(p[0], p[1], p[2])) {
                counts.Degenerate++;
                continue;
            }
            bool smooth = false;
            if (normals) {
                const Vector *n = &part.Normals[3 * t];
                smooth = Usable_Normal(n[0]) && Usable_Normal(n[1]) && Usable_Normal(n[2]) &&
                         !(Same(n[0], n[1]) && Same(n[1], n[2]));
                // kept is at most t, so no unread triangle is overwritten: with triangle 0
                // dropped, entries 3 to 5 move to 0 to 2.
                for (int k = 0; k < 3; k++) part.Normals[3 * kept + k] = n[k];
            }
            for (int k = 0; k < 3; k++) part.Points[3 * kept + k] = p[k];
            part.Smooth.push_back(smooth);
            kept++;
        }
        part.Points.resize(3 * kept);
        if (normals) part.Normals.resize(3 * kept);
    }
    std::erase_if(model->Parts, [](const Model_Part &part) { return part.Points.empty(); });
    return counts;
}
