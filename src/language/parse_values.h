// What every part of the parser shares: the table of declared identifiers,
// the nesting guard, the error reports and the value readers.
#ifndef TRACE_LANGUAGE_PARSE_VALUES_H
#define TRACE_LANGUAGE_PARSE_VALUES_H

#include <cstdint>

#include "scene/frame.h"

// Declaration codes (Constant_Type).
constexpr int16_t OBJECT_CONSTANT = 0;
constexpr int16_t VIEW_POINT_CONSTANT = 1;
constexpr int16_t VECTOR_CONSTANT = 2;
constexpr int16_t FLOAT_CONSTANT = 3;
constexpr int16_t COLOUR_CONSTANT = 4;
constexpr int16_t QUADRIC_CONSTANT = 5;
constexpr int16_t QUARTIC_CONSTANT = 6;
constexpr int16_t SPHERE_CONSTANT = 7;
constexpr int16_t PLANE_CONSTANT = 8;
constexpr int16_t TRIANGLE_CONSTANT = 9;
constexpr int16_t SMOOTH_TRIANGLE_CONSTANT = 10;
constexpr int16_t CSG_INTERSECTION_CONSTANT = 11;
constexpr int16_t CSG_UNION_CONSTANT = 12;
constexpr int16_t CSG_DIFFERENCE_CONSTANT = 13;
constexpr int16_t COMPOSITE_CONSTANT = 14;
constexpr int16_t TEXTURE_CONSTANT = 15;

struct Constant_Struct {
    int16_t Identifier_Number;
    int16_t Constant_Type;
    void *Constant_Data;
};

extern Constant_Struct Constants[MAX_CONSTANTS];
extern int16_t Number_Of_Constants;
extern int16_t Degenerate_Triangles;

// Deepest nesting of composites, CSG shapes and checker tiles that a scene
// may use; deeper input is refused rather than exhausting the stack.
constexpr int MAX_NESTING_DEPTH = 1000;

void Token_Init();
int Find_Constant();

// Value readers.
double Parse_Float();
void Parse_Vector(Vector *vector);
void Parse_Colour(Colour *colour);
void Parse_Coeffs(double *coefficients);

// The entry of the identifier in the current token, for a use of its value:
// "Undeclared identifier" when it has none (or its value is still being
// read); the caller checks the kind.
Constant_Struct *Declared_Constant();
void *Declared_Value(int16_t code);

// Marks the entry of an identifier whose declaration is being read.
constexpr int16_t PENDING_CONSTANT = -1;

// Counts the constructs open inside one another; refuses the input when
// they go deeper than MAX_NESTING_DEPTH.
struct Nesting_Guard {
    Nesting_Guard();
    ~Nesting_Guard();
    Nesting_Guard(const Nesting_Guard &) = delete;
    Nesting_Guard &operator=(const Nesting_Guard &) = delete;
};
extern int Nesting_Depth;

// Error reports; each ends the program.
[[noreturn]] void Parse_Error(int16_t expected);
[[noreturn]] void Type_Error();
[[noreturn]] void Undeclared();
const char *Get_Token_String(int16_t kind);

#endif
