// Copies of big unions of triangles (the meshes of imported models) made
// when the scene has been read, not when a declared one is used. A use
// of a declared mesh is mostly its only one: the copy made last of a mesh
// takes the declared mesh's own triangles instead of new ones, so that a
// placed model costs its triangles once, not twice. What the scene does to
// a copy while it is read (moves, inversion, its owner) is noted and done
// to it when it is made, in the same order, with the same arithmetic, so
// that the records come out as an immediate copy's would.
#ifndef TRACE_GEOMETRY_DEFERRED_COPIES_H
#define TRACE_GEOMETRY_DEFERRED_COPIES_H

#include "scene/frame.h"

// Makes copy, a new record of source's kind without members, a copy of
// source waiting to be made, when source is a union of at least this many
// triangles and nothing else (or such a waiting copy): true when it does.
inline constexpr size_t DEFERRED_COPY_MEMBERS = 1024;
bool Defer_Union_Copy(CSG_Shape *source, CSG_Shape *copy);

// Notes that csg, a union just read, has members of nothing but triangles,
// count of them, so that a use of it is known to be of a mesh without a
// walk of its members. Unions not noted are walked.
void Note_Union_Of_Triangles(const CSG_Shape *csg, size_t count);

// Whether csg is a copy waiting to be made (its Shapes are then null).
bool Is_Deferred_Copy(const CSG_Shape *csg);

// What the scene does to a waiting copy, noted to be done when it is made.
void Defer_Translate(CSG_Shape *csg, const Vector *v);
void Defer_Rotate(CSG_Shape *csg, const Vector *v);
void Defer_Scale(CSG_Shape *csg, const Vector *v);
void Defer_Invert_Members(CSG_Shape *csg);
void Defer_Parents(CSG_Shape *csg, Object *object);

// Makes the waiting copy csg now (its members are needed while the scene
// is read).
void Make_Deferred_Copy(CSG_Shape *csg);

// Makes every waiting copy, in the order they were asked for; at the end
// of the parse. Forget_Deferred_Copies drops them unmade (a new parse).
void Make_Deferred_Copies();
void Forget_Deferred_Copies();

#endif
