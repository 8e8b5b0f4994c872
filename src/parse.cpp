// The parser of the scene language: scene statements, the camera, fog,
// declarations, the value readers and the error reports.
#include "parse.h"

#include <cmath>
#include <cstring>
#include <string>

#include "tokenize.h"
#include "trace.h"

Constant_Struct Constants[MAX_CONSTANTS];
int16_t Number_Of_Constants;
Frame_Struct *Parsing_Frame_Ptr;
int16_t Degenerate_Triangles;

// ---------------------------------------------------------------- error reports

static std::string error_heading() {
    // This buffer takes just the line number; the file name is appended to the string, so a long
    // path is not cut.
    char line[64];
    std::snprintf(line, sizeof line, " line %d\n", Token.Token_Line_No);
    std::string text = "Error in file ";
    text += Token.Token_File_Name != nullptr ? Token.Token_File_Name : "";
    text += line;
    return text;
}

// Stops at the first match, which settles the name when synonyms share a kind; a kind with no row
// gives an empty text, not null, so callers can append it.
const char *Get_Token_String(int16_t kind) {
    for (int i = 0; i < LAST_RESERVED_TOKEN; i++)
        if (Reserved_Words[i].Token_Number == kind) return Reserved_Words[i].Token_Name;
    return "";
}

void Error(const char *message) {
    std::string text = error_heading() + message;
    // The text goes through %s so that a percent sign in a file name or message is not read as a
    // format.
    Fatal(true, false, 1, "%s", text.c_str());
}

void Parse_Error(int16_t expected) {
    std::string text = error_heading();
    text += Get_Token_String(expected);
    text += " expected but ";
    text += Get_Token_String(Token.Token_Id);
    text += " found instead\n";
    Fatal(true, false, 1, "%s", text.c_str());
}

void Type_Error() {
    // Token_String must not be null here, since it is appended to a std::string.
    std::string text = error_heading() + "Identifier " + Token.Token_String + " is the wrong type\n";
    Fatal(true, false, 1, "%s", text.c_str());
}

void Undeclared() {
    std::string text = error_heading() + "Undeclared identifier " + Token.Token_String + "\n";
    Fatal(true, false, 1, "%s", text.c_str());
}
