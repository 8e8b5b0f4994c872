// What every part of the parser shares: the table of declared identifiers,
// the nesting guard, the error reports and the readers of numbers, vectors,
// colours and coefficients.
#include "language/parse_values.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "language/plain_vector.h"
#include "language/tokenizer.h"
#include "language/word_hints.h"

// Keeps the table of declared names, reads numbers, vectors, colours and coefficient lists from
// the token stream, and builds the reports that end the run on bad input. The readers share the
// one current Token: each fetches its own first token, and an identifier standing for a value goes
// through Declared_Value, which finds its entry and checks its kind. Entries start at index 1, so
// Number_Of_Constants is both the count and the last index in use. Token_Init has to run before a
// scene is read.
Constant_Struct Constants[MAX_CONSTANTS];
int16_t Number_Of_Constants;
// Cleared by Parse before reading; a nonzero count afterwards makes it refuse the scene.
int16_t Degenerate_Triangles;

// ---------------------------------------------------------------- error reports

const char *Get_Token_String(int16_t kind) {
    // A kind that is not in Reserved_Words gives an empty string, so callers can append the result
    // without a null check.
    for (int i = 0; i < LAST_RESERVED_TOKEN; i++)
        if (Reserved_Words[i].Token_Number == kind) return Reserved_Words[i].Token_Name;
    return "";
}

// ---------------------------------------------------------------- notes after the reports

