// The scene records' constructors, the texture copy and the frame's defaults.
#include "frame.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "csg.h"
#include "matrices.h"
#include "objects.h"
#include "planes.h"
#include "quadrics.h"
#include "quartics.h"
#include "spheres.h"
#include "trace.h"
#include "triangle.h"
#include "viewpnt.h"

// Builds the records of a scene in memory taken from one arena and gives them their starting
// values. The record constructors go through make, which asks Scene_Alloc for memory and ends the
// program through Error when there is none. Scene_Alloc cuts small records from a shared block and
// gets its blocks from new_block, which enforces the budget. Frame_Init must run before the first
// Get_Object of a scene, because objects take Default_Texture from it. Records are not freed
// singly: Scene_Release drops them all at once. The arena's state is static and has no lock.
Frame_Struct Frame;
Texture *Default_Texture = nullptr;

// The arena: blocks that stay reachable until the program ends.
static std::vector<std::unique_ptr<unsigned char[]>> Arena_Blocks;
static unsigned char *Arena_Next = nullptr;
// Bytes still free from Arena_Next on; both change together, and both start empty so that the
// first small request takes a block.
static size_t Arena_Left = 0;
static size_t Arena_Used = 0;  // bytes of all blocks taken so far
constexpr size_t ARENA_BLOCK = 64 * 1024;

// A scene that copies declared templates into one another doubles with each
// declaration, and an operating system that overcommits memory kills the
// process rather than refuse it. So the arena refuses past a budget of its
// own: at most 4 GiB, and at most half of the machine's memory.
static size_t Default_Memory_Limit() {
    // The cast comes before the shift because 4 << 30 does not fit a 32-bit int.
    size_t limit = static_cast<size_t>(4) << 30;
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 for a value it cannot tell; the limit then stays at 4 GiB.
    if (pages > 0 && page_size > 0) {
        // Multiplied in 64 bits, since the product can pass the range of a 32-bit long. With
        // 524288 pages of 4096 bytes, half is 1 GiB, which replaces the 4 GiB.
        uint64_t half = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size) / 2;
        if (half < limit) limit = static_cast<size_t>(half);
    }
    return limit;
}

static size_t Arena_Limit = 0;  // 0 until first used: then the default

// Takes effect at the next block: room left in the current one is still handed out. Passing 0
// brings the default back.
void Set_Scene_Memory_Limit(size_t bytes) { Arena_Limit = bytes; }

// A new block of size bytes, or null when it would go past the budget or
// the memory cannot be had.
static unsigned char *new_block(size_t size) {
    if (Arena_Limit == 0) Arena_Limit = Default_Memory_Limit();
    // The first test keeps the subtraction from wrapping below zero. With a limit of 100000, one
    // block of 65536 fits; a second is refused, as 65536 is more than the 34464 left.
    if (size > Arena_Limit || Arena_Used > Arena_Limit - size) return nullptr;
    // The trailing parentheses zero the block, which Scene_Alloc promises its callers; nothrow
    // turns a failure into null.
    unsigned char *block = new (std::nothrow) unsigned char[size]();
    if (block == nullptr) return nullptr;
    Arena_Blocks.emplace_back(block);
    Arena_Used += size;
    return block;
}

void *Scene_Alloc(size_t size) {
    // Without this check the rounding below could wrap a huge size round to a tiny one.
    if (size > SIZE_MAX - 15) return nullptr;
    // Rounds up to a multiple of 16 (17 becomes 32), so that Arena_Next stays at a multiple of 16
    // from the block's start, whatever sizes came before.
    size = (size + 15) & ~static_cast<size_t>(15);
    // Above 16 KiB a request gets a block of its own and the shared block stays in use. So
    // changing to a new shared block abandons less than 16 KiB of the old one.
    if (size > ARENA_BLOCK / 4) return new_block(size);
    if (size > Arena_Left) {
        unsigned char *block = new_block(ARENA_BLOCK);
        if (block == nullptr) return nullptr;
        Arena_Next = block;
        Arena_Left = ARENA_BLOCK;
    }
    void *result = Arena_Next;
    Arena_Next += size;
    Arena_Left -= size;
    return result;
}

// Every pointer to a record is dead after this, those in Frame included, so Frame_Init has to run
// before the next scene is built. The memory limit is kept.
void Scene_Release() {
    Arena_Blocks.clear();
    Arena_Next = nullptr;
    Arena_Left = 0;
    Arena_Used = 0;
    Default_Texture = nullptr;
}

// Builds a T in arena memory. Its destructor never runs, so a record must not own anything that
// needs one. Error does not return, so callers get no null.
template <typename T>
static T *make(const char *message) {
    void *memory = Scene_Alloc(sizeof(T));
    if (memory == nullptr) Error(message);
    return new (memory) T();
}

