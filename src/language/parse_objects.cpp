// The parser of objects, composites, the primitive shapes and CSG shapes.
#include "language/parse_objects.h"

#include <cstdio>

#include "geometry/csg.h"
#include "geometry/deferred_copies.h"
#include "geometry/objects.h"
#include "geometry/planes.h"
#include "geometry/quadrics.h"
#include "geometry/quartics.h"
#include "geometry/spheres.h"
#include "geometry/triangles.h"
#include "language/parse_textures.h"
#include "language/parse_values.h"
#include "language/tokenizer.h"

// Lays the chain top over the chain below: below goes under top's last layer.
static Texture *Put_On_Top(Texture *top, Texture *below) {
    // top must not be null, as its chain is walked to the end; below may be null, and the chain
    // then ends where it did.
    Texture *last = top;
    while (last->Next_Texture != nullptr) last = last->Next_Texture;
    last->Next_Texture = below;
    return top;
}

// A texture block's result, made the caller's own when it is shared.
static Texture *Own_Texture() {
    Texture *t = Parse_Texture();
    // Put_On_Top writes into the last layer of the chain it is given. Without a copy, a shared
    // texture would be linked to the layers of one object and show them wherever else it is used.
    if (t->Constant_Flag) t = Copy_Texture(t);
    return t;
}

// Covers the keywords that Parse_Primitive and CSG_Kind handle between them. A shape added to
// those must be added here too, or Parse_Object refuses it.
static bool Is_Shape_Keyword(int16_t kind) {
    switch (kind) {
        case SPHERE_TOKEN:
        case PLANE_TOKEN:
        case TRIANGLE_TOKEN:
        case SMOOTH_TRIANGLE_TOKEN:
        case QUADRIC_TOKEN:
        case QUARTIC_TOKEN:
        case UNION_TOKEN:
        case INTERSECTION_TOKEN:
        case DIFFERENCE_TOKEN:
            return true;
        default:
            return false;
    }
}

// The primitive whose keyword is the current token, without its parent.
static Shape *Parse_Primitive() {
    // Null means the token starts no primitive. The token is then still the current one, so
    // callers go on to test it for a CSG keyword or an identifier.
    switch (Token.Token_Id) {
        case SPHERE_TOKEN:
            return Parse_Sphere();
        case PLANE_TOKEN:
            return Parse_Plane();
        case TRIANGLE_TOKEN:
            return Parse_Triangle();
        case SMOOTH_TRIANGLE_TOKEN:
            return Parse_Smooth_Triangle();
        case QUADRIC_TOKEN:
            return Parse_Quadric();
        case QUARTIC_TOKEN:
            return Parse_Quartic();
        default:
            return nullptr;
    }
}

// Gives -1 for a token that starts no CSG shape; callers test for it before using the kind.
static int CSG_Kind(int16_t token) {
    switch (token) {
        case UNION_TOKEN:
            return CSG_UNION_TYPE;
        case INTERSECTION_TOKEN:
            return CSG_INTERSECTION_TYPE;
        case DIFFERENCE_TOKEN:
            return CSG_DIFFERENCE_KIND;
        default:
            return -1;
    }
}

Any_Shape *Parse_Shape(Object *parent) {
    Get_Token();
    // The primitive parsers know nothing of the object, so its parent is set here; Parse_CSG takes
    // the parent as an argument because it must hand it on to its members.
    if (Shape *shape = Parse_Primitive()) {
        shape->Parent_Object = parent;
        return shape;
    }
    int kind = CSG_Kind(Token.Token_Id);
    // Parse_Error must not return, or Parse_CSG would be called with the kind -1.
    if (kind == -1) Parse_Error(QUADRIC_TOKEN);
    return Parse_CSG(kind, parent);
}

// "BOUNDED_BY" { shape } "END_BOUND", after BOUNDED_BY.
static void Parse_Bounding_Shapes(Any_Shape **list, Object *parent) {
    for (;;) {
        Get_Token();
        if (Token.Token_Id == END_BOUNDED_TOKEN) return;
        // Parse_Shape reads the keyword itself, so the token looked at here is given back.
        Unget_Token();
        Any_Shape *shape = Parse_Shape(parent);
        // Each shape goes to the front, so the list runs in the reverse of the written order.
        shape->Next_Object = *list;
        *list = shape;
    }
}

