// The GIF reader: the first picture of a GIF87a or GIF89a file into an Image
// for an image map.
#include "pictures/gif.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/fatal.h"
#include "core/locate_file.h"
#include "pictures/gif_decoder.h"
#include "pictures/picture_memory.h"

namespace {

struct File_Closer {
    void operator()(FILE *file) const { std::fclose(file); }
};

// Row order of an interlaced picture: four passes, each from its first row
// in steps.
constexpr int PASS_START[4] = {0, 4, 2, 1};
constexpr int PASS_STEP[4] = {8, 8, 4, 2};

struct Gif_Reader {
    FILE *file;
    const char *name;
    Image *image;
    int lines_decoded;
    int interlaced;
    int pass;
    int next_row;  // where the next decoded line goes; -1 when the picture is full
    unsigned char black;  // the index painted where the file gives no pixels
    int rows_filled;
    bool short_line;  // a stored line had fewer pixels than Columns
};

[[noreturn]] void invalid(const Gif_Reader &r) {
    Fatal(true, false, 1, "Invalid GIF file format: %s\n", r.name);
}

int get_byte(void *context) {
    Gif_Reader *r = static_cast<Gif_Reader *>(context);
    int c = std::getc(r->file);
    if (c == EOF) Fatal(true, false, 1, "Premature End Of File reading GIF image\n");
    return c;
}

void bad_data(void *context) { invalid(*static_cast<Gif_Reader *>(context)); }

void bad_colour(void *) { Fatal(true, false, 1, "Error - GIF Image Map Colour out of range\n"); }

void advance_row(Gif_Reader &r) {
    int lines = r.image->Lines;
    if (!r.interlaced) {
        r.next_row = r.next_row + 1 < lines ? r.next_row + 1 : -1;
        return;
    }
    r.next_row += PASS_STEP[r.pass];
    while (r.next_row >= lines) {
        if (++r.pass > 3) {
            r.next_row = -1;
            return;
        }
        r.next_row = PASS_START[r.pass];
    }
}

// Every decoded line is checked against the map, also those past the last
// row of the picture, which are not stored.
void out_line(void *context, const unsigned char *pixels, int count) {
    Gif_Reader *r = static_cast<Gif_Reader *>(context);
    Image *image = r->image;
    for (int i = 0; i < count; i++)
        if (pixels[i] >= image->Colour_Map_Size) bad_colour(r);
    r->lines_decoded++;
    if (r->next_row < 0) return;

    unsigned char *row = static_cast<unsigned char *>(Picture_Alloc(image->Columns));
    if (row == nullptr) Fatal(true, false, 1, "Cannot allocate memory for picture\n");
    std::memcpy(row, pixels, count);
    if (count < image->Columns) {
        std::memset(row + count, r->black, image->Columns - count);
        r->short_line = true;
    }
    image->Data.Map_Lines[r->next_row] = row;
    r->rows_filled++;
    advance_row(*r);
}

// Reads count entries of three bytes into a new map of count + 1 entries:
// the last stays black, for pictures that leave pixels undecoded.
Image_Colour *read_colour_table(Gif_Reader &r, int count) {
    Image_Colour *map =
        static_cast<Image_Colour *>(Picture_Alloc_Array(count + 1, sizeof(Image_Colour)));
    if (map == nullptr) Fatal(true, false, 1, "Cannot allocate GIF Colour Map\n");
    for (int i = 0; i < count; i++) {
        map[i].Red = static_cast<uint16_t>(get_byte(&r));
        map[i].Green = static_cast<uint16_t>(get_byte(&r));
        map[i].Blue = static_cast<uint16_t>(get_byte(&r));
        map[i].Filter = 0;
    }
    return map;
}

// The colour of pixels the file does not give: a black entry of the map,
// else the spare black entry after the map (counted in only when used),
// else, in a full map without black, its darkest entry.
int choose_black(const Image_Colour *map, int count) {
    for (int i = 0; i < count; i++)
        if (map[i].Red == 0 && map[i].Green == 0 && map[i].Blue == 0) return i;
    if (count < 256) return count;
    int darkest = 0;
    for (int i = 1; i < count; i++)
        if (map[i].Red + map[i].Green + map[i].Blue <
            map[darkest].Red + map[darkest].Green + map[darkest].Blue)
            darkest = i;
    return darkest;
}

void read_picture(Gif_Reader &r, Image_Colour *global_map, int global_count) {
    unsigned char descriptor[9];
    for (unsigned char &b : descriptor) b = static_cast<unsigned char>(get_byte(&r));
    int columns = descriptor[4] | (descriptor[5] << 8);
    int lines = descriptor[6] | (descriptor[7] << 8);
    int flags = descriptor[8];
    // The picture record counts in 16 bits.
    if (columns == 0 || lines == 0 || columns > INT16_MAX || lines > INT16_MAX) invalid(r);

    Image_Colour *map = global_map;
    int count = global_count;
    if (flags & 0x80) {  // a local colour table replaces the global one
        count = 1 << ((flags & 7) + 1);
        map = read_colour_table(r, count);
    }
    r.interlaced = (flags & 0x40) != 0;

    Image *image = r.image;
    image->Columns = static_cast<int16_t>(columns);
    image->Lines = static_cast<int16_t>(lines);
    image->Image_Width = static_cast<double>(columns);
    image->Image_Height = static_cast<double>(lines);
    image->Colour_Map_Size = static_cast<int16_t>(count);
    image->Image_Colour_Map = map;

    // Rows are made as they are decoded; until then every row is the one
    // black row, so that memory follows the data the file really holds.
    unsigned char **rows =
        static_cast<unsigned char **>(Picture_Alloc_Array(lines, sizeof(unsigned char *)));
    unsigned char *black_row = static_cast<unsigned char *>(Picture_Alloc(columns));
    if (rows == nullptr || black_row == nullptr)
        Fatal(true, false, 1, "Cannot allocate memory for picture\n");
    r.black = static_cast<unsigned char>(choose_black(map, count));
    std::memset(black_row, r.black, columns);
    for (int i = 0; i < lines; i++) rows[i] = black_row;
    image->Data.Map_Lines = rows;

    std::unique_ptr<unsigned char[]> line(new (std::nothrow) unsigned char[columns]());
    if (!line) Fatal(true, false, 1, "Cannot allocate space for GIF decoder line\n");

    r.lines_decoded = 0;
    r.rows_filled = 0;
    r.pass = 0;
    r.next_row = 0;
    r.short_line = false;
    Gif_Decoder_Io io{get_byte, out_line, bad_data, bad_colour, &r, line.get()};
    decoder(columns, &io);

    if (r.black == count && (r.rows_filled < lines || r.short_line))
        image->Colour_Map_Size = static_cast<int16_t>(count + 1);
}

}  // namespace

