// The tokenizer: keywords, identifiers, numbers, quoted texts, comments and
// INCLUDE files, delivering one current token to the parser.
#include "language/tokenizer.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/fatal.h"
#include "core/locate_file.h"
#include "core/text_output.h"
#include "scene/frame.h"

const Reserved_Word_Struct Reserved_Words[LAST_RESERVED_TOKEN] = {
    {AGATE_TOKEN, "AGATE"},
    {ALL_TOKEN, "ALL"},
    {ALPHA_TOKEN, "ALPHA"},
    {AMBIENT_TOKEN, "AMBIENT"},
    {AMPERSAND_TOKEN, "&"},
    {AT_TOKEN, "@"},
    {BACK_QUOTE_TOKEN, "`"},
    {BACK_SLASH_TOKEN, "\\"},
    {BAR_TOKEN, "|"},
    {BLUE_TOKEN, "BLUE"},
    {BRILLIANCE_TOKEN, "BRILLIANCE"},
    {BOZO_TOKEN, "BOZO"},
    {BOUNDED_TOKEN, "BOUNDED_BY"},
    {BUMPS_TOKEN, "BUMPS"},
    {CHECKER_TOKEN, "CHECKER"},
    {CHECKER_TEXTURE_TOKEN, "CHECKER_TEXTURE"},
    {COLON_TOKEN, ":"},
    {COLOUR_TOKEN, "COLOR"},
    {COLOUR_TOKEN, "COLOUR"},
    {COLOUR_MAP_TOKEN, "COLOR_MAP"},
    {COLOUR_MAP_TOKEN, "COLOUR_MAP"},
    {COMMA_TOKEN, ","},
    {COMPOSITE_TOKEN, "COMPOSITE"},
    {CONCENTRATION_TOKEN, "CONCENTRATION"},
    {DASH_TOKEN, "-"},
    {DECLARE_TOKEN, "DECLARE"},
    {DENTS_TOKEN, "DENTS"},
    {DIFFERENCE_TOKEN, "DIFFERENCE"},
    {DIFFUSE_TOKEN, "DIFFUSE"},
    {DIRECTION_TOKEN, "DIRECTION"},
    {DOLLAR_TOKEN, "$"},
    {DUMP_TOKEN, "DUMP"},
    {END_BOUNDED_TOKEN, "END_BOUND"},
    {END_CHECKER_TEXTURE_TOKEN, "END_CHECKER_TEXTURE"},
    {END_COLOUR_MAP_TOKEN, "END_COLOR_MAP"},
    {END_COLOUR_MAP_TOKEN, "END_COLOUR_MAP"},
    {END_COMPOSITE_TOKEN, "END_COMPOSITE"},
    {END_DIFFERENCE_TOKEN, "END_DIFFERENCE"},
    {END_FOG_TOKEN, "END_FOG"},
    {END_INTERSECTION_TOKEN, "END_INTERSECTION"},
    {END_OBJECT_TOKEN, "END_OBJECT"},
    {END_OF_FILE_TOKEN, "End of File"},
    {END_PLANE_TOKEN, "END_PLANE"},
    {END_POINTS_TOKEN, "END_POINTS"},
    {END_POLYGON_TOKEN, "END_POLYGON"},
    {END_QUADRIC_TOKEN, "END_QUADRIC"},
    {END_QUARTIC_TOKEN, "END_QUARTIC"},
    {END_SHAPE_TOKEN, "END_SHAPE"},
    {END_SMOOTH_TRIANGLE_TOKEN, "END_SMOOTH_TRIANGLE"},
    {END_SPHERE_TOKEN, "END_SPHERE"},
    {END_TEXTURE_TOKEN, "END_TEXTURE"},
    {END_TRIANGLE_TOKEN, "END_TRIANGLE"},
    {END_UNION_TOKEN, "END_UNION"},
    {END_VIEW_POINT_TOKEN, "END_VIEW_POINT"},
    {EQUALS_TOKEN, "="},
    {EXCLAMATION_TOKEN, "!"},
    {FLOAT_TOKEN, "FLOAT"},
    {FOG_TOKEN, "FOG"},
    {FREQUENCY_TOKEN, "FREQUENCY"},
    {GIF_TOKEN, "GIF"},
    {GRANITE_TOKEN, "GRANITE"},
    {GRADIENT_TOKEN, "GRADIENT"},
    {GREEN_TOKEN, "GREEN"},
    {HASH_TOKEN, "#"},
    {HAT_TOKEN, "^"},
    {IDENTIFIER_TOKEN, "IDENTIFIER"},
    {IFF_TOKEN, "IFF"},
    {IMAGEMAP_TOKEN, "IMAGEMAP"},
    {INCLUDE_TOKEN, "INCLUDE"},
    {INTERSECTION_TOKEN, "INTERSECTION"},
    {INVERSE_TOKEN, "INVERSE"},
    {IOR_TOKEN, "IOR"},
    {LEFT_ANGLE_TOKEN, "<"},
    {LEFT_PAREN_TOKEN, "("},
    {LEFT_SQUARE_TOKEN, "["},
    {LIGHT_SOURCE_TOKEN, "LIGHT_SOURCE"},
    {LOCATION_TOKEN, "LOCATION"},
    {LOOK_AT_TOKEN, "LOOK_AT"},
    {MARBLE_TOKEN, "MARBLE"},
    {METALLIC_TOKEN, "METALLIC"},
    {OBJECT_TOKEN, "OBJECT"},
    {ONCE_TOKEN, "ONCE"},
    {PERCENT_TOKEN, "%"},
    {PHASE_TOKEN, "PHASE"},
    {PHONG_TOKEN, "PHONG"},
    {PHONGSIZE_TOKEN, "PHONGSIZE"},
    {PLANE_TOKEN, "PLANE"},
    {PLUS_TOKEN, "+"},
    {POINTS_TOKEN, "POINTS"},
    {POINT_AT_TOKEN, "POINT_AT"},
    {POLYGON_TOKEN, "POLYGON"},
    {QUADRIC_TOKEN, "QUADRIC"},
    {QUARTIC_TOKEN, "QUARTIC"},
    {QUESTION_TOKEN, "?"},
    {RAW_TOKEN, "RAW"},
    {RED_TOKEN, "RED"},
    {REFLECTION_TOKEN, "REFLECTION"},
    {REFRACTION_TOKEN, "REFRACTION"},
    {REVOLVE_TOKEN, "REVOLVE"},
    {RIGHT_TOKEN, "RIGHT"},
    {RIGHT_ANGLE_TOKEN, ">"},
    {RIGHT_PAREN_TOKEN, ")"},
    {RIGHT_SQUARE_TOKEN, "]"},
    {RIPPLES_TOKEN, "RIPPLES"},
    {ROTATE_TOKEN, "ROTATE"},
    {ROUGHNESS_TOKEN, "ROUGHNESS"},
    {SCALE_TOKEN, "SCALE"},
    {SEMI_COLON_TOKEN, ";"},
    {SHAPE_TOKEN, "SHAPE"},
    {SKY_TOKEN, "SKY"},
    {SINGLE_QUOTE_TOKEN, "'"},
    {SIZE_TOKEN, "SIZE"},
    {SLASH_TOKEN, "/"},
    {SMOOTH_TRIANGLE_TOKEN, "SMOOTH_TRIANGLE"},
    {SPECULAR_TOKEN, "SPECULAR"},
    {SPHERE_TOKEN, "SPHERE"},
    {SPOTLIGHT_TOKEN, "SPOTLIGHT"},
    {SPOTTED_TOKEN, "SPOTTED"},
    {STAR_TOKEN, "*"},
    {STRING_TOKEN, "STRING"},
    {TEXTURE_TOKEN, "TEXTURE"},
    {TILDE_TOKEN, "~"},
    {TILE2_TOKEN, "TILE2"},
    {TRANSLATE_TOKEN, "TRANSLATE"},
    {TRIANGLE_TOKEN, "TRIANGLE"},
    {TURBULENCE_TOKEN, "TURBULENCE"},
    {UNION_TOKEN, "UNION"},
    {UP_TOKEN, "UP"},
    {VIEW_POINT_TOKEN, "VIEW_POINT"},
    {WAVES_TOKEN, "WAVES"},
    {WOOD_TOKEN, "WOOD"},
    {WRINKLES_TOKEN, "WRINKLES"},
};

