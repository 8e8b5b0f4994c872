// The dump format: a 4-byte header (width, height) and lines that carry
// their own numbers, each as a row of red, then green, then blue bytes.
// It is an output format, a file a render can be continued from, and a
// picture format for image maps.
#include "pictures/dump.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "core/colour.h"
#include "core/fatal.h"
#include "core/locate_file.h"
#include "pictures/picture_memory.h"

namespace {

void put_word(int value, FILE *file) {
    std::putc(value & 0xFF, file);
    std::putc((value >> 8) & 0xFF, file);
}

// A little-endian 16-bit word, or -1 at the end of the file.
int get_word(FILE *file) {
    int low = std::getc(file);
    if (low == EOF) return -1;
    int high = std::getc(file);
    if (high == EOF) return -1;
    return low | (high << 8);
}

struct File_Closer {
    void operator()(FILE *file) const { std::fclose(file); }
};

}  // namespace

// ---------------------------------------------------------------- output handle

File_Handle *Get_Dump_File_Handle() {
    return Make_File_Handle(Default_Dump_File_Name, Open_Dump_File, Write_Dump_Line, Read_Dump_Line,
                            Read_Dump_Image, Close_Dump_File);
}

const char *Default_Dump_File_Name() { return "data.dis"; }

int Open_Dump_File(File_Handle *handle, char *name, int *width, int *height, int buffer_size,
                   int mode) {
    handle->Filename = name;
    handle->Mode = static_cast<int16_t>(mode);

    const char *stream_mode = Output_Stream_Mode(mode);
    if (stream_mode == nullptr) return 1;
    char *buffer;
    FILE *file = Open_Output_Stream(name, stream_mode, buffer_size, &buffer);
    if (file == nullptr) return 0;

    if (mode == READ_MODE) {
        int w = get_word(file);
        int h = w < 0 ? -1 : get_word(file);
        if (h < 0) {
            std::fclose(file);
            delete[] buffer;
            return 0;
        }
        *width = w;
        *height = h;
    } else if (mode == WRITE_MODE) {
        put_word(*width, file);
        put_word(*height, file);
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

void Write_Dump_Line(File_Handle *handle, Colour *line, int line_number) {
    FILE *file = handle->File;
    int width = handle->Width;
    put_word(line_number, file);
    // The bytes go to the stream a few hundred at a time: byte by byte
    // they took longer than the rest of writing a line.
    unsigned char bytes[512];
    for (int channel = 0; channel < 3; channel++) {
        for (int x = 0; x < width;) {
            size_t n = 0;
            for (; x < width && n < sizeof bytes; x++)
                bytes[n++] = Colour_Byte(channel == 0   ? line[x].Red
                                         : channel == 1 ? line[x].Green
                                                        : line[x].Blue);
            std::fwrite(bytes, 1, n, file);
        }
    }
    if (std::ferror(file)) Output_Write_Failed(handle);

    // Without a buffer of its own every finished line goes to the disk at
    // once, so that a stopped render keeps it.
    if (handle->Buffer_Size == 0) Commit_Line(handle);
}

int Read_Dump_Line(File_Handle *handle, Colour *line, int *line_number) {
    FILE *file = handle->File;
    int low = std::getc(file);
    if (low == EOF) return 0;
    int high = std::getc(file);
    if (high == EOF) return -1;
    *line_number = low | (high << 8);

    int width = handle->Width;
    for (int x = 0; x < width; x++) {
        int c = std::getc(file);
        if (c == EOF) return -1;
        line[x].Red = c / 255.0;
    }
    for (int x = 0; x < width; x++) {
        int c = std::getc(file);
        if (c == EOF) return -1;
        line[x].Green = c / 255.0;
    }
    for (int x = 0; x < width; x++) {
        int c = std::getc(file);
        if (c == EOF) return -1;
        line[x].Blue = c / 255.0;
    }
    return 1;
}

void Close_Dump_File(File_Handle *handle) {
    bool closed = true;
    if (handle->File != nullptr) closed = std::fclose(handle->File) == 0;
    handle->File = nullptr;
    handle->File_Open = 0;
    delete[] handle->Buffer;
    handle->Buffer = nullptr;
    // A buffered file receives its last lines only now.
    if (!closed && handle->Mode != READ_MODE)
        Fatal(true, false, 1, "Error writing output file %s\n", handle->Filename);
}

// ---------------------------------------------------------------- image-map pictures

int Read_Dump_Int_Line(FILE *file, int width, Image_Line *line, int *line_number) {
    int low = std::getc(file);
    if (low == EOF) return 0;
    int high = std::getc(file);
    if (high == EOF) return -1;
    *line_number = low | (high << 8);
    unsigned char *rows[3] = {line->Red, line->Green, line->Blue};
    for (unsigned char *row : rows) {
        std::memset(row, 0, static_cast<size_t>(width));
        if (std::fread(row, 1, static_cast<size_t>(width), file) != static_cast<size_t>(width))
            return -1;
    }
    return 1;
}

void Read_Dump_Image(Image *image, char *name) {
    std::unique_ptr<FILE, File_Closer> file(Locate_File(name, "rb"));
    if (!file)
        Fatal(true, true, 1, "Cannot open dump file %s\n%s", name, Missing_File_Note(name).c_str());

    int width = get_word(file.get());
    int height = width < 0 ? -1 : get_word(file.get());
    if (height < 0) Fatal(true, true, 1, "Cannot open dump file %s\n", name);
    if (width == 0 || height == 0) Fatal(true, true, 1, "Invalid dump file %s\n", name);
    // The picture record counts in 16 bits.
    if (width > INT16_MAX || height > INT16_MAX)
        Fatal(true, false, 1, "Cannot allocate memory for picture: %s\n", name);

    image->Columns = static_cast<int16_t>(width);
    image->Lines = static_cast<int16_t>(height);
    image->Image_Width = static_cast<double>(width);
    image->Image_Height = static_cast<double>(height);
    image->Colour_Map_Size = 0;
    image->Image_Colour_Map = nullptr;

    // Lines the file does not give stay on one shared black row; a line
    // gets rows of its own when the file gives it, so that memory follows
    // what the file holds, however large its header says it is.
    Image_Line *lines = static_cast<Image_Line *>(Picture_Alloc_Array(height, sizeof(Image_Line)));
    unsigned char *black = static_cast<unsigned char *>(Picture_Alloc(width));
    if (lines == nullptr || black == nullptr)
        Fatal(true, false, 1, "Cannot allocate memory for picture: %s\n", name);
    for (int y = 0; y < height; y++) lines[y] = Image_Line{black, black, black};
    image->Data.Rgb_Lines = lines;

    std::unique_ptr<unsigned char[]> scratch(new (std::nothrow) unsigned char[3 * width]);
    if (!scratch) Fatal(true, true, 1, "Cannot allocate memory for picture: %s\n", name);
    Image_Line read{scratch.get(), scratch.get() + width, scratch.get() + 2 * width};

    int result;
    int number = 0;
    while ((result = Read_Dump_Int_Line(file.get(), width, &read, &number)) == 1) {
        if (number >= height) continue;  // not a line of this picture
        Image_Line &line = lines[number];
        if (line.Red == black) {
            unsigned char *rows = static_cast<unsigned char *>(Picture_Alloc_Array(3, width));
            if (rows == nullptr)
                Fatal(true, true, 1, "Cannot allocate memory for picture: %s\n", name);
            line = Image_Line{rows, rows + width, rows + 2 * width};
        }
        std::memcpy(line.Red, read.Red, width);
        std::memcpy(line.Green, read.Green, width);
        std::memcpy(line.Blue, read.Blue, width);
    }
    file.reset();
    if (result < 0) Fatal(true, true, 1, "Invalid dump file %s\n", name);
}
