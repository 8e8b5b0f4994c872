// What every part of the parser shares: the table of declared identifiers,
// the nesting guard, the error reports and the readers of numbers, vectors,
// colours and coefficients.
#include "language/parse_values.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/fatal.h"
#include "language/tokenizer.h"

// Holds the table of declared identifiers and the readers that turn tokens into numbers, vectors,
// colours and coefficient lists. The readers share the one current Token: each pulls what it needs
// with Get_Token and, except for colours, stops on the last token of its value. An identifier in
// place of a literal goes through Declared_Value, which finds its entry and checks its kind. Bad
// input ends in an error report that does not return, so no reader hands back a partial value.
// Entries count from 1, and Token_Init empties the table by its count alone.
Constant_Struct Constants[MAX_CONSTANTS];
int16_t Number_Of_Constants;
int16_t Degenerate_Triangles;

// ---------------------------------------------------------------- error reports

const char *Get_Token_String(int16_t kind) {
    // The first matching row wins: COLOUR_TOKEN has two spellings, and reports print COLOR.
    for (int i = 0; i < LAST_RESERVED_TOKEN; i++)
        if (Reserved_Words[i].Token_Number == kind) return Reserved_Words[i].Token_Name;
    return "";
}

void Parse_Error(int16_t expected) {
    std::string text = Token_Error_Heading();
    text += Get_Token_String(expected);
    text += " expected but ";
    text += Get_Token_String(Token.Token_Id);
    text += " found instead\n";
    // Passed through %s because the text may hold a percent sign itself, as the name of
    // PERCENT_TOKEN does.
    Fatal(true, false, 1, "%s", text.c_str());
}

void Type_Error() {
    std::string text = Token_Error_Heading() + "Identifier " + Token.Token_String + " is the wrong type\n";
    Fatal(true, false, 1, "%s", text.c_str());
}

void Undeclared() {
    std::string text = Token_Error_Heading() + "Undeclared identifier " + Token.Token_String + "\n";
    Fatal(true, false, 1, "%s", text.c_str());
}

// ---------------------------------------------------------------- framework

int Nesting_Depth;

Nesting_Guard::Nesting_Guard() {
    // Depths 0 to 999 pass, so 1000 constructs may be open at once; the next is refused before the
    // count changes.
    if (Nesting_Depth >= MAX_NESTING_DEPTH)
        Error("Too many nested composites, CSG shapes or textures (at most 1000 levels)\n");
    Nesting_Depth++;
}

Nesting_Guard::~Nesting_Guard() { Nesting_Depth--; }

void Token_Init() { Number_Of_Constants = 0; }

// Looks up the identifier in the current token, so call it before another token is read; -1 means
// no entry.
int Find_Constant() {
    for (int i = 1; i <= Number_Of_Constants; i++)
        if (Constants[i].Identifier_Number == Token.Identifier_Number) return i;
    return -1;
}

Constant_Struct *Declared_Constant() {
    int index = Find_Constant();
    if (index == -1 || Constants[index].Constant_Type == PENDING_CONSTANT) Undeclared();
    return &Constants[index];
}

// The declared value of the current identifier, which must be of the kind code.
void *Declared_Value(int16_t code) {
    Constant_Struct *entry = Declared_Constant();
    if (entry->Constant_Type != code) Type_Error();
    return entry->Constant_Data;
}

// ---------------------------------------------------------------- value readers

double Parse_Float() {
    bool negative = false;
    Get_Token();
    if (Token.Token_Id == DASH_TOKEN) {
        negative = true;
        Get_Token();
    } else if (Token.Token_Id == PLUS_TOKEN) {
        Get_Token();
    }
    double value;
    switch (Token.Token_Id) {
        case FLOAT_TOKEN:
            value = Token.Token_Float;
            break;
        case IDENTIFIER_TOKEN:
            value = *static_cast<const double *>(Declared_Value(FLOAT_CONSTANT));
            break;
        default:
            Parse_Error(FLOAT_TOKEN);
    }
    // The sign applies to a declared value too. Only one sign is accepted: "- - 3" is an error.
    if (negative) value = value * -1.0;
    return value;
}

void Parse_Vector(Vector *vector) {
    Get_Token();
    if (Token.Token_Id == IDENTIFIER_TOKEN) {
        *vector = *static_cast<const Vector *>(Declared_Value(VECTOR_CONSTANT));
        return;
    }
    if (Token.Token_Id != LEFT_ANGLE_TOKEN) Parse_Error(LEFT_ANGLE_TOKEN);
    // Components follow one another without commas; in <1 -2 3> the dash is a token of its own,
    // which Parse_Float takes as a sign.
    vector->x = Parse_Float();
    vector->y = Parse_Float();
    vector->z = Parse_Float();
    Get_Token();
    if (Token.Token_Id != RIGHT_ANGLE_TOKEN) Parse_Error(RIGHT_ANGLE_TOKEN);
}

void Parse_Colour(Colour *colour) {
    *colour = Colour{0.0, 0.0, 0.0, 0.0};
    for (;;) {
        Get_Token();
        switch (Token.Token_Id) {
            case RED_TOKEN:
                colour->Red = Parse_Float();
                break;
            case GREEN_TOKEN:
                colour->Green = Parse_Float();
                break;
            case BLUE_TOKEN:
                colour->Blue = Parse_Float();
                break;
            case ALPHA_TOKEN:
                colour->Alpha = Parse_Float();
                break;
            // Replaces all four channels: with C declared, "RED 1 C" loses the red, while "C RED
            // 1" keeps it.
            case IDENTIFIER_TOKEN:
                *colour = *static_cast<const Colour *>(Declared_Value(COLOUR_CONSTANT));
                break;
            default:
                // Only the token after the colour shows that it has ended, so it is put back for
                // the caller.
                Unget_Token();
                return;
        }
    }
}

void Parse_Coeffs(double *coefficients) {
    Get_Token();
    if (Token.Token_Id != LEFT_ANGLE_TOKEN) Parse_Error(LEFT_ANGLE_TOKEN);
    // The caller's array needs room for 35 values; a list with fewer or more is an error.
    for (int i = 0; i < 35; i++) coefficients[i] = Parse_Float();
    Get_Token();
    if (Token.Token_Id != RIGHT_ANGLE_TOKEN) Parse_Error(RIGHT_ANGLE_TOKEN);
}
