// The parser of the scene language.
#ifndef TRACE_PARSE_H
#define TRACE_PARSE_H

#include "frame.h"

// Declaration codes (Constant_Type).
constexpr int16_t OBJECT_CONSTANT = 0;
// The codes must stay distinct, as the one field Constant_Type holds them. Zero is a real code, so
// a zeroed Constant_Struct reads as an object with null data, not as an unused entry.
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

// Constant_Data has no type of its own: check Constant_Type before casting the pointer.
struct Constant_Struct {
    int16_t Identifier_Number;
    int16_t Constant_Type;
    void *Constant_Data;
};

extern Constant_Struct Constants[MAX_CONSTANTS];
extern int16_t Number_Of_Constants;
extern Frame_Struct *Parsing_Frame_Ptr;
extern int16_t Degenerate_Triangles;
void Parse(Frame_Struct *frame);


#endif
