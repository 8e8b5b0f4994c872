// The tokenizer: keywords, identifiers, numbers, quoted texts, comments and
// INCLUDE files, delivering one current token to the parser.
#ifndef TRACE_LANGUAGE_TOKENIZER_H
#define TRACE_LANGUAGE_TOKENIZER_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "language/scene_reader.h"

// Token kinds. Each keyword row of the keyword table has its kind; synonyms
// share one. The printed name of a kind is the text of its first row.
enum Token_Kind : int16_t {
    AGATE_TOKEN, ALL_TOKEN, ALPHA_TOKEN, AMBIENT_TOKEN, AMPERSAND_TOKEN, AT_TOKEN,
    BACK_QUOTE_TOKEN, BACK_SLASH_TOKEN, BAR_TOKEN, BLUE_TOKEN, BRILLIANCE_TOKEN, BOZO_TOKEN,
    BOUNDED_TOKEN, BUMPS_TOKEN, CHECKER_TOKEN, CHECKER_TEXTURE_TOKEN, COLON_TOKEN, COLOUR_TOKEN,
    COLOUR_MAP_TOKEN, COMMA_TOKEN, COMPOSITE_TOKEN, CONCENTRATION_TOKEN, DASH_TOKEN,
    DECLARE_TOKEN, DENTS_TOKEN, DIFFERENCE_TOKEN, DIFFUSE_TOKEN, DIRECTION_TOKEN, DOLLAR_TOKEN,
    DUMP_TOKEN, END_BOUNDED_TOKEN, END_CHECKER_TEXTURE_TOKEN, END_COLOUR_MAP_TOKEN,
    END_COMPOSITE_TOKEN, END_DIFFERENCE_TOKEN, END_FOG_TOKEN, END_INTERSECTION_TOKEN,
    END_OBJECT_TOKEN, END_OF_FILE_TOKEN, END_PLANE_TOKEN, END_POINTS_TOKEN, END_POLYGON_TOKEN,
    END_QUADRIC_TOKEN, END_QUARTIC_TOKEN, END_SHAPE_TOKEN, END_SMOOTH_TRIANGLE_TOKEN,
    END_SPHERE_TOKEN, END_TEXTURE_TOKEN, END_TRIANGLE_TOKEN, END_UNION_TOKEN,
    END_VIEW_POINT_TOKEN, EQUALS_TOKEN, EXCLAMATION_TOKEN, FLOAT_TOKEN, FOG_TOKEN,
    FREQUENCY_TOKEN, GIF_TOKEN, GRANITE_TOKEN, GRADIENT_TOKEN, GREEN_TOKEN, HASH_TOKEN,
    HAT_TOKEN, IDENTIFIER_TOKEN, IFF_TOKEN, IMAGEMAP_TOKEN, INCLUDE_TOKEN, INTERSECTION_TOKEN,
    INVERSE_TOKEN, IOR_TOKEN, LEFT_ANGLE_TOKEN, LEFT_PAREN_TOKEN, LEFT_SQUARE_TOKEN,
    LIGHT_SOURCE_TOKEN, LOCATION_TOKEN, LOOK_AT_TOKEN, MARBLE_TOKEN, METALLIC_TOKEN,
    OBJECT_TOKEN, ONCE_TOKEN, PERCENT_TOKEN, PHASE_TOKEN, PHONG_TOKEN, PHONGSIZE_TOKEN,
    PLANE_TOKEN, PLUS_TOKEN, POINTS_TOKEN, POINT_AT_TOKEN, POLYGON_TOKEN, QUADRIC_TOKEN,
    QUARTIC_TOKEN, QUESTION_TOKEN, RAW_TOKEN, RED_TOKEN, REFLECTION_TOKEN, REFRACTION_TOKEN,
    REVOLVE_TOKEN, RIGHT_TOKEN, RIGHT_ANGLE_TOKEN, RIGHT_PAREN_TOKEN, RIGHT_SQUARE_TOKEN,
    RIPPLES_TOKEN, ROTATE_TOKEN, ROUGHNESS_TOKEN, SCALE_TOKEN, SEMI_COLON_TOKEN, SHAPE_TOKEN,
    SKY_TOKEN, SINGLE_QUOTE_TOKEN, SIZE_TOKEN, SLASH_TOKEN, SMOOTH_TRIANGLE_TOKEN,
    SPECULAR_TOKEN, SPHERE_TOKEN, SPOTLIGHT_TOKEN, SPOTTED_TOKEN, STAR_TOKEN, STRING_TOKEN,
    TEXTURE_TOKEN, TILDE_TOKEN, TILE2_TOKEN, TRANSLATE_TOKEN, TRIANGLE_TOKEN,
    TURBULENCE_TOKEN, UNION_TOKEN, UP_TOKEN, VIEW_POINT_TOKEN, WAVES_TOKEN, WOOD_TOKEN,
    WRINKLES_TOKEN
};

constexpr int LAST_RESERVED_TOKEN = 132;
constexpr int MAX_STRING_INDEX = 41;
constexpr int MAX_SYMBOLS = 500;
constexpr int MAX_INCLUDE_FILES = 10;
constexpr size_t READ_BUFFER_SIZE = 64 * 1024;  // bytes read from a scene file at once

struct Reserved_Word_Struct {
    int16_t Token_Number;
    const char *Token_Name;
};

extern const Reserved_Word_Struct Reserved_Words[LAST_RESERVED_TOKEN];

struct Token_Struct {
    int16_t Token_Id;
    int32_t Token_Line_No;  // wider than 16 bits: big meshes run past line 32767
    char *Token_String;
    double Token_Float;
    int16_t Identifier_Number;
    int16_t Unget_Flag;
    int16_t End_Of_File;
    char *Token_File_Name;
    long long Token_End;  // where in its file the token ends, for the notes of errors
};

struct File_Data {
    FILE *File;
    char *Filename;
    int32_t Line_Number;
    Scene_Reader Reader;  // the bytes of File, read through a buffer of its own
};

extern Token_Struct Token;
extern char String[MAX_STRING_INDEX];
extern int16_t String_Index;
extern char **Symbol_Table;
extern int16_t Number_Of_Symbols;
extern File_Data Include_Files[MAX_INCLUDE_FILES];
extern int16_t Include_File_Index;
extern File_Data *Data_File;

void Initialize_Tokenizer(const char *file_name);

// The heading of the parser's errors at the current token: "Error in file
// NAME line N\n". Initialize_Tokenizer makes it the heading of Error.
std::string Token_Error_Heading();

// The lines after an error about the current token: its place in its file,
// the line it is on and a caret under it, saying what (such as "at the word
// sphere"). Empty when the file cannot be read again.
std::string Token_Excerpt(const std::string &what);
void Get_Token();
// Get_Token, quicker when the next token is the reserved word or sign
// likely (written as the first row of its kind) in the bytes read.
void Get_Token_Hinted(int16_t likely);
// False: the hinted tokens and plain vectors go through Get_Token's path
// too, for the tests that compare the two readings.
extern bool Plain_Reading;
void Unget_Token();
// For tokens read straight from the bytes read (plain vectors): past the
// spaces from p, counting line ends in *line (the null after the bytes
// read stops it); and the end of such a run, its last token of kind ending
// at past, leaving the tokenizer as Get_Token would (the reader at past,
// the lines counted, String empty, the tokens counted for the dots).
const unsigned char *Skip_Read_Spaces(const unsigned char *p, int32_t *line);
void End_Read_Tokens(int16_t kind, const unsigned char *past, int32_t line, int tokens);
void Terminate_Tokenizer();

#endif