void Read_Gif_Image(Image *image, char *name) {
    std::unique_ptr<FILE, File_Closer> file(Locate_File(name, "rb"));
    if (!file)
        Fatal(true, false, 1, "Cannot open GIF file %s\n%s", name, Missing_File_Note(name).c_str());

    Gif_Reader r{};
    r.file = file.get();
    r.name = name;
    r.image = image;

    unsigned char header[13];
    for (unsigned char &b : header) b = static_cast<unsigned char>(get_byte(&r));
    if (std::memcmp(header, "GIF", 3) != 0 || header[3] < '0' || header[3] > '9' ||
        header[4] < '0' || header[4] > '9' || header[5] < 'A' || header[5] > 'z')
        invalid(r);
    int flags = header[10];
    if (!(flags & 0x80)) invalid(r);
    int count = 1 << ((flags & 7) + 1);
    Image_Colour *map = read_colour_table(r, count);

    for (;;) {
        int c = get_byte(&r);
        if (c == '!') {
            get_byte(&r);  // the label
            int length;
            while ((length = get_byte(&r)) != 0)
                for (int i = 0; i < length; i++) get_byte(&r);
        } else if (c == ',') {
            read_picture(r, map, count);
            return;
        } else {
            break;  // the trailer, or anything else
        }
    }
    // No picture at all: nothing to map.
    invalid(r);
}
