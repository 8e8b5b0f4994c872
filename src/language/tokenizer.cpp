// The tokenizer: keywords, identifiers, numbers, quoted texts, comments and
// INCLUDE files, delivering one current token to the parser.
#include "language/tokenizer.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/locate_file.h"
#include "core/text_output.h"
#include "language/number_text.h"
#include "language/source_excerpt.h"
#include "language/word_table.h"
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

// The bytes read ahead of each level of INCLUDE files.
// Past the null that ends the bytes read, 8 more, so that digits are read
// eight bytes at a time anywhere in them.
static unsigned char Read_Buffers[MAX_INCLUDE_FILES][READ_BUFFER_SIZE + 1 + 8];

// Lookups that give the same answers as the linear scans of the tables.
static Word_Table Reserved_Index(LAST_RESERVED_TOKEN);
static Word_Table Symbol_Index(MAX_SYMBOLS);
static int16_t Punctuation_Kinds[256];

// The text of each kind's first row, for the tokens read on a hint: a
// sign, or a word that Read_Symbol would read whole (not "End of File").
// An INCLUDE is never read on a hint.
struct Kind_Text {
    const char *Text = nullptr;
    size_t Length = 0;
    bool Sign = false;
    bool Hinted = false;
    Word_Key Key{};                    // of the text, as a word
    char Padded[MAX_STRING_INDEX] = {};  // the text and nulls, for String
};
static Kind_Text Kind_Texts[LAST_RESERVED_TOKEN];

// ---------------------------------------------------------------- character classes

enum : uint8_t { SPACE = 1, DIGIT = 2, WORD = 4, WORD_START = 8, PUNCTUATION = 16 };

static constexpr const char PUNCTUATION_CHARACTERS[] = "!#$%&'()*+,-/:;<=>?[\\]^|~@`";

struct Character_Classes {
    uint8_t Of[256] = {};
    constexpr Character_Classes() {
        // isspace in the C locale.
        for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) Of[c] |= SPACE;
        for (int c = '0'; c <= '9'; c++) Of[c] |= DIGIT | WORD;
        for (int c = 'A'; c <= 'Z'; c++) Of[c] |= WORD | WORD_START;
        for (int c = 'a'; c <= 'z'; c++) Of[c] |= WORD | WORD_START;
        Of[static_cast<unsigned char>('_')] |= WORD | WORD_START;
        for (const char *p = PUNCTUATION_CHARACTERS; *p != '\0'; p++)
            Of[static_cast<unsigned char>(*p)] |= PUNCTUATION;
    }
};
static constexpr Character_Classes Classes;

static bool is(unsigned char c, uint8_t kind) { return (Classes.Of[c] & kind) != 0; }

// What a token starting with each byte is.
enum Token_Start : uint8_t { ILLEGAL, IGNORED, COMMENT, QUOTE, NUMBER, NAME, SIGN };

struct Token_Starts {
    Token_Start Of[256] = {};
    constexpr Token_Starts() {
        for (int c = 0; c < 256; c++) {
            if (Classes.Of[c] & DIGIT)
                Of[c] = NUMBER;
            else if (Classes.Of[c] & WORD_START)
                Of[c] = NAME;
            else if (Classes.Of[c] & PUNCTUATION)
                Of[c] = SIGN;
        }
        Of[0] = Of[26] = IGNORED;  // 26: the end-of-file mark of old editors
        Of[static_cast<unsigned char>('{')] = COMMENT;
        Of[static_cast<unsigned char>('"')] = QUOTE;
    }
};
static constexpr Token_Starts Starts;

// ---------------------------------------------------------------- files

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

// Where the comment, word, number or quoted text being read byte by byte
// began: the place that its errors show.
static long long Comment_Start = -1;
static long long Text_Start = -1;