Token_Struct Token;
char String[MAX_STRING_INDEX];
int16_t String_Index;
char **Symbol_Table;
int16_t Number_Of_Symbols;
File_Data Include_Files[MAX_INCLUDE_FILES];
int16_t Include_File_Index;
File_Data *Data_File;

// Progress: tokens since the last dot, dots since the last line end.
static int16_t Token_Count;
static int16_t Line_Count;

// Every file name the tokenizer has read from stays alive until the next
// Initialize_Tokenizer: a token (and so an error report) may still name an
// included file after that file has been closed.
static std::vector<std::unique_ptr<char[]>> File_Names;

// Lookups that give the same answers as the linear scans of the tables.
static std::unordered_map<std::string, int16_t> Reserved_Index;
static std::unordered_map<std::string, int16_t> Symbol_Index;

static char *copy_name(const char *name) {
    size_t length = std::strlen(name);
    char *copy = new (std::nothrow) char[length + 1];
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, name, length + 1);
    return copy;
}

static const char *file_name_of(const File_Data *file) {
    return file != nullptr && file->Filename != nullptr ? file->Filename : "";
}

[[noreturn]] static void Token_Error(File_Data *file, const char *message) {
    std::string text = "Error in ";
    char line[32];
    std::snprintf(line, sizeof line, " line %d\n", file != nullptr ? file->Line_Number : 0);
    text += file_name_of(file);
    text += line;
    text += message;
    text += "\n\n";
    Fatal(true, false, 1, "%s", text.c_str());
}

