// The parser of texture blocks, checker tiles, image maps and colour maps.
#include "language/parse_textures.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/matrices.h"
#include "language/parse_values.h"
#include "language/tokenizer.h"
#include "pictures/dump.h"
#include "pictures/gif.h"
#include "pictures/iff.h"

// Truncation toward zero, held within the range of a long so that a huge
// written number cannot make the conversion undefined.
static long Truncate(double value) {
    // NaN fails both comparisons below and would reach the cast, where converting it is undefined.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return 2147483647L;
    // The lowest value is written as a subtraction because 2147483648 does not fit a 32-bit long,
    // so negating that literal would not give a plain long there.
    if (value <= -2147483648.0) return -2147483647L - 1;
    return static_cast<long>(value);
}

// top must not be null and has to be the caller's own, as its last layer is changed. below may be
// null, which is how the first layer of a tile starts.
static Texture *Put_On_Top(Texture *top, Texture *below) {
    Texture *last = top;
    while (last->Next_Texture != nullptr) last = last->Next_Texture;
    last->Next_Texture = below;
    return top;
}

// Colour1 and Colour2 hold tile chains for CHECKER_TEXTURE and colours for
// every other pattern; moving between the two meanings empties them, so that
// a colour is never read as a texture or a texture as a colour.
static void Set_Pattern(Texture *t, int16_t pattern) {
    // Only a move into or out of CHECKER_TEXTURE_TEXTURE clears the two slots. Going from bozo to
    // marble keeps the colours. Callers must set the pattern before they store a colour or tile,
    // or the new value could be cleared.
    bool tiles_before = t->Colour_Pattern == CHECKER_TEXTURE_TEXTURE;
    bool tiles_after = pattern == CHECKER_TEXTURE_TEXTURE;
    if (tiles_before != tiles_after) {
        t->Colour1.Plain = nullptr;
        t->Colour2.Plain = nullptr;
    }
    t->Colour_Pattern = pattern;
}

// { texture } into one tile's chain, the last written on top.
static void Parse_Tile(Texture **tile) {
    // Reads as many textures as are written, including none, which leaves the tile as it was. The
    // token that ends the run is given back for the caller to check.
    for (;;) {
        Get_Token();
        if (Token.Token_Id != TEXTURE_TOKEN) {
            Unget_Token();
            return;
        }
        // Parse_Texture can lead back here through a checker of textures inside a tile; its own
        // guard covers that recursion.
        Texture *u = Parse_Texture();
        // A shared texture is copied first because Put_On_Top writes into its last layer.
        if (u->Constant_Flag) u = Copy_Texture(u);
        *tile = Put_On_Top(u, *tile);
    }
}

static void Parse_Checker_Texture(Texture *t) {
    // Comes before the tiles are read, so that each chain starts empty when the slots held
    // colours. A texture already in this pattern keeps its tiles, and new ones are laid over them.
    Set_Pattern(t, CHECKER_TEXTURE_TEXTURE);
    Parse_Tile(&t->Colour1.Tiles);
    Get_Token();
    // The keyword TILE2 is what separates the two chains, so it is required even when either tile
    // has no textures.
    if (Token.Token_Id != TILE2_TOKEN) Parse_Error(TILE2_TOKEN);
    Parse_Tile(&t->Colour2.Tiles);
    Get_Token();
    if (Token.Token_Id != END_CHECKER_TEXTURE_TOKEN) Parse_Error(END_CHECKER_TEXTURE_TOKEN);
}

