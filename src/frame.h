// The records of a scene, of rays and hits, of pictures and of the output
// file, with their constants and kind codes. Fields keep their given order.
#ifndef TRACE_FRAME_H
#define TRACE_FRAME_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "vector.h"

// ---------------------------------------------------------------- constants

constexpr int FILE_NAME_SIZE = 150;
constexpr int MAX_LIBRARY_PATHS = 10;
constexpr int MAX_TRACE_LEVEL = 5;
constexpr int CONTAINER_STACK_SIZE = 10;
constexpr int PRIOQ_SLOTS = 128;
constexpr int PRIOQ_POOL_SIZE = 20;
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

// Output file open modes.
constexpr int READ_MODE = 0;
constexpr int WRITE_MODE = 1;
constexpr int APPEND_MODE = 2;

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

// ---------------------------------------------------------------- rays, hits, queues

struct Ray {
    Vector Initial;
    Vector Direction;
    Vector Initial_Squared;
    Vector Direction_Squared;
    Vector Initial_Times_Direction;
    Vector Initial_Cross_Terms;
    Vector Direction_Cross_Terms;
    Vector Mixed_Cross_Terms;
    int16_t Containing_Index;
    Texture *Container_Textures[CONTAINER_STACK_SIZE];
    double Container_IORs[CONTAINER_STACK_SIZE];
    int16_t Quadric_Terms_Valid;
};

struct Intersection {
    double Depth;
    ::Object *Object;
    Vector Point;
    ::Shape *Shape;
};

struct Prioq {
    Prioq *Next_Free;
    Intersection *Slots;
    uint16_t Count;
    uint16_t Capacity;
};

// ---------------------------------------------------------------- output file

struct File_Handle {
    char *Filename;
    int16_t Mode;
    int16_t Width;
    int16_t Height;
    int16_t Buffer_Size;
    char *Buffer;
    FILE *File;
    const char *(*Default_File_Name)();
    int (*Open_File)(File_Handle *handle, char *name, int *width, int *height, int buffer_size,
                     int mode);
    void (*Write_Line)(File_Handle *handle, Colour *line, int line_number);
    int (*Read_Line)(File_Handle *handle, Colour *line, int *line_number);
    void (*Read_Image)(::Image *image, char *name);
    void (*Close_File)(File_Handle *handle);
    // 1 while a file is open through the handle (set by Open_File, cleared
    // by Close_File), so that close_all knows whether there is one to close.
    int16_t File_Open;
};

// ---------------------------------------------------------------- constructors

// Every scene record comes from the scene arena and lives until the program
// ends.

// Zeroed memory from the scene arena, or null when it cannot be had. Only
// while the scene is built (one thread).
void *Scene_Alloc(size_t size);

// The most memory the arena gives out in all, in bytes (by default the
// smaller of 4 GiB and half of the machine's memory); past it Scene_Alloc
// returns null. For harnesses that must stay within a smaller budget.
void Set_Scene_Memory_Limit(size_t bytes);

// Gives back everything the arena holds. Only for harnesses that build many
// scenes in one process (fuzzing); the program itself never releases a scene.
void Scene_Release();
extern Texture *Default_Texture;

// Record constructors: each returns a new record with its defaults, or ends
// the program through Error when memory is exhausted.
Object *Get_Object();
Composite_Object *Get_Composite_Object();
Sphere *Get_Sphere_Shape();
Plane *Get_Plane_Shape();
Triangle *Get_Triangle_Shape();
Smooth_Triangle *Get_Smooth_Triangle_Shape();
Quadric *Get_Quadric_Shape();
Quartic *Get_Quartic_Shape();
CSG_Shape *Get_CSG_Shape();
CSG_Shape *Get_CSG_Union();
CSG_Shape *Get_CSG_Intersection();
Texture *Get_Texture();
Viewpoint *Get_Viewpoint();
Colour *Get_Colour();
Vector *Get_Vector();
double *Get_Float();
Transformation *Get_Transformation();

void Init_Viewpoint(Viewpoint *viewpoint);
void Frame_Init();
Texture *Copy_Texture(Texture *texture);

// Puts item at the front of the list whose head is *list_head, through the
// item's link field.
template <typename T, typename F, typename H>
inline void Link(T *item, F **link_field, H **list_head) {
    *link_field = *list_head;
    *list_head = item;
}

// Error of the parser: "Error in file %s line %d" and the message, status 1.
[[noreturn]] void Error(const char *message);

#endif
