// PNG output through libpng. libpng reports errors by longjmp: every call
// into it is made from a small function that holds nothing with a
// destructor, and turns the jump into a false result.
#include "pictures/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <new>

#include "core/colour.h"
#include "core/fatal.h"
#include "core/settings.h"

struct PNG_Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    unsigned char *row = nullptr;  // one row of RGB bytes
};

namespace {

void png_error_quietly(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
void png_warning_quietly(png_structp, png_const_charp) {}

bool png_begin(PNG_Writer *w, FILE *file, int width, int height) {
    if (setjmp(png_jmpbuf(w->png))) return false;
    png_init_io(w->png, file);
    png_set_IHDR(w->png, w->info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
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

// Gives the file up after a failed write, then ends the program with the
// message of the other writers.
[[noreturn]] void png_write_failed(PNG_File_Handle *handle) {
    png_release(handle->Writer);
    Output_Write_Failed(handle);
}

}  // namespace

File_Handle *Get_PNG_File_Handle() {
    return Make_File_Handle<PNG_File_Handle>(Default_PNG_File_Name, Open_PNG_File, Write_PNG_Line,
                                             Read_PNG_Line, nullptr, Close_PNG_File);
}

const char *Default_PNG_File_Name() { return "data.png"; }

int Open_PNG_File(File_Handle *base, char *name, int *width, int *height, int buffer_size,
                  int mode) {
    PNG_File_Handle *handle = static_cast<PNG_File_Handle *>(base);
    handle->Filename = name;
    handle->Mode = static_cast<int16_t>(mode);
    if (mode == READ_MODE || mode == APPEND_MODE) return 0;
    if (mode != WRITE_MODE) return 1;

    // The picture holds the lines rendered: all of them, or +s to +e - 1.
    int rows = Last_Line - First_Line;
    if (rows < 1 || *width < 1) {
        std::fprintf(stderr, "A PNG picture needs at least one line: +s%d +e%d render none\n",
                     First_Line, Last_Line);
        return 0;
    }

    if (handle->Writer == nullptr) {
        handle->Writer = static_cast<PNG_Writer *>(Scene_Alloc(sizeof(PNG_Writer)));
        if (handle->Writer == nullptr) return 0;
        new (handle->Writer) PNG_Writer();
    }
    PNG_Writer *w = handle->Writer;
    w->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_quietly,
                                     png_warning_quietly);
    if (w->png != nullptr) w->info = png_create_info_struct(w->png);
    w->row = new (std::nothrow) unsigned char[3 * static_cast<size_t>(*width)];
    if (w->info == nullptr || w->row == nullptr) {
        png_release(w);
        return 0;
    }

    char *buffer;
    FILE *file = Open_Output_Stream(name, "wb", buffer_size, &buffer);
    if (file == nullptr) {
        png_release(w);
        return 0;
    }
    // The file is open: a header that cannot be written is a failed write.
    if (!png_begin(w, file, *width, rows) ||
        (buffer_size == 0 && std::fflush(file) != 0)) {
        png_release(w);
        Output_Header_Failed(file, buffer, name);
    }

    handle->File = file;
    handle->Buffer = buffer;
    handle->Width = static_cast<int16_t>(*width);
    handle->Height = static_cast<int16_t>(*height);
    handle->Buffer_Size = static_cast<int16_t>(buffer_size);
    handle->Rows = rows;
    handle->Rows_Written = 0;
    handle->File_Open = 1;
    return 1;
}

void Write_PNG_Line(File_Handle *base, Colour *line, int /*line_number*/) {
    PNG_File_Handle *handle = static_cast<PNG_File_Handle *>(base);
    if (handle->Rows_Written >= handle->Rows) return;
    unsigned char *row = handle->Writer->row;
    for (int x = 0; x < handle->Width; x++) {
        row[3 * x] = Colour_Byte(line[x].Red);
        row[3 * x + 1] = Colour_Byte(line[x].Green);
        row[3 * x + 2] = Colour_Byte(line[x].Blue);
    }
    // libpng hands the compressed rows on whenever its buffer fills; without
    // a buffer of our own they go to the disk from there at once.
    if (!png_row(handle->Writer)) png_write_failed(handle);
    handle->Rows_Written++;
    if (handle->Buffer_Size == 0 && std::fflush(handle->File) != 0) png_write_failed(handle);
}

int Read_PNG_Line(File_Handle *, Colour *, int *) { return 0; }

void Close_PNG_File(File_Handle *base) {
    PNG_File_Handle *handle = static_cast<PNG_File_Handle *>(base);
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
    handle->File_Open = 0;
    if (handle->Buffer_Size != 0) {
        delete[] handle->Buffer;
        handle->Buffer = nullptr;
    }
    if (!written || !closed)
        Fatal(true, false, 1, "Error writing output file %s\n", handle->Filename);
}