Object *Get_Object() {
    Object *o = make<Object>("Cannot allocate object");
    o->Methods = &Basic_Object_Methods;
    o->Type = OBJECT_TYPE;
    o->Next_Object = nullptr;
    o->Next_Light_Source = nullptr;
    o->Bounding_Shapes = nullptr;
    o->Shape = nullptr;
    o->Light_Source_Flag = 0;
    o->Object_Center = Vector{0.0, 0.0, 0.0};
    o->Object_Colour = nullptr;
    // The default texture is shared, not copied: a change made through this pointer shows in every
    // object that still has it.
    o->Object_Texture = Default_Texture;
    return o;
}

Composite_Object *Get_Composite_Object() {
    Composite_Object *c = make<Composite_Object>("Cannot allocate object");
    c->Methods = &Composite_Methods;
    c->Type = COMPOSITE_TYPE;
    c->Next_Object = nullptr;
    c->Next_Light_Source = nullptr;
    c->Bounding_Shapes = nullptr;
    c->Objects = nullptr;
    return c;
}

template <typename T>
static T *make_shape(::Methods *methods, int16_t type) {
    T *s = make<T>("Cannot allocate shape");
    s->Methods = methods;
    s->Type = type;
    s->Next_Object = nullptr;
    s->Parent_Object = nullptr;
    s->Shape_Texture = nullptr;
    s->Shape_Colour = nullptr;
    return s;
}

Sphere *Get_Sphere_Shape() {
    Sphere *s = make_shape<Sphere>(&Sphere_Methods, SPHERE_TYPE);
    s->Center = Vector{0.0, 0.0, 0.0};
    // Radius, its square and its inverse are stored separately; code that changes one must change
    // the other two.
    s->Radius = 1.0;
    s->Radius_Squared = 1.0;
    s->Inverse_Radius = 1.0;
    s->VP_Cache_Filled = 0;
    s->Inverted = 0;
    return s;
}

Plane *Get_Plane_Shape() {
    Plane *p = make_shape<Plane>(&Plane_Methods, PLANE_TYPE);
    // The plane y = 0. Inside is where normal times point plus Offset is at most about 0, here the
    // half-space below.
    p->Unit_Normal = Vector{0.0, 1.0, 0.0};
    p->Offset = 0.0;
    p->VP_Cache_Filled = 0;
    return p;
}

static void init_triangle(Triangle *t) {
    t->Unit_Normal = Vector{0.0, 1.0, 0.0};
    t->Offset = 0.0;
    // Clears just these two bits; the axis bits keep the zero that make gave them.
    t->Triangle_Flags &= static_cast<uint8_t>(~(TRIANGLE_VP_CACHE_FILLED | TRIANGLE_INVERTED));
    t->P1 = Vector{0.0, 0.0, 0.0};
    t->P2 = Vector{1.0, 0.0, 0.0};
    t->P3 = Vector{0.0, 1.0, 0.0};
}

Triangle *Get_Triangle_Shape() {
    Triangle *t = make_shape<Triangle>(&Triangle_Methods, TRIANGLE_TYPE);
    init_triangle(t);
    return t;
}

Smooth_Triangle *Get_Smooth_Triangle_Shape() {
    Smooth_Triangle *t = make_shape<Smooth_Triangle>(&Smooth_Triangle_Methods, SMOOTH_TRIANGLE_TYPE);
    init_triangle(t);
    t->N1 = t->N2 = t->N3 = Vector{0.0, 1.0, 0.0};
    return t;
}

Quadric *Get_Quadric_Shape() {
    Quadric *q = make_shape<Quadric>(&Quadric_Methods, QUADRIC_TYPE);
    q->Square_Terms = Vector{1.0, 1.0, 1.0};
    q->Cross_Terms = Vector{0.0, 0.0, 0.0};
    q->Linear_Terms = Vector{0.0, 0.0, 0.0};
    q->Constant_Term = 1.0;
    q->VP_Constant_Term = 1.7976931348623157e308;
    q->VP_Cache_Filled = 0;
    q->Has_Second_Order_Terms = 0;
    return q;
}

Quartic *Get_Quartic_Shape() {
    Quartic *q = make_shape<Quartic>(&Quartic_Methods, QUARTIC_TYPE);
    for (double &c : q->Coefficients) c = 0.0;
    return q;
}

CSG_Shape *Get_CSG_Shape() {
    // Not make_shape: a CSG_Shape has no texture or colour field of its own. Type stays 0 here,
    // which is SPHERE_TYPE, so a caller must set Type and Methods before using the shape, as the
    // two functions below do.
    CSG_Shape *c = make<CSG_Shape>("Cannot allocate shape");
    c->Methods = nullptr;
    c->Next_Object = nullptr;
    c->Parent_Object = nullptr;
    c->Shapes = nullptr;
    return c;
}

CSG_Shape *Get_CSG_Union() {
    CSG_Shape *c = Get_CSG_Shape();
    c->Methods = &CSG_Union_Methods;
    c->Type = CSG_UNION_TYPE;
    return c;
}

