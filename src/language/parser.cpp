// The parser of the scene language: the scene statements, the camera, fog
// and declarations.
#include "language/parser.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/fatal.h"
#include "geometry/deferred_copies.h"
#include "geometry/viewpoint.h"
#include "language/parse_objects.h"
#include "language/parse_textures.h"
#include "language/parse_values.h"
#include "language/tokenizer.h"

// Reads a whole scene into the frame given to Parse: Parse_Frame takes one statement at a time and
// hands it to the reader for that construct. Objects and composites are linked into the frame, the
// camera and fog are written straight into it, and declarations go only into the Constants table,
// to be used later by name. This pointer is the shared link between those readers, so it must be
// set before any of them runs. Parse does so and also resets the counters and the table, so the
// other functions depend on being called through it.
Frame_Struct *Parsing_Frame_Ptr;

void Parse(Frame_Struct *frame) {
    Parsing_Frame_Ptr = frame;
    // These counters are globals that outlive a call, so they must start at 0 again for each
    // scene.
    Degenerate_Triangles = 0;
    Nesting_Depth = 0;
    Token_Init();
    Frame_Init();
    Init_Viewpoint(&Frame.View_Point);
    Forget_Deferred_Copies();
    Parse_Frame();
    // Checked only after the end of the scene, so degenerate triangles counted on the way do not
    // stop the reading at once.
    if (Degenerate_Triangles)
        Fatal(true, false, 1, "%s", "Cannot continue due to degenerate triangles.\n");
    // Comes last, so that it runs only for a scene that was read to its end and passed the check
    // above.
    Make_Deferred_Copies();
}

// Walks a composite and the composites inside it, and puts each light source at the head of the
// frame's light list. That list runs through Next_Light_Source, so an object stays in its
// composite's Next_Object list at the same time.
void Add_Composite_Light_Source(Composite_Object *composite) {
    for (Scene_Item *p = composite->Objects; p != nullptr; p = p->Next_Object) {
        // The type is tested before the cast, since only an Object has the light source fields.
        if (p->Type == OBJECT_TYPE && static_cast<Object *>(p)->Light_Source_Flag) {
            Object *light = static_cast<Object *>(p);
            light->Next_Light_Source = Parsing_Frame_Ptr->Light_Sources;
            Parsing_Frame_Ptr->Light_Sources = light;
        } else if (p->Type == COMPOSITE_TYPE) {
            Add_Composite_Light_Source(static_cast<Composite_Object *>(p));
        }
    }
}

void Parse_Frame() {
    for (;;) {
        Get_Token_Hinted(OBJECT_TOKEN);
        switch (Token.Token_Id) {
            case END_OF_FILE_TOKEN:
                return;
            case OBJECT_TOKEN: {
                Object *object = Parse_Object();
                // Each new item goes to the head of the list, so the frame holds them in reverse:
                // A, B, C in the scene become C, B, A. Composites share this list.
                object->Next_Object = Parsing_Frame_Ptr->Objects;
                Parsing_Frame_Ptr->Objects = object;
                if (object->Light_Source_Flag) {
                    object->Next_Light_Source = Parsing_Frame_Ptr->Light_Sources;
                    Parsing_Frame_Ptr->Light_Sources = object;
                }
                break;
            }
            case COMPOSITE_TOKEN: {
                Composite_Object *composite = Parse_Composite();
                composite->Next_Object = Parsing_Frame_Ptr->Objects;
                Parsing_Frame_Ptr->Objects = composite;
                // A composite is one entry in the frame's list, so the lights within it have to be
                // gathered separately.
                Add_Composite_Light_Source(composite);
                break;
            }
            case VIEW_POINT_TOKEN:
                Parse_Viewpoint(&Parsing_Frame_Ptr->View_Point);
                break;
            case FOG_TOKEN:
                Parse_Fog();
                break;
            case DECLARE_TOKEN:
                Parse_Declare();
                break;
            default:
                Parse_Error(OBJECT_TOKEN);
        }
    }
}

// ---------------------------------------------------------------- camera and fog