static void Parse_Image_Map(Texture *t) {
    Set_Pattern(t, IMAGEMAP_TEXTURE);
    void *memory = Scene_Alloc(sizeof(Image));
    if (memory == nullptr) Error("Cannot allocate imagemap texture");
    // Scene_Alloc gives raw memory, so the image is constructed in place before its fields are
    // used.
    Image *image = new (memory) Image();
    t->Image = image;
    // The gradient used when no vector is written; a "<" ahead of the file name replaces it.
    t->Texture_Gradient = Vector{1.0, -1.0, 0.0};

    for (bool reading = true; reading;) {
        Get_Token();
        // Kept in a local because reading the file name overwrites Token, and the format decides
        // which reader is called.
        int16_t format = Token.Token_Id;
        switch (format) {
            case LEFT_ANGLE_TOKEN:
                Unget_Token();
                Parse_Vector(&t->Texture_Gradient);
                break;
            case IFF_TOKEN:
            case GIF_TOKEN:
            case DUMP_TOKEN: {
                Get_Token();
                if (Token.Token_Id != STRING_TOKEN) Parse_Error(STRING_TOKEN);
                char name[MAX_STRING_INDEX];
                // strncpy adds no terminator when the name fills the buffer, so the last byte is
                // set by hand. The name is copied out of Token and no longer depends on which
                // token comes next.
                std::strncpy(name, Token.Token_String, sizeof name - 1);
                name[sizeof name - 1] = '\0';
                if (format == IFF_TOKEN)
                    Read_Iff_Image(image, name);
                else if (format == GIF_TOKEN)
                    Read_Gif_Image(image, name);
                else
                    Read_Dump_Image(image, name);
                // One file ends this loop, so a gradient vector has to come before it. ALPHA items
                // follow in the loop below, once the colour map they change has been read.
                reading = false;
                break;
            }
            default:
                Parse_Error(DUMP_TOKEN);
        }
    }

    // Any number of ALPHA items may follow, none included. The first other token is given back to
    // Parse_Texture.
    for (;;) {
        Get_Token();
        if (Token.Token_Id != ALPHA_TOKEN) {
            Unget_Token();
            return;
        }
        Get_Token();
        if (Token.Token_Id == ALL_TOKEN) {
            long filter = Truncate(Parse_Float());
            // For an image without a colour map the value is read and has no effect, while naming
            // a single register of such an image is an error.
            if (image->Image_Colour_Map != nullptr)
                for (int i = 0; i < image->Colour_Map_Size; i++)
                    image->Image_Colour_Map[i].Filter = static_cast<uint16_t>(filter);
        } else if (Token.Token_Id == FLOAT_TOKEN) {
            // The register number is already in Token, so it is not parsed again. The small
            // addition keeps a value just under a whole number from dropping by one: 2.995 becomes
            // 3.005 and then 3.
            long reg = Truncate(Token.Token_Float + 0.01);
            double alpha = Parse_Float();
            if (image->Image_Colour_Map == nullptr)
                Error("Can't apply ALPHA to a non colour-mapped image\n");
            // Valid registers run from 0 to Colour_Map_Size - 1; the check guards the index used
            // below.
            if (reg < 0 || reg >= image->Colour_Map_Size)
                Error("ALPHA colour register value out of range.\n");
            // The written fraction is scaled to 255 and cut, not rounded: 0.5 gives 127.5 and then
            // 127, and 1.0 gives 255.
            image->Image_Colour_Map[reg].Filter = static_cast<uint16_t>(Truncate(alpha * 255.0));
        } else {
            Parse_Error(ALL_TOKEN);
        }
    }
}

// A texture transformation composed after those already there.
static void Add_Texture_Transformation(Texture *t, int16_t kind) {
    Vector v;
    Parse_Vector(&v);
    // Made with the first transformation, so a texture that has none keeps a null pointer.
    if (t->Texture_Transformation == nullptr) t->Texture_Transformation = Get_Transformation();
    // A temporary for this one step; only its composition into the texture's own record lasts. A
    // kind that is neither translate nor rotate is taken as scale, so callers pass just those
    // three tokens.
    Transformation local;
    if (kind == TRANSLATE_TOKEN)
        Get_Translation_Transformation(&local, &v);
    else if (kind == ROTATE_TOKEN)
        Get_Rotation_Transformation(&local, &v);
    else
        Get_Scaling_Transformation(&local, &v);
    Compose_Transformations(t->Texture_Transformation, &local);
}

