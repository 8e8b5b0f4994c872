#include "geometry/deferred_copies.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>


namespace {

struct Step {
    enum Kind { TRANSLATE, ROTATE, SCALE, INVERT, PARENTS } What;
    Vector V;
    Object *Parent;
};

struct Waiting {
    CSG_Shape *Copy;
    CSG_Shape *Source;
    std::vector<Step> Steps;
    bool Made = false;
};

std::vector<Waiting> Copies;
std::unordered_map<const CSG_Shape *, size_t> Index;     // of each waiting copy in Copies
std::unordered_map<const CSG_Shape *, size_t> Users;     // waiting copies of each source
std::unordered_set<const CSG_Shape *> Meshes;              // unions noted as meshes
// Set once the scene has been read: only then is a copy known to be the
// last of its source.
bool Read = false;

bool Is_Mesh(const CSG_Shape *csg) {
    if (csg->Type != CSG_UNION_TYPE) return false;
    if (Meshes.count(csg) != 0) return true;
    size_t count = 0;
    for (const Scene_Item *m = csg->Shapes; m != nullptr; m = m->Next_Object, count++)
        if (m->Type != TRIANGLE_TYPE && m->Type != SMOOTH_TRIANGLE_TYPE) return false;
    return count >= DEFERRED_COPY_MEMBERS;
}

Waiting *Waiting_Of(const CSG_Shape *csg) {
    if (csg->Shapes != nullptr) return nullptr;
    auto found = Index.find(csg);
    if (found == Index.end() || Copies[found->second].Made) return nullptr;
    return &Copies[found->second];
}

void Do(const Step &step, Scene_Item *m) {
    switch (step.What) {
        case Step::TRANSLATE: m->Methods->Translate(m, &step.V); break;
        case Step::ROTATE: m->Methods->Rotate(m, &step.V); break;
        case Step::SCALE: m->Methods->Scale(m, &step.V); break;
        case Step::INVERT: m->Methods->Invert(m); break;
        case Step::PARENTS: static_cast<Any_Shape *>(m)->Parent_Object = step.Parent; break;
    }
}

// The members of source for copy, with the steps noted for it done, as Copy_CSG gives them: the last member
// first. The last copy of a source takes its triangles themselves, which
// nothing else will read: each is what the triangle's Copy would give, in
// place.
void Fill(Waiting &w) {
    CSG_Shape *source = w.Source;
    if (Waiting *s = Waiting_Of(source)) Make_Deferred_Copy(s->Copy);
    bool take = --Users[source] == 0 && Read;
    Scene_Item *member = source->Shapes;
    if (take) source->Shapes = nullptr;
    while (member != nullptr) {
        Scene_Item *next = member->Next_Object;
        Shape *copy;
        if (take) {
            copy = static_cast<Shape *>(member);
            if (copy->Shape_Texture != nullptr) copy->Shape_Texture = Copy_Texture(copy->Shape_Texture);
        } else {
            copy = static_cast<Shape *>(member->Methods->Copy(member));
        }
        copy->Next_Object = w.Copy->Shapes;
        w.Copy->Shapes = copy;
        // Each step changes only the member it is done to, so the steps of
        // one member in a row give what they give a member at a time, in
        // one walk of the list.
        for (const Step &step : w.Steps) Do(step, copy);
        member = next;
    }
}

void Note(CSG_Shape *csg, Step step) {
    Waiting *w = Waiting_Of(csg);
    if (w != nullptr) w->Steps.push_back(step);
}

}  // namespace

bool Defer_Union_Copy(CSG_Shape *source, CSG_Shape *copy) {
    if (Waiting_Of(source) == nullptr && !Is_Mesh(source)) return false;
    Index[copy] = Copies.size();
    Copies.push_back(Waiting{copy, source, {}});
    Users[source]++;
    return true;
}

void Note_Union_Of_Triangles(const CSG_Shape *csg, size_t count) {
    if (count >= DEFERRED_COPY_MEMBERS) Meshes.insert(csg);
}

bool Is_Deferred_Copy(const CSG_Shape *csg) { return Waiting_Of(csg) != nullptr; }

void Defer_Translate(CSG_Shape *csg, const Vector *v) { Note(csg, {Step::TRANSLATE, *v, nullptr}); }
void Defer_Rotate(CSG_Shape *csg, const Vector *v) { Note(csg, {Step::ROTATE, *v, nullptr}); }
void Defer_Scale(CSG_Shape *csg, const Vector *v) { Note(csg, {Step::SCALE, *v, nullptr}); }
void Defer_Invert_Members(CSG_Shape *csg) { Note(csg, {Step::INVERT, {}, nullptr}); }
void Defer_Parents(CSG_Shape *csg, Object *object) { Note(csg, {Step::PARENTS, {}, object}); }

void Make_Deferred_Copy(CSG_Shape *csg) {
    Waiting *found = Waiting_Of(csg);
    if (found == nullptr) return;
    size_t index = static_cast<size_t>(found - Copies.data());
    Fill(Copies[index]);
    // Fill may have made copies before it, which moves nothing: Copies does
    // not grow while the scene is made.
    Waiting &w = Copies[index];
    w.Made = true;
    std::vector<Step>().swap(w.Steps);
}

void Make_Deferred_Copies() {
    Read = true;
    for (size_t i = 0; i < Copies.size(); i++)
        if (!Copies[i].Made) Make_Deferred_Copy(Copies[i].Copy);
    Forget_Deferred_Copies();
}

void Forget_Deferred_Copies() {
    std::vector<Waiting>().swap(Copies);
    Index.clear();
    Users.clear();
    Meshes.clear();
    Read = false;
}
