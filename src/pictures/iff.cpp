// The IFF reader: an interleaved bitmap (FORM ILBM) into an Image for an
// image map. Colour-mapped pictures of up to 8 planes, hold-and-modify
// pictures of up to 6 planes and 24-plane true colour, stored plainly or
// with byte-run compression.
#include "pictures/iff.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/fatal.h"
#include "core/locate_file.h"
#include "pictures/picture_memory.h"

namespace {

constexpr uint32_t HAM_MODE = 0x800;  // CAMG bit 11: hold and modify
constexpr int MAX_MAP_ENTRIES = 256;  // no index of 8 planes goes further
constexpr int MAX_PLANES = 24;
constexpr int MASK_HAS_PLANE = 1;  // BMHD masking: a mask plane follows the colour planes

struct Chunk_Header {
    uint32_t name;
    uint32_t size;
};

struct File_Closer {
    void operator()(FILE *file) const { std::fclose(file); }
};

[[noreturn]] void iff_error() { Fatal(true, false, 1, "Invalid IFF file\n"); }

int read_byte(FILE *file) {
    int c = std::getc(file);
    if (c == EOF) iff_error();
    return c;
}

int read_word(FILE *file) {
    int high = read_byte(file);
    return (high << 8) | read_byte(file);
}

uint32_t read_long(FILE *file) {
    uint32_t value = 0;
    for (int i = 0; i < 4; i++) value = (value << 8) | static_cast<uint32_t>(read_byte(file));
    return value;
}

void Read_Chunk_Header(FILE *file, Chunk_Header *header) {
    header->name = read_long(file);
    header->size = read_long(file);
}

// Skips count bytes; the file must hold them all.
void skip(FILE *file, uint64_t count) {
    unsigned char buffer[4096];
    while (count > 0) {
        size_t part = count < sizeof buffer ? static_cast<size_t>(count) : sizeof buffer;
        if (std::fread(buffer, 1, part, file) != part) iff_error();
        count -= part;
    }
}

// Skips what is left of a chunk after used bytes of it were read, and its
// pad byte when its size is odd. A chunk too short for its fields is broken.
void end_chunk(FILE *file, const Chunk_Header &header, uint32_t used) {
    if (header.size < used) iff_error();
    skip(file, static_cast<uint64_t>(header.size - used) + (header.size & 1));
}

uint16_t tag(const char *last_two) {
    return static_cast<uint16_t>((last_two[0] << 8) | last_two[1]);
}

struct Bitmap_Header {
    bool seen;
    int width, height;
    int planes;
    int masking;
    int compression;
};

// Fills one plane row of row_bytes bytes.
void read_plane_row(FILE *file, unsigned char *row, int row_bytes, int compression) {
    if (compression == 0) {
        if (std::fread(row, 1, static_cast<size_t>(row_bytes), file) !=
            static_cast<size_t>(row_bytes))
            iff_error();
        return;
    }
    int filled = 0;
    while (filled < row_bytes) {
        int n = read_byte(file);
        if (n < 128) {
            // n + 1 bytes as they are; a run never crosses the end of its row.
            if (n + 1 > row_bytes - filled) iff_error();
            if (std::fread(row + filled, 1, static_cast<size_t>(n + 1), file) !=
                static_cast<size_t>(n + 1))
                iff_error();
            filled += n + 1;
        } else if (n > 128) {
            int count = 257 - n;
            if (count > row_bytes - filled) iff_error();
            int value = read_byte(file);
            std::memset(row + filled, value, static_cast<size_t>(count));
            filled += count;
        }
    }
}

// How many bytes the body needs at the least for lines of rows of
// row_bytes each: every byte of a plain row, and one two-byte run per 128
// bytes of a compressed one.
uint64_t least_body_size(const Bitmap_Header &bmhd, int rows_per_line, int row_bytes) {
    uint64_t per_row = bmhd.compression == 0 ? static_cast<uint64_t>(row_bytes)
                                             : 2 * static_cast<uint64_t>((row_bytes + 127) / 128);
    return per_row * static_cast<uint64_t>(rows_per_line) * static_cast<uint64_t>(bmhd.height);
}

// Bytes from the current position to the end, or -1 when the stream
// cannot tell.
long bytes_left(FILE *file) {
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0) iff_error();
    return end < here ? -1 : end - here;
}

void out_of_range() { Fatal(true, false, 1, "Error - IFF Image Map Colour out of range\n"); }