namespace {

// The names declared so far, for a "did you mean".
std::vector<std::string> declared_names() {
    std::vector<std::string> names;
    // The second bound keeps the index inside the table even when Parse_Declare has just raised
    // the count to MAX_CONSTANTS.
    for (int i = 1; i <= Number_Of_Constants && i < MAX_CONSTANTS; i++) {
        int number = Constants[i].Identifier_Number;
        // A name whose value is still being read is left out, so it is not suggested as a usable
        // one. The symbol number is checked before it indexes Symbol_Table.
        if (Constants[i].Constant_Type != PENDING_CONSTANT && number > 0 &&
            number <= Number_Of_Symbols && Symbol_Table != nullptr &&
            Symbol_Table[number] != nullptr)
            names.emplace_back(Symbol_Table[number]);
    }
    return names;
}

bool is_word(const char *text) {
    // The cast matters because isalpha is undefined for a negative char, which a byte above 127
    // can be.
    return text != nullptr && (std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_');
}

// What the current token is, in words.
std::string found_token() {
    const char *text = Token.Token_String != nullptr ? Token.Token_String : "";
    switch (Token.Token_Id) {
        case END_OF_FILE_TOKEN:
            return "the scene ends here";
        case IDENTIFIER_TOKEN:
            return std::string("at the word ") + text;
        case FLOAT_TOKEN:
            return std::string("at the number ") + text;
        case STRING_TOKEN:
            return std::string("at the text \"") + text + "\"";
        default:
            return std::string(is_word(text) ? "at " : "at the sign ") +
                   Get_Token_String(Token.Token_Id);
    }
}

const char *declared_as(int16_t code) {
    // The order must follow the declaration codes from 0 to 15: index 2 is VECTOR_CONSTANT, index
    // 15 TEXTURE_CONSTANT. PENDING_CONSTANT is -1 and so gives nullptr, which callers take as "no
    // kind to name".
    static const char *const KINDS[] = {
        "an OBJECT",      "a VIEW_POINT",      "a vector",     "a float",
        "a COLOUR",       "a QUADRIC",         "a QUARTIC",    "a SPHERE",
        "a PLANE",        "a TRIANGLE",        "a SMOOTH_TRIANGLE", "an INTERSECTION",
        "a UNION",        "a DIFFERENCE",      "a COMPOSITE",  "a TEXTURE"};
    constexpr int16_t COUNT = static_cast<int16_t>(sizeof KINDS / sizeof KINDS[0]);
    return code >= 0 && code < COUNT ? KINDS[code] : nullptr;
}

[[noreturn]] void report(std::string text) {
    Fatal(true, false, 1, "%s", text.c_str());
}

}  // namespace

void Parse_Error(int16_t expected) {
    std::string text = Token_Error_Heading();
    text += Get_Token_String(expected);
    text += " expected but ";
    text += Get_Token_String(Token.Token_Id);
    text += " found instead\n";
    text += Token_Excerpt(found_token());
    if (Token.Token_Id == IDENTIFIER_TOKEN) {
        // Find_Constant searches for the current token, so this must run while the offending token
        // is still current. A declared name has its kind reported; an undeclared or pending one
        // gets a spelling hint instead.
        int index = Find_Constant();
        const char *kind = index > 0 ? declared_as(Constants[index].Constant_Type) : nullptr;
        if (kind != nullptr) {
            text += std::string(Token.Token_String) + " is declared as " + kind +
                    ", which cannot stand here\n";
        } else {
            const char *wanted = Get_Token_String(expected);
            text += Word_Hint(Token.Token_String, declared_names(), wanted, is_word(wanted));
        }
    }
    report(text);
}

void Type_Error() {
    std::string text = Token_Error_Heading() + "Identifier " + Token.Token_String + " is the wrong type\n";
    text += Token_Excerpt(std::string("at the word ") + Token.Token_String);
    int index = Find_Constant();
    const char *kind = index > 0 ? declared_as(Constants[index].Constant_Type) : nullptr;
    if (kind != nullptr) text += std::string(Token.Token_String) + " is declared as " + kind + "\n";
    report(text);
}

void Undeclared() {
    std::string text = Token_Error_Heading() + "Undeclared identifier " + Token.Token_String + "\n";
    text += Token_Excerpt(std::string("at the word ") + Token.Token_String);
    text += Word_Hint(Token.Token_String, declared_names(), "", false);
    report(text);
}

// ---------------------------------------------------------------- framework

int Nesting_Depth;

Nesting_Guard::Nesting_Guard() {
    // The test comes before the increment: at depth 999 the guard opens level 1000, and the next
    // one is refused.
    if (Nesting_Depth >= MAX_NESTING_DEPTH)
        Error("Too many nested composites, CSG shapes or textures (at most 1000 levels)\n");
    Nesting_Depth++;
}

// Runs when the guard goes out of scope, so the depth falls again on every return from the
// construct that holds it.
Nesting_Guard::~Nesting_Guard() { Nesting_Depth--; }

// Old entries stay in the array, but they lie beyond the count, where Find_Constant does not look.
void Token_Init() { Number_Of_Constants = 0; }

int Find_Constant() {
    // Parse_Declare reuses the entry of a name declared again, so at most one entry matches.
    for (int i = 1; i <= Number_Of_Constants; i++)
        if (Constants[i].Identifier_Number == Token.Identifier_Number) return i;
    return -1;
}

Constant_Struct *Declared_Constant() {
    int index = Find_Constant();
    // Undeclared does not return, so the index used below is a valid one.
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
    // One sign at most is taken: after it a number or a float identifier must follow, so "- -3" is
    // an error. The sign also applies to an identifier, whose stored value stays unchanged.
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
    if (negative) value = value * -1.0;
    return value;
}

void Parse_Vector(Vector *vector) {
    // When this succeeds the vector is complete; otherwise it is read token by token, which also
    // covers identifiers, both for the whole vector and for single components.
    if (Read_Plain_Vector(vector)) return;
    Get_Token();
    if (Token.Token_Id == IDENTIFIER_TOKEN) {
        *vector = *static_cast<const Vector *>(Declared_Value(VECTOR_CONSTANT));
        return;
    }
    if (Token.Token_Id != LEFT_ANGLE_TOKEN) Parse_Error(LEFT_ANGLE_TOKEN);
    vector->x = Parse_Float();
    vector->y = Parse_Float();
    vector->z = Parse_Float();
    Get_Token();
    if (Token.Token_Id != RIGHT_ANGLE_TOKEN) Parse_Error(RIGHT_ANGLE_TOKEN);
}

// Parts may come in any order, and those not given stay 0. Later parts win: RED 1.0 followed by an
// identifier ends up with all four values of the identifier, while the identifier followed by RED
// 1.0 changes only Red.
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
            case IDENTIFIER_TOKEN:
                *colour = *static_cast<const Colour *>(Declared_Value(COLOUR_CONSTANT));
                break;
            default:
                // The token that ends the colour belongs to the caller, so it is put back.
                Unget_Token();
                return;
        }
    }
}

// The array must have room for 35 values. With only 34 given, the last Parse_Float meets the
// closing bracket and reports a missing number; with 36, the closing bracket is what is reported
// missing.
void Parse_Coeffs(double *coefficients) {
    Get_Token();
    if (Token.Token_Id != LEFT_ANGLE_TOKEN) Parse_Error(LEFT_ANGLE_TOKEN);
    for (int i = 0; i < 35; i++) coefficients[i] = Parse_Float();
    Get_Token();
    if (Token.Token_Id != RIGHT_ANGLE_TOKEN) Parse_Error(RIGHT_ANGLE_TOKEN);
}