static void close_include_files() {
    for (int i = 0; i < MAX_INCLUDE_FILES; i++) {
        if (Include_Files[i].File != nullptr) std::fclose(Include_Files[i].File);
        Include_Files[i].File = nullptr;
        Include_Files[i].Filename = nullptr;
        Include_Files[i].Line_Number = 0;
    }
}

static void release_symbols() {
    if (Symbol_Table != nullptr) {
        for (int i = 1; i <= Number_Of_Symbols && i < MAX_SYMBOLS; i++) delete[] Symbol_Table[i];
        delete[] Symbol_Table;
    }
    Symbol_Table = nullptr;
    Number_Of_Symbols = 0;
    Symbol_Index.clear();
}

std::string Token_Error_Heading() {
    char line[64];
    std::snprintf(line, sizeof line, " line %d\n", Token.Token_Line_No);
    std::string text = "Error in file ";
    text += Token.Token_File_Name != nullptr ? Token.Token_File_Name : "";
    text += line;
    return text;
}

void Initialize_Tokenizer(const char *file_name) {
    Set_Error_Heading(Token_Error_Heading);
    // A parse that ended through a caught fatal error leaves its files open.
    close_include_files();
    release_symbols();
    File_Names.clear();
    if (Reserved_Index.empty()) {
        for (int i = LAST_RESERVED_TOKEN - 1; i >= 0; i--)
            Reserved_Index[Reserved_Words[i].Token_Name] = Reserved_Words[i].Token_Number;
    }

    Token = Token_Struct{};
    Token.Token_Id = END_OF_FILE_TOKEN;
    Token.Token_String = String;
    String[0] = '\0';
    String_Index = 0;
    Token_Count = 0;
    Line_Count = 0;

    Include_File_Index = 0;
    Data_File = &Include_Files[0];
    Data_File->File = Locate_File(file_name, "r");
    if (Data_File->File == nullptr)
        Fatal(true, false, 1, "Cannot open input file\n%s: %s\n", file_name,
              std::strerror(Locate_File_Error()));
    char *name = copy_name(file_name);
    if (name == nullptr) Fatal(true, false, 1, "%s", "Cannot open input file\n");
    File_Names.emplace_back(name);
    Data_File->Filename = name;
    Data_File->Line_Number = 0;
    Token.Token_File_Name = name;

    Symbol_Table = new (std::nothrow) char *[MAX_SYMBOLS]();
    if (Symbol_Table == nullptr)
        Fatal(true, false, 1, "%s", "Cannot allocate space for symbol table\n");
    Token.End_Of_File = 0;
    Number_Of_Symbols = 0;
}