// The error at the place where reading stopped, or at the given place.
[[noreturn]] static void Token_Error(File_Data *file, const char *message, long long place = -1,
                                     const char *what = "here") {
    std::string text = "Error in ";
    char line[32];
    std::snprintf(line, sizeof line, " line %d\n", file != nullptr ? file->Line_Number : 0);
    text += file_name_of(file);
    text += line;
    text += message;
    text += "\n\n";
    if (file != nullptr) {
        if (place < 0) place = file->Reader.Offset_Of(file->Reader.Next);
        text += Source_Excerpt(file->Filename, place, 1, what);
    }
    Fatal(true, false, 1, "%s", text.c_str());
}

// A UTF-8 byte-order mark that an editor put at the start of a file is not
// part of the scene. Looked for only in a regular file, whose first bytes
// can be read at once without waiting.
static void Skip_Byte_Order_Mark(File_Data *file) {
    struct stat st;
    if (fstat(fileno(file->File), &st) != 0 || !S_ISREG(st.st_mode)) return;
    Scene_Reader &reader = file->Reader;
    if (!reader.Refill()) return;
    if (reader.End - reader.Next >= 3 && reader.Next[0] == 0xEF && reader.Next[1] == 0xBB &&
        reader.Next[2] == 0xBF)
        reader.Next += 3;
}

static void Open_File(File_Data *file, FILE *stream) {
    file->File = stream;
    file->Reader.Attach(stream, Read_Buffers[file - Include_Files], READ_BUFFER_SIZE);
    Skip_Byte_Order_Mark(file);
}

static void Close_File(File_Data *file) {
    if (file->File != nullptr) std::fclose(file->File);
    file->File = nullptr;
    file->Reader.Detach();
}