// ---------------------------------------------------------------- objects

Object *Parse_Object() {
    // Takes one shape or the name of a declared object, then modifiers up to END_OBJECT. The word
    // OBJECT has already been read by the caller.
    Object *object;
    Get_Token();
    if (Is_Shape_Keyword(Token.Token_Id)) {
        Unget_Token();
        // The object is made before its shape because the shape and its members are given a
        // pointer to it.
        object = Get_Object();
        Any_Shape *shape = Parse_Shape(object);
        shape->Next_Object = object->Shape;
        object->Shape = shape;
    } else if (Token.Token_Id == IDENTIFIER_TOKEN) {
        Object *declared = static_cast<Object *>(Declared_Value(OBJECT_CONSTANT));
        // The modifiers below change the object in place, so they must work on a copy and leave
        // the declaration as it was for its next use.
        object = static_cast<Object *>(declared->Methods->Copy(declared));
    } else {
        Parse_Error(QUADRIC_TOKEN);
    }

    for (;;) {
        // The hint names a likely token; the switch still goes by the token that was read.
        Get_Token_Hinted(END_OBJECT_TOKEN);
        Vector v;
        switch (Token.Token_Id) {
            case BOUNDED_TOKEN:
                Parse_Bounding_Shapes(&object->Bounding_Shapes, object);
                break;
            case COLOUR_TOKEN:
                object->Object_Colour = Get_Colour();
                Parse_Colour(object->Object_Colour);
                break;
            case TEXTURE_TOKEN: {
                Texture *t = Own_Texture();
                // The default texture is replaced rather than kept as a layer, while a texture
                // given earlier stays underneath: TEXTURE A followed by TEXTURE B leaves B over A.
                if (object->Object_Texture != Default_Texture) Put_On_Top(t, object->Object_Texture);
                object->Object_Texture = t;
                break;
            }
            case LIGHT_SOURCE_TOKEN:
                object->Light_Source_Flag = 1;
                break;
            case TRANSLATE_TOKEN:
                Parse_Vector(&v);
                // Transformations are applied as they are read, so their order in the text counts,
                // and a texture or bound written after one is not yet there when it is applied.
                object->Methods->Translate(object, &v);
                break;
            case ROTATE_TOKEN:
                Parse_Vector(&v);
                object->Methods->Rotate(object, &v);
                break;
            case SCALE_TOKEN:
                Parse_Vector(&v);
                object->Methods->Scale(object, &v);
                break;
            case INVERSE_TOKEN:
                object->Methods->Invert(object);
                break;
            case END_OBJECT_TOKEN:
                return object;
            default:
                Parse_Error(END_OBJECT_TOKEN);
        }
    }
}

// Works in two stages: members until the first token that is none, then modifiers until
// END_COMPOSITE. A member written after a modifier is therefore an error.
Composite_Object *Parse_Composite() {
    // One guard lives for each level of nesting, as this function calls itself for a composite
    // within a composite; Parse_CSG holds one for the same reason.
    Nesting_Guard guard;
    Composite_Object *composite = nullptr;
    for (bool members = true; members;) {
        Get_Token();
        Object_Base *member = nullptr;
        switch (Token.Token_Id) {
            case OBJECT_TOKEN:
                member = Parse_Object();
                break;
            case COMPOSITE_TOKEN:
                member = Parse_Composite();
                break;
            case IDENTIFIER_TOKEN: {
                Composite_Object *declared =
                    static_cast<Composite_Object *>(Declared_Value(COMPOSITE_CONSTANT));
                composite = static_cast<Composite_Object *>(declared->Methods->Copy(declared));
                break;
            }
            default:
                // The token belongs to the modifier loop below, which reads it again.
                Unget_Token();
                members = false;
                break;
        }
        if (member != nullptr) {
            // Made when the first member needs it, so that a composite that is just a declared
            // name does not leave an unused one behind.
            if (composite == nullptr) composite = Get_Composite_Object();
            member->Next_Object = composite->Objects;
            composite->Objects = member;
        }
    }
    // With no members at all the result is an empty composite, not null, so the modifiers below
    // have something to act on.
    if (composite == nullptr) composite = Get_Composite_Object();

    for (;;) {
        Get_Token_Hinted(END_COMPOSITE_TOKEN);
        Vector v;
        switch (Token.Token_Id) {
            case BOUNDED_TOKEN:
                // The bounding shapes' owner is the composite itself.
                Parse_Bounding_Shapes(&composite->Bounding_Shapes,
                                      reinterpret_cast<Object *>(composite));
                break;
            case TRANSLATE_TOKEN:
                Parse_Vector(&v);
                composite->Methods->Translate(composite, &v);
                break;
            case ROTATE_TOKEN:
                Parse_Vector(&v);
                composite->Methods->Rotate(composite, &v);
                break;
            case SCALE_TOKEN:
                Parse_Vector(&v);
                composite->Methods->Scale(composite, &v);
                break;
            case INVERSE_TOKEN:
                composite->Methods->Invert(composite);
                break;
            case END_COMPOSITE_TOKEN:
                return composite;
            default:
                Parse_Error(END_COMPOSITE_TOKEN);
        }
    }
}