Texture *Parse_Texture() {
    // Held for the whole call, because a checker of textures reads further texture blocks inside
    // this one.
    Nesting_Guard guard;
    // Starts from the shared default and copies only when something is to be changed. The result
    // may thus be a shared texture, which callers must copy if Constant_Flag is set before they
    // alter or link it.
    Texture *t = Default_Texture;
    for (;;) {
        Get_Token();
        int16_t item = Token.Token_Id;
        if (item == END_TEXTURE_TOKEN) return t;
        if (item == IDENTIFIER_TOKEN) {
            // Replaces what the block has gathered so far, so items meant to change the declared
            // texture have to follow its name.
            t = static_cast<Texture *>(Declared_Value(TEXTURE_CONSTANT));
            continue;
        }
        // The first changing item makes the copy, and clearing the flag lets later ones reuse it.
        // In AMBIENT 0.3 DIFFUSE 0.5, AMBIENT copies and DIFFUSE writes into that same copy.
        if (t->Constant_Flag) {
            t = Copy_Texture(t);
            t->Constant_Flag = 0;
        }
        double value;
        switch (item) {
            // A bare number, with no keyword, sets the randomness. It is given back so that
            // Parse_Float can read it.
            case FLOAT_TOKEN:
                Unget_Token();
                t->Randomness = Parse_Float();
                break;
            case AMBIENT_TOKEN:
                t->Ambient = Parse_Float();
                break;
            case DIFFUSE_TOKEN:
                t->Diffuse = Parse_Float();
                break;
            case BRILLIANCE_TOKEN:
                t->Brilliance = Parse_Float();
                break;
            case REFLECTION_TOKEN:
                t->Reflection = Parse_Float();
                break;
            case REFRACTION_TOKEN:
                t->Refraction = Parse_Float();
                break;
            case IOR_TOKEN:
                value = Parse_Float();
                // Refraction divides by it.
                if (value == 0.0) Error("IOR must not be 0\n");
                t->IOR = value;
                break;
            case SPECULAR_TOKEN:
                t->Specular = Parse_Float();
                break;
            case ROUGHNESS_TOKEN:
                t->Roughness = Parse_Float();
                // Held between 0.001 and 1: a written 5 becomes 1 and a written 0 becomes 0.001.
                if (t->Roughness > 1.0) t->Roughness = 1.0;
                if (t->Roughness < 0.001) t->Roughness = 0.001;
                break;
            case PHONG_TOKEN:
                t->Phong = Parse_Float();
                break;
            case PHONGSIZE_TOKEN:
                t->Phong_Size = Parse_Float();
                // Held between 1 and 100 in the same way.
                if (t->Phong_Size < 1.0) t->Phong_Size = 1.0;
                if (t->Phong_Size > 100.0) t->Phong_Size = 100.0;
                break;
            case METALLIC_TOKEN:
                t->Metallic = 1;
                break;
            case TURBULENCE_TOKEN:
                t->Turbulence = Parse_Float();
                break;
            case FREQUENCY_TOKEN:
                t->Frequency = Parse_Float();
                break;
            case PHASE_TOKEN:
                t->Phase = Parse_Float();
                break;
            case ONCE_TOKEN:
                t->Once = 1;
                break;
            case COLOUR_TOKEN:
                // The pattern is set first; done after the colour was stored, a change from tiles
                // would wipe it.
                Set_Pattern(t, COLOUR_TEXTURE);
                t->Colour1.Plain = Get_Colour();
                Parse_Colour(t->Colour1.Plain);
                break;
            case BOZO_TOKEN:
                Set_Pattern(t, BOZO_TEXTURE);
                break;
            case MARBLE_TOKEN:
                Set_Pattern(t, MARBLE_TEXTURE);
                break;
            case WOOD_TOKEN:
                Set_Pattern(t, WOOD_TEXTURE);
                break;
            case CHECKER_TOKEN:
                Set_Pattern(t, CHECKER_TEXTURE);
                // Colours come in pairs and a later pair replaces an earlier one. With no pair at
                // all, the texture keeps the colours it has.
                for (;;) {
                    Get_Token();
                    if (Token.Token_Id != COLOUR_TOKEN) {
                        Unget_Token();
                        break;
                    }
                    Colour *first = Get_Colour();
                    Parse_Colour(first);
                    Get_Token();
                    if (Token.Token_Id != COLOUR_TOKEN) Parse_Error(COLOUR_TOKEN);
                    Colour *second = Get_Colour();
                    Parse_Colour(second);
                    // Stored only after both colours have been read, so the two slots change
                    // together.
                    t->Colour1.Plain = first;
                    t->Colour2.Plain = second;
                }
                break;
            case CHECKER_TEXTURE_TOKEN:
                Parse_Checker_Texture(t);
                break;
            case SPOTTED_TOKEN:
                Set_Pattern(t, SPOTTED_TEXTURE);
                break;
            case AGATE_TOKEN:
                Set_Pattern(t, AGATE_TEXTURE);
                break;
            case GRANITE_TOKEN:
                Set_Pattern(t, GRANITE_TEXTURE);
                break;
            case GRADIENT_TOKEN:
                Set_Pattern(t, GRADIENT_TEXTURE);
                Parse_Vector(&t->Texture_Gradient);
                break;
            case IMAGEMAP_TOKEN:
                Parse_Image_Map(t);
                break;
            case COLOUR_MAP_TOKEN:
                t->Colour_Map = Parse_Colour_Map();
                break;
            // The bump pattern is kept apart from the colour pattern, so one texture can have
            // both. Of several bump items, the last one decides the pattern and the amount.
            case WAVES_TOKEN:
                t->Bump_Pattern = WAVES;
                t->Bump_Amount = Parse_Float();
                // An optional PHASE may follow the amount; another token is given back to the main
                // loop.
                Get_Token();
                if (Token.Token_Id == PHASE_TOKEN)
                    t->Phase = Parse_Float();
                else
                    Unget_Token();
                break;
            case RIPPLES_TOKEN:
                t->Bump_Pattern = RIPPLES;
                t->Bump_Amount = Parse_Float();
                break;
            case WRINKLES_TOKEN:
                t->Bump_Pattern = WRINKLES;
                t->Bump_Amount = Parse_Float();
                break;
            case BUMPS_TOKEN:
                t->Bump_Pattern = BUMPS;
                t->Bump_Amount = Parse_Float();
                break;
            case DENTS_TOKEN:
                t->Bump_Pattern = DENTS;
                t->Bump_Amount = Parse_Float();
                break;
            case TRANSLATE_TOKEN:
            case ROTATE_TOKEN:
            case SCALE_TOKEN:
                // item tells which of the three it was. Each is composed after the earlier ones,
                // so the written order counts.
                Add_Texture_Transformation(t, item);
                break;
            default:
                Parse_Error(END_TEXTURE_TOKEN);
        }
    }
}

