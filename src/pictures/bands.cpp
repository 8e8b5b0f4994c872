// Joining band files. Every part is outside input: its size, header and
// line numbers are checked before anything is written, and read again as
// they are copied, so that a part that changes meanwhile is caught too.
#include "pictures/bands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "pictures/output_file.h"
#include "pictures/png.h"
#include "pictures/targa.h"
#include "core/temporary_files.h"

namespace {

// Two 16-bit words, the width and then the height, low byte first; the numbered lines follow
// directly.
constexpr int DUMP_HEADER_SIZE = 4;
// Indexed by the channel number that Write_Joined_Picture hands to Part_Reader::read, so the order
// here decides which file is red, green or blue on both the reading and the writing side.
const char *const RAW_EXTENSIONS[3] = {".r8", ".g8", ".b8"};

struct File_Closer {
    void operator()(FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, File_Closer>;

std::string text(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Formats one message. The buffer bounds it: a text longer than 1023 characters, as a very long
// path can make it, is cut rather than written past the end.
std::string text(const char *format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Opens a regular file for reading and gives its size. Anything else is
// refused before a byte is read: a pipe or a device could hang the join or
// never end (the open itself does not wait, for a pipe with no writer).
File open_part_file(const std::string &name, int64_t *size, std::string *problem,
                    Band_Part *part = nullptr) {
    // O_NONBLOCK keeps the open from waiting, and fstat below then looks at the descriptor just
    // opened, not at the name again, so the file that is checked is the file that is read.
    int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *problem = text("cannot open %s: %s", name.c_str(), std::strerror(errno));
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *problem = text("%s is not a regular file", name.c_str());
        return nullptr;
    }
    // The device and inode identify the file whatever name it was reached by. Plan_Join uses them
    // to find a part given twice, check_target to find an output that is also a part. Part_Reader
    // passes no part, since it reopens files already recorded.
    if (part != nullptr) part->files.push_back({st.st_dev, st.st_ino});
    // The flag was wanted for the open alone; the reads that follow are ordinary blocking ones.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From a successful fdopen on, the File owns the descriptor and closes it. Before that each
    // way out has to close fd itself.
    File file(fdopen(fd, "rb"));
    if (!file) {
        close(fd);
        *problem = text("cannot open %s: %s", name.c_str(), std::strerror(errno));
        return nullptr;
    }
    *size = static_cast<int64_t>(st.st_size);
    return file;
}

// A 16-bit number stored low byte first, whatever the machine's own order: the bytes 0x40 0x01
// give 64 + 256 = 320. The result lies between 0 and 65535.
int word_at(const unsigned char *bytes) { return bytes[0] | (bytes[1] << 8); }

bool read_targa_part(FILE *file, int64_t size, Band_Part *part, std::string *problem) {
    const char *name = part->name.c_str();
    unsigned char header[TARGA_HEADER_SIZE];
    if (size < TARGA_HEADER_SIZE ||
        std::fread(header, 1, TARGA_HEADER_SIZE, file) != TARGA_HEADER_SIZE) {
        *problem = text("%s is too short for a Targa file", name);
        return false;
    }
    int y_origin = word_at(header + 10);
    int width = word_at(header + 12);
    int height = word_at(header + 14);
    unsigned char ours[TARGA_HEADER_SIZE];
    // Rather than test the header field by field, a header is built from the three values that may
    // vary and compared whole. Any other difference, such as another depth or compression, refuses
    // the file.
    Make_Targa_Header(ours, y_origin, width, height);
    if (std::memcmp(header, ours, TARGA_HEADER_SIZE) != 0) {
        *problem = text("%s is not an uncompressed 24-bit Targa file as this program writes them",
                        name);
        return false;
    }
    if (width == 0 || height == 0) {
        *problem = text("%s is a picture of %d x %d pixels", name, width, height);
        return false;
    }
    part->format = Band_Format::TARGA;
    part->width = width;
    part->height = height;
    int64_t line_size = Band_Line_Size(*part);
    int64_t data = size - TARGA_HEADER_SIZE;
    // The number of lines is not in the header but follows from the file's size. At a width of 100
    // a line takes 300 bytes, so 15000 bytes of data are 50 lines, and 15100 bytes are refused.
    if (data % line_size != 0) {
        *problem = text("%s ends inside a line", name);
        return false;
    }
    int64_t lines = data / line_size;
    if (lines > 0 && y_origin + lines > height) {
        *problem = text("%s holds lines %d to %lld, beyond the %d lines of its picture", name,
                        y_origin, static_cast<long long>(y_origin + lines - 1), height);
        return false;
    }
    part->first_line = y_origin;
    part->line_count = static_cast<int>(lines);
    return true;
}

bool read_dump_part(FILE *file, int64_t size, Band_Part *part, std::string *problem) {
    const char *name = part->name.c_str();
    unsigned char header[DUMP_HEADER_SIZE];
    if (size < DUMP_HEADER_SIZE ||
        std::fread(header, 1, DUMP_HEADER_SIZE, file) != DUMP_HEADER_SIZE) {
        *problem = text("%s is too short for a dump file", name);
        return false;
    }
    part->format = Band_Format::DUMP;
    part->width = word_at(header);
    part->height = word_at(header + 2);
    if (part->width == 0 || part->height == 0) {
        // Two zero bytes may also start a Targa file of another kind.
        if (part->width == 0)
            *problem = text("%s is not an uncompressed 24-bit Targa file as this program writes "
                            "them, and as a dump file it would be a picture of 0 x %d pixels",
                            name, part->height);
        else
            *problem = text("%s is a picture of %d x %d pixels", name, part->width, part->height);
        return false;
    }
    // Each line of a dump carries its own number in front of its pixels, so at a width of 100 a
    // line takes 302 bytes.
    int64_t line_size = Band_Line_Size(*part);
    int64_t data = size - DUMP_HEADER_SIZE;
    if (data % line_size != 0) {
        *problem = text("%s ends inside a line, or is not a picture file", name);
        return false;
    }
    int64_t lines = data / line_size;
    // More lines than the picture has cannot all be different lines of it.
    if (lines > part->height) {
        *problem = text("%s holds %lld lines, more than the %d of its picture", name,
                        static_cast<long long>(lines), part->height);
        return false;
    }
    // The height comes from a 16-bit word and bounds the lines, so the vector sized next holds at
    // most 65535 numbers, however large the file is.
    part->line_count = static_cast<int>(lines);
    part->line_numbers.resize(static_cast<size_t>(lines));
    for (int64_t i = 0; i < lines; i++) {
        unsigned char number[2];
        if (fseeko(file, static_cast<off_t>(DUMP_HEADER_SIZE + i * line_size), SEEK_SET) != 0 ||
            std::fread(number, 1, 2, file) != 2) {
            *problem = text("cannot read %s", name);
            return false;
        }
        // The lines may come in any order. A number that occurs twice is not noticed here but in
        // Plan_Join, which finds its place already taken.
        int y = word_at(number);
        if (y >= part->height) {
            *problem = text("%s holds a line numbered %d, beyond the %d lines of its picture",
                            name, y, part->height);
            return false;
        }
        part->line_numbers[static_cast<size_t>(i)] = static_cast<uint16_t>(y);
    }
    return true;
}

bool read_png_part(FILE *file, Band_Part *part, std::string *problem) {
    PNG_Picture picture;
    std::string reason;
    if (!Read_PNG_Picture(file, false, &picture, &reason)) {
        *problem = part->name + " " + reason;
        return false;
    }
    part->format = Band_Format::PNG;
    part->width = picture.width;
    part->height = picture.height;
    // The height is that of the whole picture, while rows counts the lines this band holds,
    // starting at first_line.
    part->first_line = picture.first_line;
    part->line_count = picture.rows;
    return true;
}

// The source of the line being copied: one part file open at a time, so
// that a join of very many parts needs no more than one descriptor.
class Part_Reader {
public:
    Part_Reader(const std::vector<Band_Part> &parts, std::string *problem)
        : parts_(parts), problem_(problem) {}
    // The body runs before the members are destroyed, so the PNG reader is closed while the file
    // it was opened on is still there.
    ~Part_Reader() { Close_PNG_Reader(png_); }
    // A copy would hold the same png_ pointer, and both destructors would close it.
    Part_Reader(const Part_Reader &) = delete;
    Part_Reader &operator=(const Part_Reader &) = delete;

    // Reads line index of part into line (raw: of one channel file).
    bool read(int part, int channel, int index, unsigned char *line, int64_t line_size) {
        // The part is an index into the vector given to the constructor, as stored in
        // Join_Plan::Source. A failure leaves its message in the caller's string and returns
        // false.
        const Band_Part &p = parts_[static_cast<size_t>(part)];
        if (p.format == Band_Format::PNG) return read_png(part, index, line, line_size);
        std::string path = p.format == Band_Format::RAW ? p.name + RAW_EXTENSIONS[channel] : p.name;
        // The open file is kept while successive calls ask for the same part and channel. Any
        // change of either replaces it, which closes the old file, so parts whose lines alternate
        // are reopened at each switch.
        if (!file_ || part != part_ || channel != channel_) {
            int64_t size;
            file_ = open_part_file(path, &size, problem_);
            if (!file_) return false;
            part_ = part;
            channel_ = channel;
            // No offset equals -1, so the first read of a newly opened file always seeks.
            at_ = -1;
        }
        int64_t header = p.format == Band_Format::TARGA ? TARGA_HEADER_SIZE
                         : p.format == Band_Format::DUMP ? DUMP_HEADER_SIZE
                                                         : 0;
        // The line size is 64 bits wide, so the product is too, and large files do not overflow an
        // int.
        int64_t offset = header + index * line_size;
        // Lines that follow one another in the file need no seek, which leaves the stream's buffer
        // in use.
        if (offset != at_ && fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
            *problem_ = text("cannot read %s", path.c_str());
            return false;
        }
        // The size was checked when the part was first read, so a short count now means that the
        // file has changed or cannot be read.
        if (std::fread(line, 1, static_cast<size_t>(line_size), file_.get()) !=
            static_cast<size_t>(line_size)) {
            *problem_ = text("%s was cut short while it was being joined", path.c_str());
            return false;
        }
        at_ = offset + line_size;
        return true;
    }

private:
    // A PNG part is read row after row, as the join asks for them.
    bool read_png(int part, int index, unsigned char *line, int64_t line_size) {
        const Band_Part &p = parts_[static_cast<size_t>(part)];
        // Rows can only be taken forwards. A row already passed, the last one delivered included,
        // makes the reader start again from the top of the file. The channel -1 marks an open PNG
        // part, as channels in read count from 0.
        if (part != part_ || channel_ != -1 || index < png_next_) {
            close_png();
            int64_t size;
            file_ = open_part_file(p.name, &size, problem_);
            if (!file_) return false;
            PNG_Picture picture;
            std::string reason;
            png_ = Open_PNG_Reader(file_.get(), &picture, &reason);
            // The plan and the line buffer rest on the sizes found by Read_Band_Part. They are
            // compared again, because the file may have been replaced since it was planned.
            if (png_ == nullptr || picture.width != p.width || picture.rows != p.line_count ||
                picture.first_line != p.first_line || picture.height != p.height) {
                *problem_ = text("%s changed while it was being joined", p.name.c_str());
                close_png();
                return false;
            }
            part_ = part;
            channel_ = -1;
            png_next_ = 0;
        }
        if (line_size != 3 * static_cast<int64_t>(p.width)) return false;
        // Rows before the wanted one are decoded into the same buffer and overwritten. With
        // png_next_ at 3 and index 5, rows 3, 4 and 5 are read, row 5 stays in line and png_next_
        // ends at 6.
        for (; png_next_ <= index; png_next_++)
            if (!Read_PNG_Row(png_, line)) {
                *problem_ = text("%s is a broken PNG file", p.name.c_str());
                close_png();
                return false;
            }
        return true;
    }

    void close_png() {
        // The order matters: the PNG reader works on file_, so it goes first. Setting part_ to -1
        // makes the next call open a part afresh, even the same one.
        Close_PNG_Reader(png_);
        png_ = nullptr;
        file_.reset();
        part_ = -1;
    }

    // Held by reference, so the vector must outlive the reader and must not be changed while it is
    // in use.
    const std::vector<Band_Part> &parts_;
    std::string *problem_;
    PNG_Reader *png_ = nullptr;
    int png_next_ = 0;
    File file_;
    int part_ = -1, channel_ = -1;
    // The offset just past the last line read, or -1 when a seek is needed.
    int64_t at_ = -1;
};

// The reverse of word_at: 320 is stored as 0x40 0x01. Only the low 16 bits are kept, which is
// enough for sizes that came from a dump header.
void put_word(unsigned char *bytes, int value) {
    bytes[0] = static_cast<unsigned char>(value & 0xFF);
    bytes[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

}  // namespace

const char *Band_Format_Name(Band_Format format) {
    switch (format) {
    case Band_Format::TARGA: return "Targa";
    case Band_Format::DUMP: return "dump";
    case Band_Format::PNG: return "PNG";
    default: return "raw";
    }
}

// The bytes one line takes in a file of the part. For raw parts that is a line of a single channel
// file. A width of 320 gives 960 for Targa and PNG, 962 for a dump with its line number, and 320
// for raw. The width is widened first, so the multiplication is done in 64 bits.
int64_t Band_Line_Size(const Band_Part &part) {
    int64_t width = part.width;
    switch (part.format) {
    case Band_Format::TARGA:
    case Band_Format::PNG: return 3 * width;
    case Band_Format::DUMP: return 2 + 3 * width;
    default: return width;
    }
}

bool Read_Band_Part(const std::string &name, Band_Part *part, std::string *problem) {
    *part = Band_Part{};
    // The name is set before the format is known, because the readers for each format take it from
    // the part for their messages. When false is returned the part may be half filled and must not
    // be used.
    part->name = name;
    int64_t size = 0;
    File file = open_part_file(name, &size, problem, part);
    if (!file) return false;
    unsigned char start[2];
    if (size < 2 || std::fread(start, 1, 2, file.get()) != 2) {
        *problem = text("%s is too short for a picture file", name.c_str());
        return false;
    }
    unsigned char third = 0;
    // The third byte may be missing. A file of two bytes still goes on to the dump reader, which
    // refuses it for its size.
    bool has_third = std::fread(&third, 1, 1, file.get()) == 1;
    // Each format's reader expects to begin at the header. Rewinding also clears the end-of-file
    // mark that a failed read of the third byte leaves.
    std::rewind(file.get());
    if (start[0] == 0x89 && start[1] == 'P') return read_png_part(file.get(), part, problem);
    // A Targa file of this program starts with two zero bytes (no
    // identification, no colour map) and a 2 (true colour); a dump file with
    // its width, which is never 0 in a picture.
    if (start[0] == 0 && start[1] == 0 && has_third && third == 2)
        return read_targa_part(file.get(), size, part, problem);
    // Whatever is neither PNG nor Targa by its first bytes is tried as a dump, so the checks in
    // read_dump_part are the last to decide whether this is a picture at all.
    return read_dump_part(file.get(), size, part, problem);
}

bool Read_Raw_Band_Part(const std::string &base, int width, int height, Band_Part *part,
                        std::string *problem) {
    *part = Band_Part{};
    part->name = base;
    part->format = Band_Format::RAW;
    // Raw files have no header, so the sizes must come from the caller. The width is used as a
    // divisor below and must not be 0.
    part->width = width;
    part->height = height;
    int64_t sizes[3];
    for (int i = 0; i < 3; i++) {
        std::string path = base + RAW_EXTENSIONS[i];
        // The File returned is a temporary and closes at once; only the size and the identity of
        // each channel file are kept. Part_Reader opens the files again when their lines are
        // copied.
        if (!open_part_file(path, &sizes[i], problem, part)) return false;
        if (sizes[i] % width != 0) {
            *problem = text("%s ends inside a line of %d pixels", path.c_str(), width);
            return false;
        }
    }
    if (sizes[1] != sizes[0] || sizes[2] != sizes[0]) {
        *problem = text("the files %s.r8, .g8 and .b8 hold different numbers of lines",
                        base.c_str());
        return false;
    }
    // Equal sizes make the first file speak for all three: 64000 bytes at a width of 320 are 200
    // lines. The first line stays unset here, as Plan_Join works it out from the order of the
    // parts.
    int64_t lines = sizes[0] / width;
    if (lines > height) {
        *problem = text("%s.r8 holds %lld lines, more than the %d of the picture", base.c_str(),
                        static_cast<long long>(lines), height);
        return false;
    }
    part->line_count = static_cast<int>(lines);
    return true;
}

// Works in stages: the parts must agree in format and size, no file may be given twice, and then
// each line of the picture is assigned the part and row it comes from. Success means that every
// line has exactly one source. The parts are not const, because raw ones get their first line
// here.
bool Plan_Join(std::vector<Band_Part> &parts, Join_Plan *plan, std::string *problem) {
    if (parts.empty()) {
        *problem = "no parts to join";
        return false;
    }
    const Band_Part &first = parts[0];
    for (const Band_Part &part : parts) {
        if (part.format != first.format) {
            *problem = text("%s is a %s file, %s a %s file", first.name.c_str(),
                            Band_Format_Name(first.format), part.name.c_str(),
                            Band_Format_Name(part.format));
            return false;
        }
        if (part.width != first.width) {
            *problem = text("%s is %d pixels wide, %s %d", first.name.c_str(), first.width,
                            part.name.c_str(), part.width);
            return false;
        }
        if (part.height != first.height) {
            *problem = text("%s is a band of a picture of %d lines, %s of %d", first.name.c_str(),
                            first.height, part.name.c_str(), part.height);
            return false;
        }
    }
    // Each part is compared with those before it, by device and inode, so a second name or a hard
    // link does not hide a repeat. Without this, a repeated part would be reported as overlapping
    // bands, which says less about the mistake.
    for (size_t p = 0; p < parts.size(); p++)
        for (size_t q = 0; q < p; q++)
            for (const Band_Part::File_Id &id : parts[p].files)
                if (std::find(parts[q].files.begin(), parts[q].files.end(), id) !=
                    parts[q].files.end()) {
                    *problem = text("%s and %s are the same file: a part is given twice",
                                    parts[q].name.c_str(), parts[p].name.c_str());
                    return false;
                }
    plan->format = first.format;
    plan->width = first.width;
    plan->height = first.height;
    const int height = first.height;
    // A part of -1 marks a line that has no source yet. Both the overlap test in place and the
    // search for gaps at the end depend on it.
    plan->lines.assign(static_cast<size_t>(height), Join_Plan::Source{-1, -1});

    // Raw parts hold no line numbers: they follow one another as given.
    if (first.format == Band_Format::RAW) {
        // 64 bits, because the sum over many parts may pass the range of an int before it is
        // compared with the height.
        int64_t next = 0;
        for (Band_Part &part : parts) {
            // The start is held at the height so that the cast fits. With a height of 200 and
            // parts of 120 and 90 lines, the starts are 0 and 120, and the sum of 210 is then
            // refused as an overlap.
            part.first_line = static_cast<int>(next < height ? next : height);
            next += part.line_count;
        }
        if (next != height) {
            *problem = text("the parts hold %lld lines, the picture %d: %s",
                            static_cast<long long>(next), height,
                            next < height ? "a band is missing" : "the bands overlap");
            return false;
        }
    }

    // Claims line y of the picture for row index of a part. The first claim stands; a second one
    // is an error, worded by whether it comes from the same part, as repeated numbers in a dump
    // can cause, or from another.
    auto place = [&](int y, int part, int index) {
        if (y < 0 || y >= height) {
            *problem = text("%s holds line %d, outside the %d lines of the picture",
                            parts[static_cast<size_t>(part)].name.c_str(), y, height);
            return false;
        }
        Join_Plan::Source &line = plan->lines[static_cast<size_t>(y)];
        if (line.part >= 0) {
            const std::string &other = parts[static_cast<size_t>(line.part)].name;
            const std::string &name = parts[static_cast<size_t>(part)].name;
            if (line.part == part)
                *problem = text("line %d is in %s twice", y, name.c_str());
            else
                *problem = text("line %d is in both %s and %s: the bands overlap", y,
                                other.c_str(), name.c_str());
            return false;
        }
        line = Join_Plan::Source{part, index};
        return true;
    };
    for (size_t p = 0; p < parts.size(); p++) {
        const Band_Part &part = parts[p];
        for (int i = 0; i < part.line_count; i++) {
            // A dump names the place of each row itself, while the rows of the other formats run
            // on from first_line.
            int y = part.format == Band_Format::DUMP ? part.line_numbers[static_cast<size_t>(i)]
                                                     : part.first_line + i;
            if (!place(y, static_cast<int>(p), i)) return false;
        }
    }
    for (int y = 0; y < height; y++) {
        if (plan->lines[static_cast<size_t>(y)].part >= 0) continue;
        int end = y;
        while (end + 1 < height && plan->lines[static_cast<size_t>(end + 1)].part < 0) end++;
        if (end == y)
            *problem = text("line %d of the picture is in none of the parts", y);
        else
            *problem = text("lines %d to %d of the picture are in none of the parts", y, end);
        return false;
    }
    return true;
}

namespace {

// Where a file of the joined picture goes.
struct Join_Target {
    std::string name;  // as given
    std::string path;  // the file it names, past any symbolic links
    bool through;      // not a regular file: written through, not replaced
};

// Follows the symbolic links of name to the file they name (which may not
// be there yet): the link stays, and the file it names gets the picture.
bool follow_links(const std::string &name, std::string *path, std::string *problem) {
    *path = name;
    // Each round takes one step along the chain, ending at a path that is not a link or does not
    // exist yet. A missing file is a success, since the join can create it.
    for (int links = 0;; links++) {
        struct stat st;
        if (lstat(path->c_str(), &st) != 0) {
            if (errno == ENOENT) return true;
            *problem = text("cannot write %s: %s", name.c_str(), std::strerror(errno));
            return false;
        }
        if (!S_ISLNK(st.st_mode)) return true;
        // Links that lead back to one another would never end, so after 40 of them the chain is
        // given up with the system's own error for this case.
        if (links == 40) {
            *problem = text("cannot write %s: %s", name.c_str(), std::strerror(ELOOP));
            return false;
        }
        char buffer[4096];
        ssize_t n = readlink(path->c_str(), buffer, sizeof buffer - 1);
        if (n < 0) {
            *problem = text("cannot write %s: %s", name.c_str(), std::strerror(errno));
            return false;
        }
        // readlink writes no null at the end, so the string is built from the count it returned.
        std::string link(buffer, static_cast<size_t>(n));
        std::string::size_type slash = path->rfind('/');
        // A relative link counts from the directory of the link, not from the current one:
        // out/a.tga pointing to b.tga leads to out/b.tga. When the path has no slash the two
        // directories are the same and the link is used as it is.
        if (link[0] != '/' && slash != std::string::npos) link = path->substr(0, slash + 1) + link;
        *path = link;
    }
}

// Checks a file of the output before anything is written: not a directory,
// not one of the parts, and one that a render could write.
bool check_target(const std::string &name, const std::vector<Band_Part> &parts,
                  Join_Target *target, std::string *problem) {
    target->name = name;
    target->through = false;
    if (!name.empty() && name.back() == '/') {
        *problem = text("%s ends in /: give the name of the picture file", name.c_str());
        return false;
    }
    if (!follow_links(name, &target->path, problem)) return false;
    struct stat st;
    if (stat(target->path.c_str(), &st) != 0) return true;  // made new
    if (S_ISDIR(st.st_mode)) {
        *problem = text("%s is a directory: give the name of the picture file", name.c_str());
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        target->through = true;  // a pipe, a device: its node stays
        return true;
    }
    // Compared by identity, so a part is recognised under another name too. Otherwise the finished
    // picture would take the place of one of its own sources.
    const Band_Part::File_Id id{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    for (const Band_Part &part : parts)
        if (std::find(part.files.begin(), part.files.end(), id) != part.files.end()) {
            *problem = text("the output %s is the part %s: choose another output file",
                            name.c_str(), part.name.c_str());
            return false;
        }
    if (!Check_Output_Writable(target->path.c_str())) {
        Output_Open_Failure failure = Last_Output_Open_Failure();
        *problem = text("cannot write %s: %s", name.c_str(), std::strerror(failure.error));
        return false;
    }
    return true;
}

// Carries what joined_row needs through the single context pointer of Write_PNG_Picture. It only
// points to objects of Write_Joined_Picture, which live until that call returns.
struct Joined_Rows {
    const std::vector<Band_Part> *parts;
    const Join_Plan *plan;
    Part_Reader *reader;
    int64_t line_size;
};

bool joined_row(void *context, int y, unsigned char *rgb) {
    Joined_Rows *rows = static_cast<Joined_Rows *>(context);
    const Join_Plan::Source &source = rows->plan->lines[static_cast<size_t>(y)];
    // The channel is 0, as a PNG part keeps its colours in one file. When this fails, the reader
    // has its message in the string that Write_Joined_Picture gave it.
    return rows->reader->read(source.part, 0, source.index, rgb, rows->line_size);
}

}  // namespace

bool Write_Joined_Picture(const std::vector<Band_Part> &parts, const Join_Plan &plan,
                          const std::string &output, std::string *problem) {
    // The plan must come from a successful Plan_Join over these same parts in the same order,
    // since its sources are indexes into the vector. This test catches only a plan that was not
    // filled in.
    if (parts.empty() || plan.lines.size() != static_cast<size_t>(plan.height)) {
        *problem = "no plan of the joined picture";
        return false;
    }
    const int channels = plan.format == Band_Format::RAW ? 3 : 1;
    Join_Target targets[3];
    // Every target is checked before the first is opened, so a bad name for the last raw channel
    // is found while no output has been touched.
    for (int channel = 0; channel < channels; channel++) {
        std::string name =
            plan.format == Band_Format::RAW ? output + RAW_EXTENSIONS[channel] : output;
        if (!check_target(name, parts, &targets[channel], problem)) return false;
    }

    Temporary_Files temporaries;
    // One reader serves all channels and reports into the same problem string as this function.
    Part_Reader reader(parts, problem);
    const int64_t line_size = Band_Line_Size(parts[0]);
    std::vector<unsigned char> line(static_cast<size_t>(line_size));
    std::vector<FILE *> through;

    bool ok = true;
    for (int channel = 0; ok && channel < channels; channel++) {
        const Join_Target &target = targets[channel];
        FILE *out;
        if (target.through) {
            char *buffer;
            out = Open_Output_Stream(target.path.c_str(), "wb", 0, &buffer);
            if (out == nullptr) {
                *problem = text("cannot write %s: %s", target.name.c_str(),
                                std::strerror(Last_Output_Open_Failure().error));
                ok = false;
                break;
            }
            // Streams written through are flushed and closed at the end of this function; those
            // from temporaries are left to commit.
            through.push_back(out);
        } else {
            out = temporaries.create(target.path, problem);
            if (out == nullptr) {
                ok = false;
                break;
            }
        }

        if (plan.format == Band_Format::PNG) {
            Joined_Rows rows{&parts, &plan, &reader, line_size};
            // Emptied so that the string tells the two failures apart afterwards: if it has text,
            // reading a part failed and the reader said why; if it is still empty, the writing
            // failed.
            problem->clear();
            if (!Write_PNG_Picture(out, plan.width, plan.height, 0, plan.height, joined_row,
                                   &rows)) {
                if (problem->empty())
                    *problem = text("cannot write %s: %s", target.name.c_str(),
                                    std::strerror(errno != 0 ? errno : EIO));
                ok = false;
            }
            // Write_PNG_Picture has asked for every row through joined_row, so the header and line
            // loop below are for the other formats.
            continue;
        }
        // The header of one whole render: from line 0, the whole height.
        if (plan.format == Band_Format::TARGA) {
            unsigned char header[TARGA_HEADER_SIZE];
            Make_Targa_Header(header, 0, plan.width, plan.height);
            std::fwrite(header, 1, TARGA_HEADER_SIZE, out);
        } else if (plan.format == Band_Format::DUMP) {
            unsigned char header[DUMP_HEADER_SIZE];
            put_word(header, plan.width);
            put_word(header + 2, plan.height);
            std::fwrite(header, 1, DUMP_HEADER_SIZE, out);
        }
        for (int y = 0; ok && y < plan.height; y++) {
            // The plan knows lines, not channels: the same source is used for all three raw files,
            // and only the extension differs.
            const Join_Plan::Source &source = plan.lines[static_cast<size_t>(y)];
            // A dump line brings its own number along, and it is copied with the pixels. It must
            // still be y, or the file has changed since its numbers were read for the plan.
            if (!reader.read(source.part, channel, source.index, line.data(), line_size)) {
                ok = false;
            } else if (plan.format == Band_Format::DUMP && word_at(line.data()) != y) {
                *problem = text("%s changed while it was being joined",
                                parts[static_cast<size_t>(source.part)].name.c_str());
                ok = false;
            } else if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) {
                *problem = text("cannot write %s: %s", target.name.c_str(), std::strerror(errno));
                ok = false;
            }
        }
    }
    // Runs after a failure as well, so that the streams do not stay open, but an earlier message
    // is kept.
    for (size_t i = 0; i < through.size(); i++) {
        // ferror also brings up earlier failed writes, such as that of a header, whose result is
        // not looked at where it is written.
        bool closed = std::fflush(through[i]) == 0 && !std::ferror(through[i]);
        int error = errno;
        closed = std::fclose(through[i]) == 0 && closed;
        if (ok && !closed) {
            *problem = text("cannot write %s: %s", output.c_str(), std::strerror(error));
            ok = false;
        }
    }
    // The && keeps a failed join from reaching commit, and commit comes after the streams written
    // through have closed without error.
    return ok && temporaries.commit(problem);
}