CSG_Shape *Get_CSG_Intersection() {
    CSG_Shape *c = Get_CSG_Shape();
    c->Methods = &CSG_Intersection_Methods;
    c->Type = CSG_INTERSECTION_TYPE;
    return c;
}

Texture *Get_Texture() {
    Texture *t = make<Texture>("Cannot allocate object");
    t->Next_Texture = nullptr;
    t->Reflection = 0.0;
    t->Ambient = 0.3;
    t->Diffuse = 0.7;
    t->Brilliance = 1.0;
    t->IOR = 1.0;
    t->Refraction = 0.0;
    t->Specular = 0.0;
    t->Roughness = 0.05;
    t->Phong = 0.0;
    t->Phong_Size = 40.0;
    t->Bump_Amount = 0.0;
    t->Randomness = 0.0;
    t->Frequency = 1.0;
    t->Phase = 0.0;
    t->Colour_Pattern = NO_PATTERN;
    t->Bump_Pattern = NO_BUMPS;
    t->Texture_Transformation = nullptr;
    t->Colour1.Plain = nullptr;
    t->Colour2.Plain = nullptr;
    t->Turbulence = 0.0;
    t->Texture_Gradient = Vector{0.0, 0.0, 0.0};
    t->Colour_Map = nullptr;
    t->Image = nullptr;
    t->Metallic = 0;
    t->Once = 0;
    t->Constant_Flag = 1;
    return t;
}

// Works on memory the caller owns, so that the viewpoint embedded in Frame and those from the
// arena start alike.
void Init_Viewpoint(Viewpoint *v) {
    v->Methods = &Viewpoint_Methods;
    v->Type = VIEWPOINT_TYPE;
    v->Location = Vector{0.0, 0.0, 0.0};
    v->Direction = Vector{0.0, 0.0, 1.0};
    v->Up = Vector{0.0, 1.0, 0.0};
    v->Right = Vector{1.0, 0.0, 0.0};
    v->Sky = Vector{0.0, 1.0, 0.0};
}

Viewpoint *Get_Viewpoint() {
    Viewpoint *v = make<Viewpoint>("Cannot allocate viewpoint");
    Init_Viewpoint(v);
    return v;
}

Colour *Get_Colour() {
    Colour *c = make<Colour>("Cannot allocate colour");
    *c = Colour{0.0, 0.0, 0.0, 0.0};
    return c;
}

Vector *Get_Vector() {
    Vector *v = make<Vector>("Cannot allocate vector");
    *v = Vector{0.0, 0.0, 0.0};
    return v;
}

// Each double takes 16 bytes of the arena, because of the rounding in Scene_Alloc.
double *Get_Float() {
    double *d = make<double>("Cannot allocate float");
    *d = 0.0;
    return d;
}

Transformation *Get_Transformation() {
    Transformation *t = make<Transformation>("Cannot allocate transformation");
    // Two identities are each other's inverse; whoever changes one matrix must update the other to
    // match.
    MIdentity(t->matrix);
    MIdentity(t->inverse);
    return t;
}

void Frame_Init() {
    Default_Texture = Get_Texture();
    Init_Viewpoint(&Frame.View_Point);
    Frame.Light_Sources = nullptr;
    Frame.Objects = nullptr;
    Frame.Atmosphere_IOR = 1.0;
    // Read once, so Antialias_Threshold must have its value before this call. The screen size is
    // left untouched.
    Frame.Threshold = Antialias_Threshold;
    Frame.Fog_Distance = 0.0;
    Frame.Fog_Colour = Colour{0.0, 0.0, 0.0, 0.0};
}

// Copies a whole chain in order; null gives null. Colours, tile chains, colour map and image stay
// shared with the source, and only the transformation is duplicated.
Texture *Copy_Texture(Texture *texture) {
    Texture *result = nullptr, *previous = nullptr;
    for (Texture *s = texture; s != nullptr; s = s->Next_Texture) {
        Texture *n = Get_Texture();
        *n = *s;
        if (result == nullptr) result = n;
        // The copied record still links to the source's next one, and this replaces that link. For
        // A then B, the copy of A points to B until the second pass points it to the copy of B.
        // The last copy keeps its null.
        if (previous != nullptr) previous->Next_Texture = n;
        if (n->Texture_Transformation != nullptr) {
            void *memory = Scene_Alloc(sizeof(Transformation));
            if (memory == nullptr) Error("Cannot allocate texture transformation");
            // With a transformation of its own, the copy can be moved without moving the source.
            n->Texture_Transformation = new (memory) Transformation(*s->Texture_Transformation);
        }
        // Get_Texture sets 1 and the assignment brings the source's value; a copy has 0 whatever
        // the source had.
        n->Constant_Flag = 0;
        previous = n;
    }
    return result;
}