// Turns the camera towards point, keeping the lengths of Direction, Up and
// Right and the sign of Right . (Direction x Up).
static void Look_At(Viewpoint *v, const Vector *point) {
    // The lengths and the handedness are taken first, because the vectors they come from are
    // overwritten below.
    double dlen = Vector_Length(v->Direction);
    double ulen = Vector_Length(v->Up);
    double rlen = Vector_Length(v->Right);
    Vector h = Cross_Product(v->Direction, v->Up);
    double handedness = Dot_Product(v->Right, h);

    // A length is the root of a sum of squares, which overflow beyond about
    // 1e154 and vanish below about 1e-162: such a direction would come out
    // as nothing, or as nonsense.
    Vector d = Subtract_Vector(*point, v->Location);
    double length = Vector_Length(d);
    // Tells a point that truly equals LOCATION from one so near that the squares vanish; both have
    // length 0, so the "too near" check has to come before the "is the camera's LOCATION" one.
    bool apart = d.x != 0.0 || d.y != 0.0 || d.z != 0.0;
    if (!std::isfinite(length))
        Error("LOOK_AT point is too far from the camera's LOCATION (more than about 1e154)\n");
    if (length == 0.0 && apart)
        Error("LOOK_AT point is too near the camera's LOCATION (less than about 1e-162)\n");
    if (length == 0.0) Error("LOOK_AT point is the camera's LOCATION\n");
    v->Direction = Divide_Vector(d, length);

    // The cross product is at right angles to both the view direction and SKY, which keeps the
    // camera level with respect to SKY. It is zero when the two are parallel, and then no sideways
    // direction can be derived.
    Vector r = Cross_Product(v->Direction, v->Sky);
    length = Vector_Length(r);
    bool across = r.x != 0.0 || r.y != 0.0 || r.z != 0.0;
    if (!std::isfinite(length) || (length == 0.0 && across))
        Error("SKY is too long or too short for LOOK_AT "
              "(its length between about 1e-162 and 1e154)\n");
    if (length == 0.0) Error("LOOK_AT direction is parallel to SKY\n");
    v->Right = Divide_Vector(r, length);

    // Right and Direction are perpendicular unit vectors here, so their product already has length
    // 1. It must be formed before Right may be flipped below, or Up would point the opposite way.
    v->Up = Cross_Product(v->Right, v->Direction);

    v->Direction = Scale_Vector(v->Direction, dlen);
    v->Up = Scale_Vector(v->Up, ulen);
    // The Right built above always gives a positive Right . (Direction x Up), so it is negated for
    // a camera that had a negative one. With Direction <0 0 1>, Up <0 1 0> and Right <1 0 0> the
    // product is -1; looking along z with SKY <0 1 0> first gives Right <-1 0 0>, and the flip
    // brings back <1 0 0>.
    if (handedness >= 0.0)
        v->Right = Scale_Vector(v->Right, rlen);
    else
        v->Right = Scale_Vector(v->Right, -rlen);
}

void Parse_Viewpoint(Viewpoint *viewpoint) {
    // Each block starts from the defaults, so a second VIEW_POINT in a scene replaces the first
    // instead of adding to it.
    Init_Viewpoint(viewpoint);
    for (;;) {
        Get_Token();
        Vector v;
        switch (Token.Token_Id) {
            case LOCATION_TOKEN:
                Parse_Vector(&viewpoint->Location);
                break;
            case DIRECTION_TOKEN:
                Parse_Vector(&viewpoint->Direction);
                break;
            case UP_TOKEN:
                Parse_Vector(&viewpoint->Up);
                break;
            case RIGHT_TOKEN:
                Parse_Vector(&viewpoint->Right);
                break;
            case SKY_TOKEN:
                Parse_Vector(&viewpoint->Sky);
                break;
            case LOOK_AT_TOKEN:
                Parse_Vector(&v);
                // Items take effect in the order they are read. LOOK_AT works from the LOCATION,
                // SKY and vector lengths known at this point; a LOCATION given after it moves the
                // camera without turning it again.
                Look_At(viewpoint, &v);
                break;
            case TRANSLATE_TOKEN:
                Parse_Vector(&v);
                viewpoint->Methods->Translate(viewpoint, &v);
                break;
            case ROTATE_TOKEN:
                Parse_Vector(&v);
                viewpoint->Methods->Rotate(viewpoint, &v);
                break;
            case SCALE_TOKEN:
                Parse_Vector(&v);
                viewpoint->Methods->Scale(viewpoint, &v);
                break;
            case IDENTIFIER_TOKEN: {
                const Viewpoint *declared =
                    static_cast<const Viewpoint *>(Declared_Value(VIEW_POINT_CONSTANT));
                // Copies the five vectors one by one, leaving the other fields, such as Methods,
                // as they are. All five are replaced, so whatever the block set before the
                // identifier is lost.
                viewpoint->Location = declared->Location;
                viewpoint->Direction = declared->Direction;
                viewpoint->Up = declared->Up;
                viewpoint->Right = declared->Right;
                viewpoint->Sky = declared->Sky;
                break;
            }
            case END_VIEW_POINT_TOKEN:
                return;
            default:
                Parse_Error(END_VIEW_POINT_TOKEN);
        }
    }
}