// ---------------------------------------------------------------- primitives

// The shape modifiers up to the end keyword (either of two).
static void Parse_Shape_Modifiers(Shape *shape, int16_t end, int16_t other_end) {
    // Leaves with the end keyword read. The primitive parsers call it for copied and written-out
    // shapes alike, so a declared shape can be changed further where it is used.
    for (;;) {
        Get_Token_Hinted(end);
        if (Token.Token_Id == end || Token.Token_Id == other_end) return;
        Vector v;
        switch (Token.Token_Id) {
            case COLOUR_TOKEN:
                shape->Shape_Colour = Get_Colour();
                Parse_Colour(shape->Shape_Colour);
                break;
            case TEXTURE_TOKEN:
                // Unlike in Parse_Object, there is no test for the default texture here: whatever
                // the shape already has goes underneath.
                shape->Shape_Texture = Put_On_Top(Own_Texture(), shape->Shape_Texture);
                break;
            case TRANSLATE_TOKEN:
                Parse_Vector(&v);
                shape->Methods->Translate(shape, &v);
                break;
            case ROTATE_TOKEN:
                Parse_Vector(&v);
                shape->Methods->Rotate(shape, &v);
                break;
            case SCALE_TOKEN:
                Parse_Vector(&v);
                shape->Methods->Scale(shape, &v);
                break;
            case INVERSE_TOKEN:
                shape->Methods->Invert(shape);
                break;
            default:
                Parse_Error(end);
        }
    }
}

// Reads the first token of a primitive's data: a copy of the declared shape
// for an identifier of the kind code, or null when the values are written
// out (the "<" is given back).
template <typename T>
static T *Declared_Shape_Or_Values(int16_t code) {
    Get_Token_Hinted(LEFT_ANGLE_TOKEN);
    if (Token.Token_Id == IDENTIFIER_TOKEN) {
        T *declared = static_cast<T *>(Declared_Value(code));
        // A copy, because the modifiers that follow would otherwise alter the declared shape.
        return static_cast<T *>(declared->Methods->Copy(declared));
    }
    if (Token.Token_Id != LEFT_ANGLE_TOKEN) Parse_Error(LEFT_ANGLE_TOKEN);
    // Parse_Vector expects to read the "<" itself.
    Unget_Token();
    return nullptr;
}

Sphere *Parse_Sphere() {
    Sphere *sphere = Declared_Shape_Or_Values<Sphere>(SPHERE_CONSTANT);
    // A copied shape brings its derived values with it; they are worked out here for a shape whose
    // numbers are written out.
    if (sphere == nullptr) {
        sphere = Get_Sphere_Shape();
        Parse_Vector(&sphere->Center);
        double r = Parse_Float();
        // Has to come before the division below, which would give an infinite Inverse_Radius.
        if (r == 0.0) Error("A sphere's radius must not be 0\n");
        sphere->Radius = r;
        // Worked out once from the radius: 2 gives 4 here and 0.5 for the inverse.
        sphere->Radius_Squared = r * r;
        sphere->Inverse_Radius = 1.0 / r;
    }
    Parse_Shape_Modifiers(sphere, END_SPHERE_TOKEN, END_SPHERE_TOKEN);
    return sphere;
}