void read_body(FILE *file, Image *image, const Bitmap_Header &bmhd, uint32_t mode,
               const Image_Colour *map, int map_entries, int colours) {
    if (!bmhd.seen) iff_error();
    if (bmhd.width == 0 || bmhd.height == 0 || bmhd.planes == 0 || bmhd.planes > MAX_PLANES)
        iff_error();
    bool ham = (mode & HAM_MODE) != 0;
    // Hold-and-modify keeps its control in the top two of six planes.
    if (ham && bmhd.planes > 6) iff_error();
    int width = bmhd.width;
    int height = bmhd.height;
    int planes = bmhd.planes;
    bool true_colour_planes = planes == 24;
    bool mapped = map != nullptr && !ham && !true_colour_planes;
    int row_bytes = 2 * ((width + 15) / 16);
    int rows_per_line = planes + (bmhd.masking == MASK_HAS_PLANE ? 1 : 0);

    // A header may claim far more than its file holds: refuse before
    // making room for it.
    long left = bytes_left(file);
    if (left >= 0 && least_body_size(bmhd, rows_per_line, row_bytes) > static_cast<uint64_t>(left))
        iff_error();

    image->Columns = static_cast<int16_t>(width);
    image->Lines = static_cast<int16_t>(height);
    image->Image_Width = static_cast<double>(width);
    image->Image_Height = static_cast<double>(height);
    // Never an index past the map: its size is what was read.
    int map_size = colours < map_entries ? colours : map_entries;
    // Without a map, an index is shown as its own grey.
    uint32_t grey_limit = planes >= 8 ? 256u : 1u << planes;
    if (mapped) {
        image->Colour_Map_Size = static_cast<int16_t>(map_size);
        image->Image_Colour_Map = const_cast<Image_Colour *>(map);
        image->Data.Map_Lines = static_cast<unsigned char **>(
            Picture_Alloc_Array(height, sizeof(unsigned char *)));
        if (image->Data.Map_Lines == nullptr)
            Fatal(true, false, 1, "Cannot allocate memory for picture\n");
    } else {
        image->Colour_Map_Size = 0;
        image->Image_Colour_Map = nullptr;
        image->Data.Rgb_Lines =
            static_cast<Image_Line *>(Picture_Alloc_Array(height, sizeof(Image_Line)));
        if (image->Data.Rgb_Lines == nullptr)
            Fatal(true, false, 1, "Cannot allocate memory for picture\n");
    }

    std::unique_ptr<unsigned char[]> rows(
        new (std::nothrow) unsigned char[static_cast<size_t>(rows_per_line) * row_bytes]);
    if (!rows) Fatal(true, false, 1, "Cannot allocate memory for row bytes\n");

    // The colour of the previous pixel carries from line to line.
    unsigned char previous[3] = {0, 0, 0};
    if (map != nullptr && map_entries > 0) {
        previous[0] = static_cast<unsigned char>(map[0].Red);
        previous[1] = static_cast<unsigned char>(map[0].Green);
        previous[2] = static_cast<unsigned char>(map[0].Blue);
    }

    for (int y = 0; y < height; y++) {
        unsigned char *indices = nullptr;
        Image_Line line{};
        if (mapped) {
            indices = static_cast<unsigned char *>(Picture_Alloc(width));
            if (indices == nullptr) Fatal(true, false, 1, "Cannot allocate memory for picture\n");
            image->Data.Map_Lines[y] = indices;
        } else {
            unsigned char *bytes = static_cast<unsigned char *>(Picture_Alloc_Array(3, width));
            if (bytes == nullptr) Fatal(true, false, 1, "Cannot allocate memory for picture\n");
            line = Image_Line{bytes, bytes + width, bytes + 2 * width};
            image->Data.Rgb_Lines[y] = line;
        }

        // The mask plane, when there is one, is read past and not used.
        for (int p = 0; p < rows_per_line; p++)
            read_plane_row(file, rows.get() + static_cast<size_t>(p) * row_bytes, row_bytes,
                           bmhd.compression);

        for (int x = 0; x < width; x++) {
            int byte = x / 8;
            int bit = 7 - x % 8;
            uint32_t v = 0;
            for (int p = planes - 1; p >= 0; p--)
                v = (v << 1) | ((rows[static_cast<size_t>(p) * row_bytes + byte] >> bit) & 1u);

            if (ham) {
                uint32_t control = v >> 4;
                unsigned char d = static_cast<unsigned char>((v & 15) * 17);
                switch (control) {
                    case 0:
                        if (static_cast<int>(v) >= map_size) out_of_range();
                        previous[0] = static_cast<unsigned char>(map[v].Red);
                        previous[1] = static_cast<unsigned char>(map[v].Green);
                        previous[2] = static_cast<unsigned char>(map[v].Blue);
                        break;
                    case 1: previous[2] = d; break;
                    case 2: previous[0] = d; break;
                    default: previous[1] = d; break;
                }
                line.Red[x] = previous[0];
                line.Green[x] = previous[1];
                line.Blue[x] = previous[2];
            } else if (true_colour_planes) {
                // Planes 0 to 7 hold red, 8 to 15 green, 16 to 23 blue, each
                // lowest bit first, as deep ILBM pictures are written.
                line.Red[x] = static_cast<unsigned char>(v & 0xFF);
                line.Green[x] = static_cast<unsigned char>((v >> 8) & 0xFF);
                line.Blue[x] = static_cast<unsigned char>((v >> 16) & 0xFF);
            } else if (mapped) {
                if (v >= static_cast<uint32_t>(map_size)) out_of_range();
                indices[x] = static_cast<unsigned char>(v);
            } else {
                if (v >= grey_limit) out_of_range();
                line.Red[x] = line.Green[x] = line.Blue[x] = static_cast<unsigned char>(v);
            }
        }
    }
}

}  // namespace