Colour_Map *Parse_Colour_Map() {
    void *memory = Scene_Alloc(sizeof(Colour_Map));
    if (memory == nullptr) Error("Not enough memory for colour map");
    Colour_Map *map = new (memory) Colour_Map();
    // Starts as 0 and is raised by the first entry with a non-zero alpha; nothing lowers it again.
    map->Transparency_Flag = 0;
    // Entries are collected here and copied into an array of their number.
    static Colour_Map_Entry Working[MAX_COLOUR_MAP_ENTRIES];
    // Working is static and keeps the entries of earlier maps, while count starts at 0 each time.
    // Only the first count entries belong to this map.
    int count = 0;
    for (;;) {
        Get_Token();
        switch (Token.Token_Id) {
            case LEFT_SQUARE_TOKEN: {
                // An entry reads as "[", start, end, COLOUR and the first colour, COLOUR and the
                // second colour, "]".
                Colour_Map_Entry entry;
                entry.Start = Parse_Float();
                entry.End = Parse_Float();
                Get_Token();
                if (Token.Token_Id != COLOUR_TOKEN) Parse_Error(COLOUR_TOKEN);
                Parse_Colour(&entry.Start_Colour);
                // Non-zero alpha at either end of a single entry marks the whole map.
                if (entry.Start_Colour.Alpha != 0.0) map->Transparency_Flag = 1;
                Get_Token();
                if (Token.Token_Id != COLOUR_TOKEN) Parse_Error(COLOUR_TOKEN);
                Parse_Colour(&entry.End_Colour);
                if (entry.End_Colour.Alpha != 0.0) map->Transparency_Flag = 1;
                count++;
                // Tested after counting but before storing: entry number MAX_COLOUR_MAP_ENTRIES
                // still fits at the last index, and the one after it is refused before it can
                // write past the array.
                if (count > MAX_COLOUR_MAP_ENTRIES) Error("Colour_Map too long");
                Working[count - 1] = entry;
                Get_Token();
                if (Token.Token_Id != RIGHT_SQUARE_TOKEN) Parse_Error(RIGHT_SQUARE_TOKEN);
                break;
            }
            case END_COLOUR_MAP_TOKEN: {
                // A map without entries is refused as the allocation of its
                // empty array would be.
                void *entries = count > 0 ? Scene_Alloc(sizeof(Colour_Map_Entry) * count) : nullptr;
                if (entries == nullptr) Error("Not enough memory for colour map");
                // The array and the count are set together, and the count matches the size just
                // allocated.
                map->Number_Of_Entries = static_cast<int16_t>(count);
                map->Entries = static_cast<Colour_Map_Entry *>(entries);
                // Copies the entries out in written order, because the next colour map will write
                // over Working.
                for (int i = 0; i < count; i++) map->Entries[i] = Working[i];
                return map;
            }
            default:
                // Between entries only another "[" or the end keyword is accepted.
                Parse_Error(END_COLOUR_MAP_TOKEN);
        }
    }
}