static void close_include_files() {
    for (int i = 0; i < MAX_INCLUDE_FILES; i++) {
        Close_File(&Include_Files[i]);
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
    Symbol_Index.Clear();
}

static void build_tables() {
    // The first row of a word wins, as in a scan of the table from the top.
    for (const Reserved_Word_Struct &row : Reserved_Words) {
        Kind_Text &text = Kind_Texts[row.Token_Number];
        if (text.Text == nullptr) text = Kind_Text{row.Token_Name, std::strlen(row.Token_Name)};
        Word_Key key = Word_Key_Of(row.Token_Name, std::strlen(row.Token_Name));
        if (Reserved_Index.Find(key, row.Token_Name) == -1)
            Reserved_Index.Add(key, row.Token_Name, row.Token_Number);
    }
    for (int16_t &kind : Punctuation_Kinds) kind = -1;
    for (const char *p = PUNCTUATION_CHARACTERS; *p != '\0'; p++)
        Punctuation_Kinds[static_cast<unsigned char>(*p)] = Reserved_Index.Find(Word_Key_Of(p, 1), p);
    for (int kind = 0; kind < LAST_RESERVED_TOKEN; kind++) {
        Kind_Text &text = Kind_Texts[kind];
        if (text.Text == nullptr || kind == INCLUDE_TOKEN) continue;
        const unsigned char *t = reinterpret_cast<const unsigned char *>(text.Text);
        text.Sign = text.Length == 1 && is(t[0], PUNCTUATION);
        bool word = is(t[0], WORD_START);
        for (size_t i = 0; i < text.Length; i++) word = word && is(t[i], WORD);
        // The text read back must give this very kind.
        bool own = Reserved_Index.Find(Word_Key_Of(text.Text, text.Length), text.Text) == kind;
        text.Hinted = own && (text.Sign || (word && text.Length <= MAX_STRING_INDEX - 2));
        if (text.Hinted) {
            text.Key = Word_Key_Of(text.Text, text.Length);
            std::memcpy(text.Padded, text.Text, text.Length);
        }
    }
}

std::string Token_Error_Heading() {
    char line[64];
    std::snprintf(line, sizeof line, " line %d\n", Token.Token_Line_No);
    std::string text = "Error in file ";
    text += Token.Token_File_Name != nullptr ? Token.Token_File_Name : "";
    text += line;
    return text;
}

std::string Token_Excerpt(const std::string &what) {
    long long length = 0;
    if (Token.Token_Id == END_OF_FILE_TOKEN)
        length = 0;  // the place just past the last token
    else if (Token.Token_String == nullptr || Token.Token_String[0] == '\0')
        length = 1;  // a sign
    else
        length = static_cast<long long>(std::strlen(Token.Token_String)) +
                 (Token.Token_Id == STRING_TOKEN ? 2 : 0);
    return Source_Excerpt(Token.Token_File_Name, Token.Token_End - length, length, what);
}

static std::string error_note() { return Token_Excerpt("here"); }
static std::string file_place_note() { return Token_Excerpt("named here"); }

void Initialize_Tokenizer(const char *file_name) {
    Set_Error_Heading(Token_Error_Heading);
    Set_Error_Note(error_note);
    Set_File_Place_Note(file_place_note);
    // A parse that ended through a caught fatal error leaves its files open.
    close_include_files();
    release_symbols();
    File_Names.clear();
    if (Reserved_Index.Empty()) build_tables();

    Token = Token_Struct{};
    Token.Token_Id = END_OF_FILE_TOKEN;
    Token.Token_String = String;
    String[0] = '\0';
    String_Index = 0;
    Token_Count = 0;
    Line_Count = 0;

    Include_File_Index = 0;
    Data_File = &Include_Files[0];
    FILE *stream = Locate_File(file_name, "r");
    if (stream == nullptr)
        Fatal(true, false, 1, "Cannot open input file\n%s: %s\n", file_name,
              std::strerror(Locate_File_Error()));
    Open_File(Data_File, stream);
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
    if (Data_File != nullptr) Close_File(Data_File);
    close_include_files();
}

void Unget_Token() { Token.Unget_Flag = 1; }

// ---------------------------------------------------------------- characters

// Each scanner below walks the bytes in the reader's buffer and stores where
// it stopped before it refills; what it takes and where it stops are those
// of a getc per byte and an ungetc of the first byte not taken.

static int Skip_Spaces(File_Data *file) {
    Scene_Reader &reader = file->Reader;
    int32_t line = file->Line_Number;
    for (;;) {
        const unsigned char *p = reader.Next;
        for (; is(*p, SPACE); p++)
            if (*p == '\n') line++;
        file->Line_Number = line;
        if (p < reader.End) {
            reader.Next = p;
            return 1;
        }
        if (!reader.Refill()) return 0;
    }
}

[[gnu::cold, gnu::noinline]] static void Parse_Comments(File_Data *file) {
    // Iterative, so that a file of nothing but opening braces cannot exhaust
    // the stack.
    Scene_Reader &reader = file->Reader;
    Comment_Start = reader.Offset_Of(reader.Next) - 1;
    long depth = 1;
    for (;;) {
        const unsigned char *p = reader.Next;
        const unsigned char *end = reader.End;
        while (p < end) {
            unsigned char c = *p++;
            if (c == '\n') {
                file->Line_Number++;
            } else if (c == '{') {
                depth++;
            } else if (c == '}' && --depth == 0) {
                reader.Next = p;
                return;
            }
        }
        if (!reader.Refill())
            Token_Error(file, "No closing comment found", Comment_Start, "the comment opens here");
    }
}

static void Begin_String() {
    String_Index = 0;
    String[0] = '\0';
}

// The character past the room of String: what is in it stays, cut to its
// last place.
[[noreturn]] static void String_Too_Long(File_Data *file) {
    String[MAX_STRING_INDEX - 1] = '\0';
    String_Index = MAX_STRING_INDEX;
    Token_Error(file, "String too long", Text_Start);
}

// Puts c at String[length], which counts as taken only if there is room.
static void Stuff_Character(int &length, unsigned char c, File_Data *file) {
    if (length == MAX_STRING_INDEX - 1) String_Too_Long(file);
    String[length++] = static_cast<char>(c);
}

// The closing null; String_Index counts it, as it counts every character.
static void End_String(int length, File_Data *file) {
    if (length == MAX_STRING_INDEX - 1) String_Too_Long(file);
    String[length] = '\0';
    String_Index = static_cast<int16_t>(length + 1);
}

[[noreturn]] static void Unexpected_End(int length, File_Data *file) {
    String_Index = static_cast<int16_t>(length);
    Token_Error(file, "Unexpected end of file", Text_Start);
}

static void Write_Token(int16_t kind, File_Data *file) {
    Token.Token_Id = kind;
    Token.Token_Line_No = file->Line_Number;
    Token.Token_File_Name = file->Filename;
    Token.Token_String = String;
    Token.Token_End = file->Reader.Offset_Of(file->Reader.Next);
}

// The number or word starting at the reader, when it ends inside the
// bytes read and fits in String: copied there, and its length; else -1,
// with nothing taken.
static int Take_Whole(Scene_Reader &reader, const unsigned char *past) {
    const unsigned char *start = reader.Next;
    if (past == reader.End || past - start > MAX_STRING_INDEX - 2) return -1;
    int length = static_cast<int>(past - start);
    // A copy of constant size is a few moves; what it puts past the null
    // is never read.
    if (reader.End - start >= MAX_STRING_INDEX - 1)
        std::memcpy(String, start, MAX_STRING_INDEX - 1);
    else
        std::memcpy(String, start, static_cast<size_t>(length));
    String[length] = '\0';
    String_Index = static_cast<int16_t>(length + 1);
    reader.Next = past;
    return length;
}

// The number token of Scan_Number_Token, a byte at a time through the refills.
[[gnu::cold, gnu::noinline]] static void Read_Float_Across(File_Data *file) {
    enum { INTEGER, FRACTION, EXPONENT } state = INTEGER;
    Scene_Reader &reader = file->Reader;
    Text_Start = reader.Offset_Of(reader.Next);
    int length = 0;
    for (;;) {
        const unsigned char *p = reader.Next;
        const unsigned char *end = reader.End;
        for (; p < end; p++) {
            unsigned char c = *p;
            bool taken = false;
            switch (state) {
                case INTEGER:
                    if (is(c, DIGIT)) {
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
                    if (is(c, DIGIT)) {
                        taken = true;
                    } else if (c == 'e' || c == 'E') {
                        taken = true;
                        state = EXPONENT;
                    }
                    break;
                case EXPONENT:
                    taken = is(c, DIGIT) || c == '-';
                    break;
            }
            if (!taken) {
                reader.Next = p;
                End_String(length, file);
                return;
            }
            Stuff_Character(length, c, file);
        }
        if (!reader.Refill()) Unexpected_End(length, file);
    }
}

static void Read_Float(File_Data *file) {
    Scene_Reader &reader = file->Reader;
    Number_Token token = Scan_Number_Token(reader.Next);
    // The longest valid prefix, as "%lf" reads it: "2e" is 2, "1e-" is 1.
    double value;
    if (Take_Whole(reader, token.End) >= 0) {
        value = Number_Token_Value(token, String);
    } else {
        Read_Float_Across(file);
        value = Number_Text_Value(String);
    }
    Write_Token(FLOAT_TOKEN, file);
    Token.Token_Float = value;
}

// A word, a byte at a time through the refills; its length.
[[gnu::cold, gnu::noinline]] static int Read_Word_Across(File_Data *file) {
    Scene_Reader &reader = file->Reader;
    Text_Start = reader.Offset_Of(reader.Next);
    int length = 0;
    for (;;) {
        const unsigned char *p = reader.Next;
        const unsigned char *end = reader.End;
        for (; p < end && is(*p, WORD); p++) Stuff_Character(length, *p, file);
        reader.Next = p;
        if (p < end) break;
        if (!reader.Refill()) Unexpected_End(length, file);
    }
    End_String(length, file);
    return length;
}

static void Read_Symbol(File_Data *file) {
    Scene_Reader &reader = file->Reader;
    const unsigned char *past = reader.Next;
    while (is(*past, WORD)) past++;
    int length = Take_Whole(reader, past);
    if (length < 0) length = Read_Word_Across(file);

    Word_Key key = Padded_Word_Key(String, static_cast<size_t>(length));
    int16_t kind = Reserved_Index.Find(key, String);
    if (kind != -1) {
        Write_Token(kind, file);
        return;
    }
    int16_t number = Symbol_Index.Find(key, String);
    if (number == -1) {
        Number_Of_Symbols++;
        if (Number_Of_Symbols >= MAX_SYMBOLS) Fatal(true, false, 1, "%s", "\nToo many symbols\n");
        char *name = copy_name(String);
        if (name == nullptr) Token_Error(file, "Cannot allocate space for identifier");
        Symbol_Table[Number_Of_Symbols] = name;
        Symbol_Index.Add(key, name, Number_Of_Symbols);
        number = Number_Of_Symbols;
    }
    Write_Token(IDENTIFIER_TOKEN, file);
    Token.Identifier_Number = number;
}

// The text up to the closing quote; its line ends are not counted.
[[gnu::cold, gnu::noinline]] static void Parse_String(File_Data *file) {
    Begin_String();
    Scene_Reader &reader = file->Reader;
    Text_Start = reader.Offset_Of(reader.Next) - 1;  // the opening quote
    int length = 0;
    for (;;) {
        const unsigned char *p = reader.Next;
        const unsigned char *end = reader.End;
        while (p < end) {
            unsigned char c = *p++;
            if (c == '"') {
                reader.Next = p;
                End_String(length, file);
                Write_Token(STRING_TOKEN, file);
                return;
            }
            Stuff_Character(length, c, file);
        }
        if (!reader.Refill()) {
            String_Index = static_cast<int16_t>(length);
            Token_Error(file, "No end quote for string", Text_Start);
        }
    }
}

[[gnu::cold, gnu::noinline]] static void Open_Include() {
    if (Skip_Spaces(Data_File) == 0) Token_Error(Data_File, "Expecting a string after INCLUDE\n");
    int c = Data_File->Reader.Get();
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
    FILE *stream = Locate_File(name, "r");
    if (stream == nullptr)
        Fatal(true, false, 1, "Cannot open include file: %s\n%s", name,
              Missing_File_Note(name).c_str());
    Open_File(Data_File, stream);
    Token.Token_Id = END_OF_FILE_TOKEN;
}

[[gnu::cold, gnu::noinline]] static void Illegal_Character(int c) {
    std::fflush(stdout);
    std::fprintf(stderr, "Error in %s line %d\n", file_name_of(Data_File), Data_File->Line_Number);
    std::fprintf(stderr, "Illegal character in input file, value is %02x\n", c);
    std::fflush(stderr);
}

[[gnu::cold, gnu::noinline]] static void Progress_Dot() {
    Out_Printf(".");
    std::fflush(stdout);
    Line_Count++;
    if (Line_Count > 78) {
        Line_Count = 0;
        Out_Printf("\n");
    }
}

// A dot after every 1001 tokens; count is below 1001, so at most one is due.
static void Count_Tokens(int count) {
    int total = Token_Count + count;
    if (total > 1000) {
        total -= 1001;
        Progress_Dot();
    }
    Token_Count = static_cast<int16_t>(total);
}

// Kept apart from Get_Token, so that a token put back is delivered without
// the set-up of a read.
[[gnu::noinline]] static void Read_Token() {
    Token.Token_Id = END_OF_FILE_TOKEN;
    while (Token.Token_Id == END_OF_FILE_TOKEN) {
        Scene_Reader &reader = Data_File->Reader;
        int c;
        if (Skip_Spaces(Data_File)) {
            c = *reader.Next;  // taken below, unless it starts a number or a word
        } else {
            c = reader.Get();  // a failed read is tried again, as getc does
            if (c == EOF) {
                if (Include_File_Index == 0) {
                    Token.Token_Id = END_OF_FILE_TOKEN;
                    Token.End_Of_File = 1;
                    Out_Printf("\n");
                    return;
                }
                Close_File(Data_File);
                Data_File->Filename = nullptr;
                Include_File_Index--;
                Data_File = &Include_Files[Include_File_Index];
                continue;
            }
            reader.Unget();
        }

        // A number or a word fills String itself; everything else leaves it empty.
        switch (Starts.Of[c]) {
            case NUMBER:
                Read_Float(Data_File);
                break;
            case NAME:
                Read_Symbol(Data_File);
                break;
            case SIGN:
                reader.Next++;
                Begin_String();
                Write_Token(Punctuation_Kinds[c], Data_File);
                break;
            case IGNORED:
                reader.Next++;
                Begin_String();
                continue;
            case COMMENT:
                reader.Next++;
                Begin_String();
                Parse_Comments(Data_File);
                break;
            case QUOTE:
                reader.Next++;
                Begin_String();
                Parse_String(Data_File);
                break;
            default:
                reader.Next++;
                Begin_String();
                Illegal_Character(c);
                break;
        }

        if (Token.Token_Id == INCLUDE_TOKEN) Open_Include();
    }

    Count_Tokens(1);
}

bool Plain_Reading = true;

const unsigned char *Skip_Read_Spaces(const unsigned char *p, int32_t *line) {
    int32_t lines = *line;
    for (; is(*p, SPACE); p++)
        if (*p == '\n') lines++;
    *line = lines;
    return p;
}

void End_Read_Tokens(int16_t kind, const unsigned char *past, int32_t line, int tokens) {
    File_Data *file = Data_File;
    file->Reader.Next = past;
    file->Line_Number = line;
    Token.Unget_Flag = 0;
    Begin_String();
    Write_Token(kind, file);
    Count_Tokens(tokens);
}

void Get_Token_Hinted(int16_t likely) {
    File_Data *file = Data_File;
    if (!Plain_Reading || Token.Unget_Flag || Token.End_Of_File || file == nullptr ||
        file->Reader.Next == nullptr || likely < 0 || likely >= LAST_RESERVED_TOKEN ||
        !Kind_Texts[likely].Hinted) {
        Get_Token();
        return;
    }
    Scene_Reader &reader = file->Reader;
    int32_t line = file->Line_Number;
    const unsigned char *p = Skip_Read_Spaces(reader.Next, &line);
    const Kind_Text &text = Kind_Texts[likely];
    size_t length = text.Length;
    // On a miss the token path goes on from p: the spaces are skipped once.
    auto miss = [&] {
        file->Line_Number = line;
        reader.Next = p;
        Read_Token();
    };
    if (static_cast<size_t>(reader.End - p) <= length) {
        miss();
        return;
    }
    if (text.Sign) {
        if (*p != static_cast<unsigned char>(text.Text[0])) {
            miss();
            return;
        }
        Begin_String();
    } else {
        // The byte after the word is in the bytes read, and so are the 8
        // from p (the buffer has 8 past its end).
        const char *word = reinterpret_cast<const char *>(p);
        if (is(p[length], WORD) || !(Padded_Word_Key(word, length) == text.Key) ||
            (length > 16 && std::memcmp(word, text.Text, length) != 0)) {
            miss();
            return;
        }
        std::memcpy(String, text.Padded, sizeof text.Padded);
        String_Index = static_cast<int16_t>(length + 1);
    }
    file->Line_Number = line;
    reader.Next = p + length;
    Write_Token(likely, file);
    Count_Tokens(1);
}

void Get_Token() {
    if (Token.Unget_Flag) {
        Token.Unget_Flag = 0;
        return;
    }
    if (Token.End_Of_File) return;
    Read_Token();
}