void Parse_Fog() {
    for (;;) {
        Get_Token();
        switch (Token.Token_Id) {
            case COLOUR_TOKEN:
                // Parse_Colour stops at the first token that is not part of a colour and puts it
                // back, so the distance may follow directly.
                Parse_Colour(&Parsing_Frame_Ptr->Fog_Colour);
                break;
            case FLOAT_TOKEN:
                // The number is taken from the token itself and not through Parse_Float, so a sign
                // or an identifier is not accepted here. If several distances are given, the last
                // one holds.
                Parsing_Frame_Ptr->Fog_Distance = Token.Token_Float;
                break;
            case END_FOG_TOKEN:
                return;
            default:
                Parse_Error(END_FOG_TOKEN);
        }
    }
}

// ---------------------------------------------------------------- declarations

void Parse_Declare() {
    Get_Token();
    if (Token.Token_Id != IDENTIFIER_TOKEN) Parse_Error(IDENTIFIER_TOKEN);
    // Saved now, because the tokens read next replace the current one.
    int16_t identifier = Token.Identifier_Number;
    int index = Find_Constant();
    // Declaring a name again reuses its entry, so lookups find the newest value and the table does
    // not grow.
    if (index == -1) {
        Number_Of_Constants++;
        // Index 0 is not used, so the table takes at most MAX_CONSTANTS - 1 names.
        if (Number_Of_Constants >= MAX_CONSTANTS) Error("Too many constants \"DECLARED\"");
        index = Number_Of_Constants;
    }
    Constant_Struct *entry = &Constants[index];
    // Until its value is complete the identifier has none.
    entry->Identifier_Number = identifier;
    entry->Constant_Type = PENDING_CONSTANT;
    entry->Constant_Data = nullptr;

    Get_Token();
    if (Token.Token_Id != EQUALS_TOKEN) Parse_Error(EQUALS_TOKEN);

    Get_Token();
    switch (Token.Token_Id) {
        case DASH_TOKEN:
        case PLUS_TOKEN:
        case FLOAT_TOKEN: {
            // The sign or number is part of the value, and Parse_Float fetches its own first
            // token, so it has to be put back.
            Unget_Token();
            double *value = Get_Float();
            // The kind is set before the value is read, so in "f = -f" the inner f is found as a
            // float and reads the number just made by Get_Float, not an earlier value of f.
            entry->Constant_Type = FLOAT_CONSTANT;
            entry->Constant_Data = value;
            *value = Parse_Float();
            break;
        }
        case LEFT_ANGLE_TOKEN: {
            // Put back because Parse_Vector expects to read the opening bracket itself.
            Unget_Token();
            Vector *value = Get_Vector();
            entry->Constant_Type = VECTOR_CONSTANT;
            entry->Constant_Data = value;
            Parse_Vector(value);
            break;
        }
        case COLOUR_TOKEN: {
            // Read into a record of its own, so that a use of the identifier
            // inside the value sees the fresh default, not a half-read value.
            entry->Constant_Type = COLOUR_CONSTANT;
            entry->Constant_Data = Get_Colour();
            Colour *value = Get_Colour();
            Parse_Colour(value);
            entry->Constant_Data = value;
            break;
        }
        case VIEW_POINT_TOKEN: {
            entry->Constant_Type = VIEW_POINT_CONSTANT;
            entry->Constant_Data = Get_Viewpoint();
            // A second record, for the same reason as with the colour: the block may name the
            // identifier being declared.
            Viewpoint *value = Get_Viewpoint();
            Parse_Viewpoint(value);
            entry->Constant_Data = value;
            break;
        }
        case OBJECT_TOKEN:
            // From here on the kind is set only after the value has been read, so a name used
            // inside its own value counts as undeclared. This rules out an object or composite
            // that contains itself.
            entry->Constant_Data = Parse_Object();
            entry->Constant_Type = OBJECT_CONSTANT;
            break;
        case COMPOSITE_TOKEN:
            entry->Constant_Data = Parse_Composite();
            entry->Constant_Type = COMPOSITE_CONSTANT;
            break;
        case SPHERE_TOKEN:
            entry->Constant_Data = Parse_Sphere();
            entry->Constant_Type = SPHERE_CONSTANT;
            break;
        case PLANE_TOKEN:
            entry->Constant_Data = Parse_Plane();
            entry->Constant_Type = PLANE_CONSTANT;
            break;
        case TRIANGLE_TOKEN:
            entry->Constant_Data = Parse_Triangle();
            entry->Constant_Type = TRIANGLE_CONSTANT;
            break;
        case SMOOTH_TRIANGLE_TOKEN:
            entry->Constant_Data = Parse_Smooth_Triangle();
            entry->Constant_Type = SMOOTH_TRIANGLE_CONSTANT;
            break;
        case QUADRIC_TOKEN:
            entry->Constant_Data = Parse_Quadric();
            entry->Constant_Type = QUADRIC_CONSTANT;
            break;
        case QUARTIC_TOKEN:
            entry->Constant_Data = Parse_Quartic();
            entry->Constant_Type = QUARTIC_CONSTANT;
            break;
        case INTERSECTION_TOKEN:
            // A declared shape has no object around it yet, hence the null parent.
            entry->Constant_Data = Parse_CSG(CSG_INTERSECTION_TYPE, nullptr);
            entry->Constant_Type = CSG_INTERSECTION_CONSTANT;
            break;
        case UNION_TOKEN:
            entry->Constant_Data = Parse_CSG(CSG_UNION_TYPE, nullptr);
            entry->Constant_Type = CSG_UNION_CONSTANT;
            break;
        case DIFFERENCE_TOKEN:
            entry->Constant_Data = Parse_CSG(CSG_DIFFERENCE_KIND, nullptr);
            entry->Constant_Type = CSG_DIFFERENCE_CONSTANT;
            break;
        case TEXTURE_TOKEN: {
            Texture *held = nullptr;
            // Put back so that the loop meets the first TEXTURE in the same way as those that
            // follow; all consecutive TEXTURE blocks belong to this one declaration.
            Unget_Token();
            for (;;) {
                Get_Token();
                if (Token.Token_Id != TEXTURE_TOKEN) break;
                Texture *t = Parse_Texture();
                // A texture already marked as constant is copied first, because the links set
                // below would otherwise change the chain of the marked one.
                if (t->Constant_Flag) t = Copy_Texture(t);
                t->Constant_Flag = 1;
                Texture *last = t;
                while (last->Next_Texture != nullptr) last = last->Next_Texture;
                // A block may itself yield a chain, so the textures held so far are hung on its
                // end. Blocks T1 and T2, where T2 is the chain A, B, give A, B, T1: later blocks
                // come first, while the order within a block is kept.
                last->Next_Texture = held;
                held = t;
            }
            // The token that ended the loop starts the next statement, so Parse_Frame must see it
            // again.
            Unget_Token();
            entry->Constant_Data = held;
            entry->Constant_Type = TEXTURE_CONSTANT;
            break;
        }
        default:
            // A plain identifier after the equals sign also ends here, so one name cannot be
            // declared directly as another.
            Parse_Error(OBJECT_TOKEN);
    }
}