void Terminate_Tokenizer() {
    release_symbols();
    if (Data_File != nullptr && Data_File->File != nullptr) {
        std::fclose(Data_File->File);
        Data_File->File = nullptr;
    }
    close_include_files();
}

void Unget_Token() { Token.Unget_Flag = 1; }

// ---------------------------------------------------------------- characters

static int Skip_Spaces(File_Data *file) {
    for (;;) {
        int c = std::getc(file->File);
        if (c == EOF) return 0;
        if (!std::isspace(c)) {
            std::ungetc(c, file->File);
            return 1;
        }
        if (c == '\n') file->Line_Number++;
    }
}

static void Parse_Comments(File_Data *file) {
    // Iterative, so that a file of nothing but opening braces cannot exhaust
    // the stack.
    long depth = 1;
    while (depth > 0) {
        int c = std::getc(file->File);
        if (c == EOF) Token_Error(file, "No closing comment found");
        if (c == '\n')
            file->Line_Number++;
        else if (c == '{')
            depth++;
        else if (c == '}')
            depth--;
    }
}

static void Begin_String() {
    String_Index = 0;
    String[0] = '\0';
}

static void Stuff_Character(int c, File_Data *file) {
    String[String_Index] = static_cast<char>(c);
    String_Index++;
    if (String_Index >= MAX_STRING_INDEX) {
        String[MAX_STRING_INDEX - 1] = '\0';
        Token_Error(file, "String too long");
    }
}

static void End_String(File_Data *file) { Stuff_Character('\0', file); }

static void Write_Token(int16_t kind, File_Data *file) {
    Token.Token_Id = kind;
    Token.Token_Line_No = file->Line_Number;
    Token.Token_File_Name = file->Filename;
    Token.Token_String = String;
}

static void Read_Float(File_Data *file) {
    enum { INTEGER, FRACTION, EXPONENT } state = INTEGER;
    Begin_String();
    for (;;) {
        int c = std::getc(file->File);
        if (c == EOF) Token_Error(file, "Unexpected end of file");
        bool taken = false;
        switch (state) {
            case INTEGER:
                if (std::isdigit(c)) {
                    taken = true;
                } else if (c == '.') {
                    taken = true;
                    state = FRACTION;
                } else if (c == 'e' || c == 'E') {
                    taken = true;
                    state = EXPONENT;
                }
                break;
            case FRACTION:
                if (std::isdigit(c)) {
                    taken = true;
                } else if (c == 'e' || c == 'E') {
                    taken = true;
                    state = EXPONENT;
                }
                break;
            case EXPONENT:
                taken = std::isdigit(c) || c == '-';
                break;
        }
        if (!taken) {
            std::ungetc(c, file->File);
            break;
        }
        Stuff_Character(c, file);
    }
    End_String(file);
    Write_Token(FLOAT_TOKEN, file);
    // The longest valid prefix, as "%lf" reads it: "2e" is 2, "1e-" is 1.
    Token.Token_Float = std::strtod(String, nullptr);
}

static int16_t Find_Reserved() {
    auto found = Reserved_Index.find(String);
    return found == Reserved_Index.end() ? static_cast<int16_t>(-1) : found->second;
}

static int16_t Find_Symbol() {
    auto found = Symbol_Index.find(String);
    return found == Symbol_Index.end() ? static_cast<int16_t>(-1) : found->second;
}

