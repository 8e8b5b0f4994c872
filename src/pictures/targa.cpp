// The uncompressed 24-bit Targa writer and reader behind the output handle.
// Without a buffer of its own every line is flushed and the file reopened,
// so that a render stopped at any moment keeps every line written.
#include "pictures/targa.h"

#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/colour.h"
#include "core/fatal.h"
#include "core/settings.h"

namespace {

constexpr int HEADER_SIZE = TARGA_HEADER_SIZE;

// The number of the next line read. A Targa file holds no line numbers: its
// lines follow one another from the line its render began at, which the
// header's y origin records.
int Lines_Read = 0;

}  // namespace

File_Handle *Get_Targa_File_Handle() {
    return Make_File_Handle(Default_Targa_File_Name, Open_Targa_File, Write_Targa_Line,
                            Read_Targa_Line, nullptr, Close_Targa_File);
}

const char *Default_Targa_File_Name() { return "data.tga"; }

void Make_Targa_Header(unsigned char header[TARGA_HEADER_SIZE], int y_origin, int width,
                       int height) {
    for (int i = 0; i < TARGA_HEADER_SIZE; i++) header[i] = 0;
    header[2] = 2;  // uncompressed true colour
    header[10] = static_cast<unsigned char>(y_origin & 0xFF);
    header[11] = static_cast<unsigned char>((y_origin >> 8) & 0xFF);
    header[12] = static_cast<unsigned char>(width & 0xFF);
    header[13] = static_cast<unsigned char>((width >> 8) & 0xFF);
    header[14] = static_cast<unsigned char>(height & 0xFF);
    header[15] = static_cast<unsigned char>((height >> 8) & 0xFF);
    header[16] = 24;    // bits per pixel
    header[17] = 0x20;  // origin at the top left
}

int Open_Targa_File(File_Handle *handle, char *name, int *width, int *height, int buffer_size,
                    int mode) {
    handle->Filename = name;
    handle->Mode = static_cast<int16_t>(mode);

    const char *stream_mode = Output_Stream_Mode(mode);
    if (stream_mode == nullptr) return 1;
    char *buffer;
    FILE *file = Open_Output_Stream(name, stream_mode, buffer_size, &buffer);
    if (file == nullptr) return 0;
    auto fail = [&]() {
        std::fclose(file);
        delete[] buffer;
        return 0;
    };

    if (mode == WRITE_MODE) {
        unsigned char header[HEADER_SIZE];
        Make_Targa_Header(header, First_Line, *width, *height);
        // The file is open: a header that cannot be written is a failed write
        // (a full disk, /dev/full, a pipe whose reader has gone).
        if (std::fwrite(header, 1, HEADER_SIZE, file) != HEADER_SIZE ||
            (buffer_size == 0 && std::fflush(file) != 0))
            Output_Header_Failed(file, buffer, name);
    } else if (mode == READ_MODE) {
        unsigned char header[HEADER_SIZE];
        if (std::fread(header, 1, HEADER_SIZE, file) != HEADER_SIZE) return fail();
        // Only a file this writer could have made can be continued: no
        // identification field, no colour map, 24-bit pixels from the top.
        if (header[0] != 0 || header[1] != 0 || header[2] != 2 || header[16] != 24 ||
            header[17] != 0x20) {
            std::fprintf(stderr, "%s is not an uncompressed 24-bit Targa file\n", name);
            return fail();
        }
        *width = header[12] + 256 * header[13];
        *height = header[14] + 256 * header[15];
        // The lines of the file follow on from the header's first line: one
        // at or beyond the height would render lines below the picture.
        int first_line = header[10] | (header[11] << 8);
        if (first_line >= *height) {
            std::fprintf(stderr,
                         "Cannot continue %s: its header gives a first line of %d, not below "
                         "the height of %d\n",
                         name, first_line, *height);
            return fail();
        }
        Lines_Read = first_line;
    }

    handle->File = file;
    handle->Buffer = buffer;
    if (mode != APPEND_MODE) {
        handle->Width = static_cast<int16_t>(*width);
        handle->Height = static_cast<int16_t>(*height);
        handle->Buffer_Size = static_cast<int16_t>(buffer_size);
    }
    handle->File_Open = 1;
    return 1;
}

namespace {

// The bytes of a pixel in the file's order, each Colour_Byte of its channel.
inline void Blue_Green_Red(const Colour *colour, unsigned char *bytes) {
#if defined(__SSE2__)
    // maxpd(v, 0) is v > 0 ? v : 0 (NaN too gives 0), then minpd(t, 1) is
    // t < 1 ? t : 1, and the product truncated: Colour_Byte two channels at a
    // time, without its branches.
    const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0), scale = _mm_set1_pd(255.0);
    const __m128i red_green = _mm_cvttpd_epi32(_mm_mul_pd(
        _mm_min_pd(_mm_max_pd(_mm_loadu_pd(&colour->Red), zero), one), scale));
    const __m128i blue = _mm_cvttpd_epi32(_mm_mul_pd(
        _mm_min_pd(_mm_max_pd(_mm_load_sd(&colour->Blue), zero), one), scale));
    bytes[0] = static_cast<unsigned char>(_mm_cvtsi128_si32(blue));
    bytes[1] = static_cast<unsigned char>(_mm_cvtsi128_si32(_mm_srli_si128(red_green, 4)));
    bytes[2] = static_cast<unsigned char>(_mm_cvtsi128_si32(red_green));
#else
    bytes[0] = Colour_Byte(colour->Blue);
    bytes[1] = Colour_Byte(colour->Green);
    bytes[2] = Colour_Byte(colour->Red);
#endif
}

}  // namespace

void Write_Targa_Line(File_Handle *handle, Colour *line, int /*line_number*/) {
    FILE *file = handle->File;
    // The bytes go to the stream a few hundred at a time: byte by byte
    // they took longer than the rest of writing a line (the line is written
    // by the one thread that commits it, while the others trace).
    unsigned char bytes[3 * 256];
    const int width = handle->Width;
    for (int x = 0; x < width;) {
        size_t n = 0;
        for (; x < width && n < sizeof bytes; x++) {
            Blue_Green_Red(&line[x], &bytes[n]);
            n += 3;
        }
        std::fwrite(bytes, 1, n, file);
    }
    if (std::ferror(file)) Output_Write_Failed(handle);

    // Without a buffer of its own every finished line goes to the disk at
    // once, so that a stopped render keeps it.
    if (handle->Buffer_Size == 0) Commit_Line(handle);
}

int Read_Targa_Line(File_Handle *handle, Colour *line, int *line_number) {
    FILE *file = handle->File;
    for (int x = 0; x < handle->Width; x++) {
        int blue = std::getc(file);
        if (blue == EOF) return x == 0 ? 0 : -1;
        int green = std::getc(file);
        if (green == EOF) return -1;
        int red = std::getc(file);
        if (red == EOF) return -1;
        line[x].Blue = blue / 255.0;
        line[x].Green = green / 255.0;
        line[x].Red = red / 255.0;
    }
    *line_number = Lines_Read++;
    return 1;
}

void Close_Targa_File(File_Handle *handle) {
    bool closed = true;
    if (handle->File != nullptr) closed = std::fclose(handle->File) == 0;
    handle->File = nullptr;
    handle->File_Open = 0;
    if (handle->Buffer_Size != 0) {
        delete[] handle->Buffer;
        handle->Buffer = nullptr;
    }
    // A buffered file receives its last lines only now.
    if (!closed && handle->Mode != READ_MODE)
        Fatal(true, false, 1, "Error writing output file %s\n", handle->Filename);
}
