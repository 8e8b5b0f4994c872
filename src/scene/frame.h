// The records of a scene and of the pictures it reads, with their
// constants and kind codes, and their defaults. Fields keep their given
// order.
#ifndef TRACE_SCENE_FRAME_H
#define TRACE_SCENE_FRAME_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "core/vector.h"
#include "scene/arena.h"

// ---------------------------------------------------------------- constants

constexpr int MAX_COLOUR_MAP_ENTRIES = 20;
constexpr int MAX_CONSTANTS = 250;

// Kind codes (Type). No record is ever made with code 10.
constexpr int16_t SPHERE_TYPE = 0;
constexpr int16_t TRIANGLE_TYPE = 1;
constexpr int16_t SMOOTH_TRIANGLE_TYPE = 2;
constexpr int16_t PLANE_TYPE = 3;
constexpr int16_t QUADRIC_TYPE = 4;
constexpr int16_t QUARTIC_TYPE = 5;
constexpr int16_t COMPOSITE_TYPE = 6;
constexpr int16_t OBJECT_TYPE = 7;
constexpr int16_t CSG_UNION_TYPE = 8;
constexpr int16_t CSG_INTERSECTION_TYPE = 9;
constexpr int16_t VIEWPOINT_TYPE = 11;

// Colour_Pattern codes.
constexpr int16_t NO_PATTERN = 0;
constexpr int16_t COLOUR_TEXTURE = 1;
constexpr int16_t BOZO_TEXTURE = 2;
constexpr int16_t MARBLE_TEXTURE = 3;
constexpr int16_t WOOD_TEXTURE = 4;
constexpr int16_t CHECKER_TEXTURE = 5;
constexpr int16_t CHECKER_TEXTURE_TEXTURE = 6;
constexpr int16_t SPOTTED_TEXTURE = 7;
constexpr int16_t AGATE_TEXTURE = 8;
constexpr int16_t GRANITE_TEXTURE = 9;
constexpr int16_t GRADIENT_TEXTURE = 10;
constexpr int16_t IMAGEMAP_TEXTURE = 11;

// Bump_Pattern codes.
constexpr int16_t NO_BUMPS = 0;
constexpr int16_t WAVES = 1;
constexpr int16_t RIPPLES = 2;
constexpr int16_t WRINKLES = 3;
constexpr int16_t BUMPS = 4;
constexpr int16_t DENTS = 5;

struct Ray;
struct Intersection;
struct Prioq;
struct Object;
struct Texture;
struct Scene_Item;
struct Image;

// ---------------------------------------------------------------- methods

// The table of operations of one kind. Intersect gives the nearest hit by
// value (filling *hit and returning 1) instead of a heap record.
struct Methods {
    int (*Intersect)(Scene_Item *item, Ray *ray, Intersection *hit);
    int (*All_Intersections)(Scene_Item *item, Ray *ray, Prioq *queue);
    int (*Inside)(const Vector *point, Scene_Item *item);
    void (*Normal)(Vector *result, Scene_Item *shape, const Vector *point);
    Scene_Item *(*Copy)(Scene_Item *item);
    void (*Translate)(Scene_Item *item, const Vector *v);
    void (*Rotate)(Scene_Item *item, const Vector *v);
    void (*Scale)(Scene_Item *item, const Vector *v);
    void (*Invert)(Scene_Item *item);
};

// ---------------------------------------------------------------- viewpoint

struct Viewpoint;

// The camera's table holds only the operations a camera has.
struct Viewpoint_Methods_Table {
    Viewpoint *(*Copy)(Viewpoint *viewpoint);
    void (*Translate)(Viewpoint *viewpoint, const Vector *v);
    void (*Rotate)(Viewpoint *viewpoint, const Vector *v);
    void (*Scale)(Viewpoint *viewpoint, const Vector *v);
};

struct Viewpoint {
    Viewpoint_Methods_Table *Methods;
    int16_t Type;
    Vector Location;
    Vector Direction;
    Vector Up;
    Vector Right;
    Vector Sky;
};

// ---------------------------------------------------------------- objects and shapes

// The common header of every object and shape.
struct Scene_Item {
    ::Methods *Methods;
    int16_t Type;
    Scene_Item *Next_Object;
};

// What every shape, primitive or CSG, carries after the common header.
struct Any_Shape : Scene_Item {
    Object *Parent_Object;
};

// The header of the primitive shapes.
struct Shape : Any_Shape {
    Texture *Shape_Texture;
    Colour *Shape_Colour;
};

// The five fields that basic and composite objects share.
struct Object_Base : Scene_Item {
    Object *Next_Light_Source;
    Any_Shape *Bounding_Shapes;
};

struct Object : Object_Base {
    Any_Shape *Shape;
    uint8_t Light_Source_Flag;
    uint8_t Light_Number;  // of a light, with +u: its place among the shadow hints
    Vector Object_Center;
    Colour *Object_Colour;
    Texture *Object_Texture;
};

struct Composite_Object : Object_Base {
    Object_Base *Objects;
};

struct Sphere : Shape {
    Vector Center;
    double Radius;
    double Radius_Squared;
    double Inverse_Radius;
    Vector VP_Center_Offset;
    double VP_Center_Distance_Squared;
    int16_t VP_Start_Inside;
    int16_t VP_Cache_Filled;
    int16_t Inverted;
};

struct Plane : Shape {
    Vector Unit_Normal;
    double Offset;
    double VP_Origin_Term;
    int16_t VP_Cache_Filled;
};