void Read_Iff_Image(Image *image, char *name) {
    std::unique_ptr<FILE, File_Closer> stream(Locate_File(name, "rb"));
    if (!stream)
        Fatal(true, false, 1, "Cannot open IFF file %s\n%s", name, Missing_File_Note(name).c_str());
    FILE *file = stream.get();

    Bitmap_Header bmhd{};
    int colours = 0;
    Image_Colour *map = nullptr;
    int map_entries = 0;
    uint32_t mode = 0;

    for (;;) {
        Chunk_Header header;
        Read_Chunk_Header(file, &header);
        uint16_t kind = static_cast<uint16_t>(header.name & 0xFFFF);
        if (kind == tag("RM")) {
            if (read_long(file) != 0x494C424Du)  // "ILBM"
                iff_error();
        } else if (kind == tag("HD")) {
            bmhd.width = read_word(file);
            bmhd.height = read_word(file);
            read_word(file);  // x and y position
            read_word(file);
            bmhd.planes = read_byte(file);
            colours = bmhd.planes < 31 ? 1 << bmhd.planes : INT32_MAX;
            bmhd.masking = read_byte(file);
            bmhd.compression = read_byte(file);
            read_byte(file);  // pad
            read_word(file);  // transparent colour, aspect ratio, page size
            read_word(file);
            read_word(file);
            read_word(file);
            // The picture record counts in 16 bits.
            if (bmhd.width > INT16_MAX || bmhd.height > INT16_MAX) iff_error();
            bmhd.seen = true;
            end_chunk(file, header, 20);
        } else if (kind == tag("AP")) {
            uint32_t entries = header.size / 3;
            colours = static_cast<int>(entries < 0x7FFFFFFFu ? entries : 0x7FFFFFFFu);
            map_entries = entries < MAX_MAP_ENTRIES ? static_cast<int>(entries) : MAX_MAP_ENTRIES;
            map = static_cast<Image_Colour *>(
                Picture_Alloc_Array(map_entries > 0 ? map_entries : 1, sizeof(Image_Colour)));
            if (map == nullptr) Fatal(true, false, 1, "Cannot allocate memory for IFF colour map\n");
            for (int i = 0; i < map_entries; i++) {
                map[i].Red = static_cast<uint16_t>(read_byte(file));
                map[i].Green = static_cast<uint16_t>(read_byte(file));
                map[i].Blue = static_cast<uint16_t>(read_byte(file));
                map[i].Filter = 0;
            }
            end_chunk(file, header, static_cast<uint32_t>(map_entries) * 3);
        } else if (kind == tag("MG")) {
            mode = read_long(file);
            if (mode & HAM_MODE) colours = 16;
            end_chunk(file, header, 4);
        } else if (kind == tag("DY")) {
            read_body(file, image, bmhd, mode, map, map_entries, colours);
            return;
        } else {
            end_chunk(file, header, 0);
        }
    }
}