Plane *Parse_Plane() {
    Plane *plane = Declared_Shape_Or_Values<Plane>(PLANE_CONSTANT);
    if (plane == nullptr) {
        plane = Get_Plane_Shape();
        Parse_Vector(&plane->Unit_Normal);
        // The distance is kept with its sign turned: PLANE <1 0 0> 2 is stored with an Offset of
        // -2.
        plane->Offset = -Parse_Float();
    }
    Parse_Shape_Modifiers(plane, END_PLANE_TOKEN, END_PLANE_TOKEN);
    return plane;
}

static void Check_Triangle(Triangle *triangle) {
    // A degenerate triangle does not stop the parse, so one run can report several of them; the
    // flag records that there was at least one. The line given is that of the last token read,
    // which for a triangle spread over several lines is its end.
    if (!Compute_Triangle(triangle)) {
        // Flushed first so that output already printed appears before the message.
        std::fflush(stdout);
        std::fprintf(stderr, "Degenerate triangle on line %d.  Please remove.\n",
                     Token.Token_Line_No);
        std::fflush(stderr);
        Degenerate_Triangles = 1;
    }
}

Triangle *Parse_Triangle() {
    Triangle *triangle = Declared_Shape_Or_Values<Triangle>(TRIANGLE_CONSTANT);
    if (triangle == nullptr) {
        triangle = Get_Triangle_Shape();
        Parse_Vector(&triangle->P1);
        Parse_Vector(&triangle->P2);
        Parse_Vector(&triangle->P3);
        // Compute_Triangle works from the corners, so all three must have been read by now.
        Check_Triangle(triangle);
    }
    Parse_Shape_Modifiers(triangle, END_TRIANGLE_TOKEN, END_TRIANGLE_TOKEN);
    return triangle;
}

// A vertex normal, made of length 1.
static void Parse_Normal(Vector *normal) {
    Parse_Vector(normal);
    double length = Vector_Length(*normal);
    // Refused before the division by the length. A normal of <0 0 2> has length 2 and is stored as
    // <0 0 1>.
    if (length == 0.0) Error("A smooth triangle's normal must not have length 0\n");
    *normal = Divide_Vector(*normal, length);
}

Smooth_Triangle *Parse_Smooth_Triangle() {
    Smooth_Triangle *triangle =
        Declared_Shape_Or_Values<Smooth_Triangle>(SMOOTH_TRIANGLE_CONSTANT);
    if (triangle == nullptr) {
        triangle = Get_Smooth_Triangle_Shape();
        // Each corner is followed by its own normal, the order in which Put_Part writes them.
        Parse_Vector(&triangle->P1);
        Parse_Normal(&triangle->N1);
        Parse_Vector(&triangle->P2);
        Parse_Normal(&triangle->N2);
        Parse_Vector(&triangle->P3);
        Parse_Normal(&triangle->N3);
        Check_Triangle(triangle);
    }
    // Either END_SMOOTH_TRIANGLE or END_TRIANGLE closes it.
    Parse_Shape_Modifiers(triangle, END_SMOOTH_TRIANGLE_TOKEN, END_TRIANGLE_TOKEN);
    return triangle;
}

Quadric *Parse_Quadric() {
    Quadric *quadric = Declared_Shape_Or_Values<Quadric>(QUADRIC_CONSTANT);
    if (quadric == nullptr) {
        quadric = Get_Quadric_Shape();
        Parse_Vector(&quadric->Square_Terms);
        Parse_Vector(&quadric->Cross_Terms);
        Parse_Vector(&quadric->Linear_Terms);
        quadric->Constant_Term = Parse_Float();
        const Vector &s = quadric->Square_Terms;
        const Vector &c = quadric->Cross_Terms;
        // False when the square and cross terms are all zero, as for x - 1 = 0, which leaves at
        // most linear terms and a constant.
        quadric->Has_Second_Order_Terms =
            s.x != 0.0 || s.y != 0.0 || s.z != 0.0 || c.x != 0.0 || c.y != 0.0 || c.z != 0.0;
    }
    Parse_Shape_Modifiers(quadric, END_QUADRIC_TOKEN, END_QUADRIC_TOKEN);
    return quadric;
}

Quartic *Parse_Quartic() {
    Quartic *quartic = Declared_Shape_Or_Values<Quartic>(QUARTIC_CONSTANT);
    if (quartic == nullptr) {
        quartic = Get_Quartic_Shape();
        Parse_Coeffs(quartic->Coefficients);
    }
    Parse_Shape_Modifiers(quartic, END_QUARTIC_TOKEN, END_QUARTIC_TOKEN);
    return quartic;
}