// Triangle_Flags bits.
constexpr uint8_t TRIANGLE_VP_CACHE_FILLED = 0x01;
constexpr uint8_t TRIANGLE_DOMINANT_AXIS_MASK = 0x06;  // bits 1-2
constexpr int TRIANGLE_DOMINANT_AXIS_SHIFT = 1;
constexpr uint8_t TRIANGLE_INVERTED = 0x08;
constexpr uint8_t TRIANGLE_EDGE_AXIS_MASK = 0x30;      // bits 4-5
constexpr int TRIANGLE_EDGE_AXIS_SHIFT = 4;

struct Triangle : Shape {
    Vector Unit_Normal;
    double Offset;
    double VP_Origin_Term;
    uint8_t Triangle_Flags;
    Vector P1, P2, P3;
};

struct Smooth_Triangle : Triangle {
    Vector N1, N2, N3;
    Vector Edge_Gradient;
    double Edge_Span;
};

struct Quadric : Shape {
    Vector Square_Terms;
    Vector Cross_Terms;
    Vector Linear_Terms;
    double Constant_Term;
    double VP_Constant_Term;
    int16_t VP_Cache_Filled;
    int16_t Has_Second_Order_Terms;
};

struct Quartic : Shape {
    double Coefficients[35];
};

struct CSG_Shape : Any_Shape {
    Any_Shape *Shapes;
};

// ---------------------------------------------------------------- textures

struct Colour_Map_Entry {
    double Start;
    double End;
    Colour Start_Colour;
    Colour End_Colour;
};

struct Colour_Map {
    int16_t Number_Of_Entries;
    Colour_Map_Entry *Entries;
    int16_t Transparency_Flag;
};

// Colour1 and Colour2 hold colours for the plain patterns and tile chains
// for CHECKER_TEXTURE.
union Colour_Or_Tiles {
    Colour *Plain;
    Texture *Tiles;
};

struct Texture {
    Texture *Next_Texture;
    double Reflection;
    double Ambient;
    double Diffuse;
    double Brilliance;
    double IOR;
    double Refraction;
    double Specular;
    double Roughness;
    double Phong;
    double Phong_Size;
    double Bump_Amount;
    double Randomness;
    double Frequency;
    double Phase;
    int16_t Colour_Pattern;
    int16_t Bump_Pattern;
    Transformation *Texture_Transformation;
    Colour_Or_Tiles Colour1;
    Colour_Or_Tiles Colour2;
    double Turbulence;
    Vector Texture_Gradient;
    ::Colour_Map *Colour_Map;
    ::Image *Image;
    int16_t Metallic;
    int16_t Once;
    int16_t Constant_Flag;
};

// ---------------------------------------------------------------- pictures

struct Image_Colour {
    uint16_t Red, Green, Blue, Filter;
};

struct Image_Line {
    unsigned char *Red, *Green, *Blue;
};

struct Image {
    double Image_Width;
    double Image_Height;
    int16_t Columns;
    int16_t Lines;
    int16_t Colour_Map_Size;
    Image_Colour *Image_Colour_Map;
    // Colour-mapped: Lines pointers to rows of indices (unsigned char **);
    // true colour: Lines Image_Line records (Image_Line *).
    union {
        unsigned char **Map_Lines;
        Image_Line *Rgb_Lines;
    } Data;
};

// ---------------------------------------------------------------- the frame

struct Frame_Struct {
    Viewpoint View_Point;
    int Screen_Height;
    int Screen_Width;
    Object *Light_Sources;
    Object_Base *Objects;
    double Atmosphere_IOR;
    double Threshold;
    double Fog_Distance;
    Colour Fog_Colour;
};

extern Frame_Struct Frame;

// ---------------------------------------------------------------- constructors

// Record constructors of the records that belong to no kind of shape: each
// returns a new record with its defaults from the scene arena, or ends the
// program through Error when memory is exhausted. The objects, shapes and
// the camera have theirs beside their operations.
extern Texture *Default_Texture;

Texture *Get_Texture();
Colour *Get_Colour();
Vector *Get_Vector();
double *Get_Float();
Transformation *Get_Transformation();

// The camera's defaults, all but its table of operations (Init_Viewpoint
// gives it that too).
void Viewpoint_Defaults(Viewpoint *viewpoint);
void Frame_Init();

// Gives back everything the scene arena holds. Only for harnesses that build
// many scenes in one process (fuzzing); the program itself never releases a
// scene.
void Scene_Release();
Texture *Copy_Texture(Texture *texture);

// Puts item at the front of the list whose head is *list_head, through the
// item's link field.
template <typename T, typename F, typename H>
inline void Link(T *item, F **link_field, H **list_head) {
    *link_field = *list_head;
    *list_head = item;
}

// Error of the scene being read: the heading that the parser gives
// ("Error in file %s line %d\n") and the message, status 1.
[[noreturn]] void Error(const char *message);

// The parser's heading of its errors, for Error.
void Set_Error_Heading(std::string (*heading)());

// The lines Error adds after its message (where in the scene, on lines of
// their own); the parser gives them.
void Set_Error_Note(std::string (*note)());

// A new T from the scene arena, made by T's default constructor; ends the
// program through Error with message when the memory cannot be had.
template <typename T>
T *Scene_Make(const char *message) {
    static_assert(alignof(T) <= 16);
    void *memory = Scene_Alloc_Aligned(sizeof(T), alignof(T));
    if (memory == nullptr) Error(message);
    return new (memory) T();
}

// A new primitive of kind type with the defaults of the shape header.
template <typename T>
T *Make_Shape(::Methods *methods, int16_t type) {
    T *s = Scene_Make<T>("Cannot allocate shape");
    s->Methods = methods;
    s->Type = type;
    s->Next_Object = nullptr;
    s->Parent_Object = nullptr;
    s->Shape_Texture = nullptr;
    s->Shape_Colour = nullptr;
    return s;
}

#endif
