// PNG output through libpng. libpng reports errors by longjmp: every call
// into it is made from a small function that holds nothing with a
// destructor, and turns the jump into a false result.
#include "pictures/png.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/colour.h"
#include "core/fatal.h"
#include "core/settings.h"
#include "pictures/targa.h"
#include "core/temporary_files.h"
#include "scene/arena.h"

const char *const PNG_BAND_KEYWORD = "Trace band";

struct PNG_Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    int rows_left = 0;
};
using Reading = PNG_Reader;

struct PNG_Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    unsigned char *row = nullptr;  // one row of RGB bytes
};

namespace {

constexpr int MAX_PNG_SIZE = 32767;  // the sizes the renderer takes

void png_error_quietly(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
void png_warning_quietly(png_structp, png_const_charp) {}

// ---------------------------------------------------------------- writing

struct Band_Text {
    char text[64];
    bool band;
};

bool png_begin(PNG_Writer *w, FILE *file, int width, int rows, const Band_Text *band) {
    if (setjmp(png_jmpbuf(w->png))) return false;
    png_init_io(w->png, file);
    png_set_IHDR(w->png, w->info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(rows),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (band->band) {
        png_text text{};
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char *>(PNG_BAND_KEYWORD);
        text.text = const_cast<char *>(band->text);
        text.text_length = std::strlen(band->text);
        png_set_text(w->png, w->info, &text, 1);
    }
    png_write_info(w->png, w->info);
    return true;
}

bool png_row(PNG_Writer *w) {
    if (setjmp(png_jmpbuf(w->png))) return false;
    png_write_row(w->png, w->row);
    return true;
}

bool png_finish(PNG_Writer *w) {
    if (setjmp(png_jmpbuf(w->png))) return false;
    png_write_end(w->png, w->info);
    return true;
}

void png_release(PNG_Writer *w) {
    if (w->png != nullptr) png_destroy_write_struct(&w->png, &w->info);
    w->png = nullptr;
    w->info = nullptr;
    delete[] w->row;
    w->row = nullptr;
}

bool png_prepare(PNG_Writer *w, int width) {
    w->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_quietly,
                                     png_warning_quietly);
    if (w->png != nullptr) w->info = png_create_info_struct(w->png);
    w->row = new (std::nothrow) unsigned char[3 * static_cast<size_t>(width)];
    if (w->info == nullptr || w->row == nullptr) {
        png_release(w);
        return false;
    }
    return true;
}

// The band chunk of a picture of rows lines from first_line, in a picture
// of height lines; none for a whole picture.
Band_Text band_text(int first_line, int rows, int height) {
    Band_Text band{};
    band.band = first_line != 0 || rows != height;
    std::snprintf(band.text, sizeof band.text, "lines %d to %d of %d", first_line,
                  first_line + rows - 1, height);
    return band;
}

// Gives the file up after a failed write, then ends the program with the
// message of the other writers.
[[noreturn]] void png_write_failed(PNG_File_Handle *handle) {
    png_release(handle->Writer);
    Output_Write_Failed(handle);
}

PNG_Writer *writer_of(PNG_File_Handle *handle) {
    if (handle->Writer == nullptr) {
        void *memory = Scene_Alloc(sizeof(PNG_Writer));
        if (memory == nullptr) return nullptr;
        handle->Writer = new (memory) PNG_Writer();
    }
    return handle->Writer;
}

bool regular_or_missing(const char *name) {
    struct stat st;
    return stat(name, &st) != 0 || S_ISREG(st.st_mode);
}

// ---------------------------------------------------------------- the PNG from NAME.part

// How many whole lines NAME.part holds after its header, and where its
// render began; false when it is not a Targa file of this picture.
bool lines_in_part_file(FILE *file, int width, int height, long *lines, int *first_line) {
    unsigned char header[TARGA_HEADER_SIZE];
    if (std::fseek(file, 0, SEEK_SET) != 0 ||
        std::fread(header, 1, TARGA_HEADER_SIZE, file) != TARGA_HEADER_SIZE)
        return false;
    // What the Targa reader takes when +c reads the file back.
    *first_line = header[10] | (header[11] << 8);
    if (header[0] != 0 || header[1] != 0 || header[2] != 2 || header[16] != 24 ||
        header[17] != 0x20 || (header[12] | (header[13] << 8)) != width ||
        (header[14] | (header[15] << 8)) != height)
        return false;
    struct stat st;
    if (fstat(fileno(file), &st) != 0) return false;
    long data = static_cast<long>(st.st_size) - TARGA_HEADER_SIZE;
    long line_size = 3L * width;
    if (data % line_size != 0) return false;
    *lines = data / line_size;
    return true;
}

struct Part_File_Rows {
    FILE *part;
    std::vector<unsigned char> line;
};

// A row of NAME.part: the bytes of a Targa line are the channel bytes of
// the PNG, blue first.
bool part_file_row(void *context, int, unsigned char *rgb) {
    Part_File_Rows *rows = static_cast<Part_File_Rows *>(context);
    std::vector<unsigned char> &line = rows->line;
    if (std::fread(line.data(), 1, line.size(), rows->part) != line.size()) return false;
    for (size_t x = 0; x + 2 < line.size(); x += 3) {
        rgb[x] = line[x + 2];
        rgb[x + 1] = line[x + 1];
        rgb[x + 2] = line[x];
    }
    return true;
}

// Once NAME.part holds every row, NAME gets the PNG and NAME.part goes.
// A render that stopped early keeps NAME.part for +c.
void finish_from_part_file(PNG_File_Handle *handle) {
    FILE *part = std::fopen(handle->Lines_Name, "rb");
    if (part == nullptr) return;
    long lines = 0;
    int first_line = 0;
    int width = handle->Width, height = handle->Height;
    bool read = lines_in_part_file(part, width, height, &lines, &first_line);
    if (!read || lines != Last_Line - first_line || lines < 1) {
        // Fewer lines: a render stopped early, for +c. More: lines appended
        // from another line than the file began at (+c without the +s of
        // the render), which make no picture.
        if (read && lines > Last_Line - first_line)
            std::fprintf(stderr,
                         "%s holds %ld lines from line %d, not the lines %d to %d: %s is not "
                         "written\n",
                         handle->Lines_Name, lines, first_line, first_line, Last_Line - 1,
                         handle->Filename);
        std::fclose(part);
        return;
    }
    std::string problem;
    bool written;
    {
        Temporary_Files temporary;
        FILE *out = temporary.create(handle->Filename, &problem);
        Part_File_Rows rows{part, std::vector<unsigned char>(3 * static_cast<size_t>(width))};
        written = out != nullptr && std::fseek(part, TARGA_HEADER_SIZE, SEEK_SET) == 0 &&
                  Write_PNG_Picture(out, width, static_cast<int>(lines), first_line, height,
                                    part_file_row, &rows) &&
                  temporary.commit(&problem);
    }
    std::fclose(part);
    if (!written) {
        if (problem.empty()) problem = std::string("cannot write ") + handle->Filename;
        Fatal(true, false, 1, "Error writing output file %s\n%s; its lines are kept in %s\n",
              handle->Filename, problem.c_str(), handle->Lines_Name);
    }
    unlink(handle->Lines_Name);
}

// ---------------------------------------------------------------- reading


// The header and the band chunk; false when libpng refuses the file.
bool png_read_header(Reading *r, FILE *file, png_uint_32 *width, png_uint_32 *height, int *depth,
                     int *colour, int *interlace, char *band, size_t band_size) {
    if (setjmp(png_jmpbuf(r->png))) return false;
    png_init_io(r->png, file);
    png_set_user_limits(r->png, MAX_PNG_SIZE, MAX_PNG_SIZE);
    png_read_info(r->png, r->info);
    png_get_IHDR(r->png, r->info, width, height, depth, colour, interlace, nullptr, nullptr);
    band[0] = '\0';
    png_textp texts = nullptr;
    int count = png_get_text(r->png, r->info, &texts, nullptr);
    for (int i = 0; i < count; i++) {
        if (std::strcmp(texts[i].key, PNG_BAND_KEYWORD) != 0) continue;
        if (band[0] != '\0' || texts[i].text_length + 1 > band_size) {
            std::strcpy(band, "?");  // twice, or too long: not one of ours
            break;
        }
        std::memcpy(band, texts[i].text, texts[i].text_length);
        band[texts[i].text_length] = '\0';
    }
    return true;
}

bool png_read_one_row(Reading *r, unsigned char *rgb) {
    if (setjmp(png_jmpbuf(r->png))) return false;
    png_read_row(r->png, rgb, nullptr);
    return true;
}

bool png_read_to_end(Reading *r) {
    if (setjmp(png_jmpbuf(r->png))) return false;
    png_read_end(r->png, nullptr);
    return true;
}

bool band_chunk(const char *text, int rows, PNG_Picture *picture) {
    int first = -1, last = -1, height = -1, end = 0;
    if (std::sscanf(text, "lines %d to %d of %d%n", &first, &last, &height, &end) != 3 ||
        text[end] != '\0')
        return false;
    if (first < 0 || last < first || height < 1 || height > MAX_PNG_SIZE || last >= height ||
        last - first + 1 != rows)
        return false;
    picture->first_line = first;
    picture->height = height;
    return true;
}

}  // namespace

File_Handle *Get_PNG_File_Handle() {
    return Make_File_Handle<PNG_File_Handle>(Default_PNG_File_Name, Open_PNG_File, Write_PNG_Line,
                                             Read_PNG_Line, nullptr, Close_PNG_File);
}

const char *Default_PNG_File_Name() { return "data.png"; }

std::string PNG_Lines_File_Name(const std::string &name) { return name + ".part"; }

bool PNG_Render_Finished(const std::string &name) {
    struct stat st;
    if (stat(PNG_Lines_File_Name(name).c_str(), &st) == 0 || stat(name.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return false;
    FILE *file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) return false;
    PNG_Picture picture;
    std::string problem;
    bool read = Read_PNG_Picture(file, false, &picture, &problem);
    std::fclose(file);
    return read;
}

bool Is_PNG_Handle(const File_Handle *handle) { return handle->Open_File == Open_PNG_File; }

File_Handle *PNG_Lines_Handle(File_Handle *base) {
    if (!Is_PNG_Handle(base)) return nullptr;
    return static_cast<PNG_File_Handle *>(base)->Lines;
}

namespace {

// The PNG itself, for an output that is not a regular file.
int open_straight(PNG_File_Handle *handle, char *name, int *width, int *height, int buffer_size,
                  int rows) {
    PNG_Writer *w = writer_of(handle);
    if (w == nullptr || !png_prepare(w, *width)) return 0;
    char *buffer;
    FILE *file = Open_Output_Stream(name, "wb", buffer_size, &buffer);
    if (file == nullptr) {
        png_release(w);
        return 0;
    }
    Band_Text band = band_text(First_Line, rows, *height);
    // The file is open: a header that cannot be written is a failed write.
    if (!png_begin(w, file, *width, rows, &band) ||
        (buffer_size == 0 && std::fflush(file) != 0)) {
        png_release(w);
        Output_Header_Failed(file, buffer, name);
    }
    handle->File = file;
    handle->Buffer = buffer;
    return 1;
}

}  // namespace

int Open_PNG_File(File_Handle *base, char *name, int *width, int *height, int buffer_size,
                  int mode) {
    PNG_File_Handle *handle = static_cast<PNG_File_Handle *>(base);
    handle->Filename = name;
    handle->Mode = static_cast<int16_t>(mode);
    if (mode != READ_MODE && mode != WRITE_MODE && mode != APPEND_MODE) return 1;

    const bool straight = !regular_or_missing(name);
    if (mode == WRITE_MODE) {
        // The picture holds the lines rendered: all of them, or +s to +e - 1.
        int rows = Last_Line - First_Line;
        if (rows < 1 || *width < 1) {
            std::fprintf(stderr, "A PNG picture needs at least one line: +s%d +e%d render none\n",
                         First_Line, Last_Line);
            return 0;
        }
        handle->Rows = rows;
        handle->Rows_Written = 0;
        handle->Band_First = First_Line;
    }
    if (straight) {
        if (mode != WRITE_MODE ||
            open_straight(handle, name, width, height, buffer_size, handle->Rows) != 1)
            return 0;
        handle->Lines = nullptr;
    } else {
        if (handle->Lines == nullptr) {
            handle->Lines = Get_Targa_File_Handle();
            if (handle->Lines == nullptr) return 0;
        }
        std::string lines_name = PNG_Lines_File_Name(name);
        if (handle->Lines_Name == nullptr || std::strcmp(handle->Lines_Name, lines_name.c_str())) {
            handle->Lines_Name = static_cast<char *>(Scene_Alloc(lines_name.size() + 1));
            if (handle->Lines_Name == nullptr) return 0;
            std::memcpy(handle->Lines_Name, lines_name.c_str(), lines_name.size() + 1);
        }
        // Refused as a render refuses its output: the picture is written at
        // the end, and would fail only then.
        if (mode == WRITE_MODE && !Check_Output_Writable(name)) return 0;
        // Lines are appended only to lines read back, never to a new file.
        struct stat st;
        if (mode == APPEND_MODE && stat(handle->Lines_Name, &st) != 0) return 0;
        if (Open_Targa_File(handle->Lines, handle->Lines_Name, width, height, buffer_size, mode) !=
            1)
            return 0;
        if (mode == READ_MODE) {
            unsigned char origin[2];
            if (pread(fileno(handle->Lines->File), origin, 2, 10) != 2) {
                Close_Targa_File(handle->Lines);
                return 0;
            }
            handle->Band_First = origin[0] | (origin[1] << 8);
        }
        handle->File = handle->Lines->File;
    }
    if (mode != APPEND_MODE) {
        handle->Width = static_cast<int16_t>(*width);
        handle->Height = static_cast<int16_t>(*height);
        handle->Buffer_Size = static_cast<int16_t>(buffer_size);
    }
    handle->File_Open = 1;
    return 1;
}

void Write_PNG_Line(File_Handle *base, Colour *line, int line_number) {
    PNG_File_Handle *handle = static_cast<PNG_File_Handle *>(base);
    if (handle->Lines != nullptr) {
        Write_Targa_Line(handle->Lines, line, line_number);
        handle->File = handle->Lines->File;  // reopened after each line
        return;
    }
    if (handle->Rows_Written >= handle->Rows) return;
    unsigned char *row = handle->Writer->row;
    for (int x = 0; x < handle->Width; x++) {
        row[3 * x] = Colour_Byte(line[x].Red);
        row[3 * x + 1] = Colour_Byte(line[x].Green);
        row[3 * x + 2] = Colour_Byte(line[x].Blue);
    }
    // libpng hands the compressed rows on whenever its buffer fills; without
    // a buffer of our own they go to the output from there at once.
    if (!png_row(handle->Writer)) png_write_failed(handle);
    handle->Rows_Written++;
    if (handle->Buffer_Size == 0 && std::fflush(handle->File) != 0) png_write_failed(handle);
}

int Read_PNG_Line(File_Handle *base, Colour *line, int *line_number) {
    PNG_File_Handle *handle = static_cast<PNG_File_Handle *>(base);
    if (handle->Lines == nullptr || !handle->Lines->File_Open) return 0;
    return Read_Targa_Line(handle->Lines, line, line_number);
}

void Close_PNG_File(File_Handle *base) {
    PNG_File_Handle *handle = static_cast<PNG_File_Handle *>(base);
    handle->File_Open = 0;
    if (handle->Lines != nullptr) {
        handle->File = nullptr;
        if (handle->Lines->File_Open) Close_Targa_File(handle->Lines);
        if (handle->Mode != READ_MODE) finish_from_part_file(handle);
        return;
    }
    PNG_Writer *w = handle->Writer;
    bool written = true;
    if (w != nullptr && w->png != nullptr) {
        for (int x = 0; x < 3 * handle->Width; x++) w->row[x] = 0;
        while (written && handle->Rows_Written < handle->Rows) {
            written = png_row(w);
            handle->Rows_Written++;
        }
        written = written && png_finish(w);
        png_release(w);
    }
    bool closed = true;
    if (handle->File != nullptr) closed = std::fclose(handle->File) == 0;
    handle->File = nullptr;
    if (handle->Buffer_Size != 0) {
        delete[] handle->Buffer;
        handle->Buffer = nullptr;
    }
    if (!written || !closed)
        Fatal(true, false, 1, "Error writing output file %s\n", handle->Filename);
}

bool Write_PNG_Picture(FILE *out, int width, int rows, int first_line, int height,
                       bool (*row)(void *context, int y, unsigned char *rgb), void *context) {
    PNG_Writer w;
    if (!png_prepare(&w, width)) return false;
    Band_Text band = band_text(first_line, rows, height);
    bool ok = png_begin(&w, out, width, rows, &band);
    for (int y = 0; ok && y < rows; y++) ok = row(context, y, w.row) && png_row(&w);
    ok = ok && png_finish(&w);
    png_release(&w);
    return ok;
}

namespace {

// Every chunk of the file lies inside it. libpng takes a chunk's length from
// the file and may allocate it before it reads a byte of it: a length that
// goes past the end would be a large allocation for nothing.
bool chunks_inside(FILE *file) {
    if (fseeko(file, 0, SEEK_END) != 0) return false;
    const off_t size = ftello(file);
    off_t at = 8;
    bool ended = false;
    while (!ended) {
        unsigned char head[8];
        if (fseeko(file, at, SEEK_SET) != 0 || std::fread(head, 1, 8, file) != 8) return false;
        off_t length = (static_cast<off_t>(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) |
                       head[3];
        if (length > size - at - 12) return false;
        ended = std::memcmp(head + 4, "IEND", 4) == 0;
        at += 12 + length;
    }
    return fseeko(file, 8, SEEK_SET) == 0;
}

}  // namespace

PNG_Reader *Open_PNG_Reader(FILE *file, PNG_Picture *picture, std::string *problem) {
    *picture = PNG_Picture{};
    unsigned char signature[8];
    if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        *problem = "is not a PNG picture";
        return nullptr;
    }
    if (!chunks_inside(file)) {
        *problem = "is a broken PNG file: it ends inside a chunk";
        return nullptr;
    }
    PNG_Reader *r = new (std::nothrow) PNG_Reader();
    if (r != nullptr)
        r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_quietly,
                                        png_warning_quietly);
    if (r != nullptr && r->png != nullptr) r->info = png_create_info_struct(r->png);
    if (r == nullptr || r->info == nullptr) {
        Close_PNG_Reader(r);
        *problem = "cannot be read: no memory";
        return nullptr;
    }
    png_set_sig_bytes(r->png, 8);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    char band[80];
    bool ok = png_read_header(r, file, &width, &height, &depth, &colour, &interlace, band,
                              sizeof band);
    if (!ok) {
        *problem = "is a broken PNG file";
    } else if (depth != 8 || colour != PNG_COLOR_TYPE_RGB || interlace != PNG_INTERLACE_NONE) {
        *problem = "is not an 8-bit RGB PNG picture as this program writes them";
        ok = false;
    } else {
        picture->width = static_cast<int>(width);
        picture->rows = static_cast<int>(height);
        picture->height = picture->rows;
        if (band[0] != '\0' && !band_chunk(band, picture->rows, picture)) {
            *problem = std::string("has a \"") + PNG_BAND_KEYWORD +
                       "\" text that does not say which lines it holds";
            ok = false;
        }
    }
    if (!ok) {
        Close_PNG_Reader(r);
        return nullptr;
    }
    r->rows_left = picture->rows;
    return r;
}

bool Read_PNG_Row(PNG_Reader *reader, unsigned char *rgb) {
    if (reader->rows_left <= 0 || !png_read_one_row(reader, rgb)) return false;
    // The end is read with the last row, so that a file cut after its
    // picture data is found too.
    return --reader->rows_left > 0 || png_read_to_end(reader);
}

void Close_PNG_Reader(PNG_Reader *reader) {
    if (reader == nullptr) return;
    if (reader->png != nullptr)
        png_destroy_read_struct(&reader->png, reader->info != nullptr ? &reader->info : nullptr,
                                nullptr);
    delete reader;
}

bool Read_PNG_Picture(FILE *file, bool pixels, PNG_Picture *picture, std::string *problem) {
    PNG_Reader *reader = Open_PNG_Reader(file, picture, problem);
    if (reader == nullptr) return false;
    bool ok = true;
    if (pixels) {
        const size_t row = 3 * static_cast<size_t>(picture->width);
        picture->rgb.resize(static_cast<size_t>(picture->rows) * row);
        for (int y = 0; ok && y < picture->rows; y++)
            ok = Read_PNG_Row(reader, picture->rgb.data() + static_cast<size_t>(y) * row);
        if (!ok) *problem = "is a broken PNG file";
    }
    Close_PNG_Reader(reader);
    return ok;
}