// ---------------------------------------------------------------- CSG

CSG_Shape *Parse_CSG(int kind, Object *parent) {
    // The keyword has been read by the caller. Members come first, up to a token that starts none,
    // then transformations up to an end keyword; textures and colours are not taken here but
    // belong to the members or the object.
    Nesting_Guard guard;
    // A difference is built as an intersection whose members after the first are inverted: A minus
    // B minus C is A and not B and not C.
    CSG_Shape *csg = kind == CSG_UNION_TYPE ? Get_CSG_Union() : Get_CSG_Intersection();
    csg->Parent_Object = parent;

    bool first_member = true;
    // The members read into this very union while all are triangles.
    size_t triangles = 0;
    // Starts true for a union and is cleared by the first member that is not a triangle; for the
    // other kinds it stays false.
    bool only_triangles = kind == CSG_UNION_TYPE;
    // The members of a mesh are mostly of one kind.
    int16_t likely = TRIANGLE_TOKEN;
    for (;;) {
        Get_Token_Hinted(likely);
        // The token just read is the next guess, so a mesh of smooth triangles is guessed right
        // from its second member on.
        likely = Token.Token_Id;
        Any_Shape *member = Parse_Primitive();
        if (member != nullptr) {
            member->Parent_Object = parent;
        } else if (int member_kind = CSG_Kind(Token.Token_Id); member_kind != -1) {
            member = Parse_CSG(member_kind, parent);
        } else if (Token.Token_Id == IDENTIFIER_TOKEN) {
            Constant_Struct *entry = Declared_Constant();
            if (entry->Constant_Type != CSG_INTERSECTION_CONSTANT &&
                entry->Constant_Type != CSG_UNION_CONSTANT &&
                entry->Constant_Type != CSG_DIFFERENCE_CONSTANT)
                Type_Error();
            CSG_Shape *declared = static_cast<CSG_Shape *>(entry->Constant_Data);
            csg = static_cast<CSG_Shape *>(declared->Methods->Copy(declared));
            csg->Parent_Object = parent;
            // The members inside the copy need the new parent as well as the copy itself.
            Set_CSG_Parents(csg, parent);
            only_triangles = false;
            continue;
        } else {
            Unget_Token();
            break;
        }
        // Inverted before it joins the list, so the call acts on this member alone.
        if (kind == CSG_DIFFERENCE_KIND && !first_member) member->Methods->Invert(member);
        first_member = false;
        Make_Deferred_Copy(csg);  // a copy that gains members is needed now
        // Members go to the front, so A, B, C is kept as C, B, A. The order carries no meaning for
        // a difference, since the inversion has already marked what is taken away.
        member->Next_Object = csg->Shapes;
        csg->Shapes = member;
        if (member->Type == TRIANGLE_TYPE || member->Type == SMOOTH_TRIANGLE_TYPE)
            triangles++;
        else
            only_triangles = false;
    }
    // Noted once the member list is final, as the loop below adds nothing to it. A union with no
    // members also gets here, with a count of 0.
    if (only_triangles) Note_Union_Of_Triangles(csg, triangles);

    int16_t end = kind == CSG_UNION_TYPE          ? END_UNION_TOKEN
                  : kind == CSG_INTERSECTION_TYPE ? END_INTERSECTION_TOKEN
                                                  : END_DIFFERENCE_TOKEN;
    for (;;) {
        Get_Token();
        Vector v;
        switch (Token.Token_Id) {
            case TRANSLATE_TOKEN:
                Parse_Vector(&v);
                csg->Methods->Translate(csg, &v);
                break;
            case ROTATE_TOKEN:
                Parse_Vector(&v);
                csg->Methods->Rotate(csg, &v);
                break;
            case SCALE_TOKEN:
                Parse_Vector(&v);
                csg->Methods->Scale(csg, &v);
                break;
            case INVERSE_TOKEN:
                csg->Methods->Invert(csg);
                break;
            case END_UNION_TOKEN:
            case END_INTERSECTION_TOKEN:
            case END_DIFFERENCE_TOKEN:
                return csg;
            default:
                Parse_Error(end);
        }
    }
}