static bool word_character(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

static void Read_Symbol(File_Data *file) {
    Begin_String();
    for (;;) {
        int c = std::getc(file->File);
        if (c == EOF) Token_Error(file, "Unexpected end of file");
        if (!word_character(c)) {
            std::ungetc(c, file->File);
            break;
        }
        Stuff_Character(c, file);
    }
    End_String(file);

    int16_t kind = Find_Reserved();
    if (kind != -1) {
        Write_Token(kind, file);
        return;
    }
    int16_t number = Find_Symbol();
    if (number == -1) {
        Number_Of_Symbols++;
        if (Number_Of_Symbols >= MAX_SYMBOLS) Fatal(true, false, 1, "%s", "\nToo many symbols\n");
        char *name = copy_name(String);
        if (name == nullptr) Token_Error(file, "Cannot allocate space for identifier");
        Symbol_Table[Number_Of_Symbols] = name;
        Symbol_Index.emplace(name, Number_Of_Symbols);
        number = Number_Of_Symbols;
    }
    Write_Token(IDENTIFIER_TOKEN, file);
    Token.Identifier_Number = number;
}

static void Parse_String(File_Data *file) {
    Begin_String();
    for (;;) {
        int c = std::getc(file->File);
        if (c == EOF) Token_Error(file, "No end quote for string");
        if (c == '"') break;
        Stuff_Character(c, file);
    }
    End_String(file);
    Write_Token(STRING_TOKEN, file);
}

static void Open_Include() {
    if (Skip_Spaces(Data_File) == 0) Token_Error(Data_File, "Expecting a string after INCLUDE\n");
    int c = std::getc(Data_File->File);
    if (c != '"') Token_Error(Data_File, "Expecting a string after INCLUDE\n");
    Parse_String(Data_File);

    if (Include_File_Index >= MAX_INCLUDE_FILES - 1)
        Token_Error(Data_File, "Too many nested include files\n");
    Include_File_Index++;
    Data_File = &Include_Files[Include_File_Index];
    Data_File->Line_Number = 0;
    Data_File->File = nullptr;
    char *name = copy_name(String);
    if (name == nullptr) Fatal(true, false, 1, "Out of memory opening include file: %s\n", String);
    File_Names.emplace_back(name);
    Data_File->Filename = name;
    Data_File->File = Locate_File(name, "r");
    if (Data_File->File == nullptr) Fatal(true, false, 1, "Cannot open include file: %s\n", name);
    Token.Token_Id = END_OF_FILE_TOKEN;
}

static bool punctuation(int c) {
    return c != '\0' && std::strchr("!#$%&'()*+,-/:;<=>?[\\]^|~@`", c) != nullptr;
}

static int16_t punctuation_kind(int c) {
    char text[2] = {static_cast<char>(c), '\0'};
    auto found = Reserved_Index.find(text);
    return found->second;
}

void Get_Token() {
    if (Token.Unget_Flag) {
        Token.Unget_Flag = 0;
        return;
    }
    if (Token.End_Of_File) return;

    Token.Token_Id = END_OF_FILE_TOKEN;
    while (Token.Token_Id == END_OF_FILE_TOKEN) {
        Skip_Spaces(Data_File);
        int c = std::getc(Data_File->File);
        if (c == EOF) {
            if (Include_File_Index == 0) {
                Token.Token_Id = END_OF_FILE_TOKEN;
                Token.End_Of_File = 1;
                Out_Printf("\n");
                return;
            }
            std::fclose(Data_File->File);
            Data_File->File = nullptr;
            Data_File->Filename = nullptr;
            Include_File_Index--;
            Data_File = &Include_Files[Include_File_Index];
            continue;
        }

        Begin_String();
        if (c == 0 || c == 26) {
            continue;
        } else if (c == '{') {
            Parse_Comments(Data_File);
        } else if (c == '"') {
            Parse_String(Data_File);
        } else if (c >= '0' && c <= '9') {
            std::ungetc(c, Data_File->File);
            Read_Float(Data_File);
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
            std::ungetc(c, Data_File->File);
            Read_Symbol(Data_File);
        } else if (punctuation(c)) {
            Write_Token(punctuation_kind(c), Data_File);
        } else {
            std::fflush(stdout);
            std::fprintf(stderr, "Error in %s line %d\n", file_name_of(Data_File),
                         Data_File->Line_Number);
            std::fprintf(stderr, "Illegal character in input file, value is %02x\n", c);
            std::fflush(stderr);
        }

        if (Token.Token_Id == INCLUDE_TOKEN) Open_Include();
    }

    Token_Count++;
    if (Token_Count > 1000) {
        Token_Count = 0;
        Out_Printf(".");
        std::fflush(stdout);
        Line_Count++;
        if (Line_Count > 78) {
            Line_Count = 0;
            Out_Printf("\n");
        }
    }
}
