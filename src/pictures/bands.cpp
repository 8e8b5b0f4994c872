// Joining band files. Every part is outside input: its size, header and
// line numbers are checked before anything is written, and read again as
// they are copied, so that a part that changes meanwhile is caught too.
#include "pictures/bands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "pictures/targa.h"

namespace {

// Two words, width then height, low byte first. Each line after it is its own two-byte number
// followed by three bytes per pixel.
constexpr int DUMP_HEADER_SIZE = 4;
// Indexed by channel number; reading and writing share this order, so a channel's data goes back
// to the same extension.
const char *const RAW_EXTENSIONS[3] = {".r8", ".g8", ".b8"};

struct File_Closer {
    void operator()(FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, File_Closer>;

// Declared apart from its definition because GCC does not accept the attribute on a definition in
// this place; with it the compiler checks the arguments against the format. A message longer than
// 1023 characters is cut.
std::string text(const char *format, ...) __attribute__((format(printf, 1, 2)));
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
File open_part_file(const std::string &name, int64_t *size, std::string *problem) {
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
    // Not waiting was wanted for the open alone; the reads that follow use an ordinary blocking
    // descriptor.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    File file(fdopen(fd, "rb"));
    // Until fdopen succeeds nothing owns fd, so it is closed by hand here; afterwards closing the
    // stream closes it too.
    if (!file) {
        close(fd);
        *problem = text("cannot open %s: %s", name.c_str(), std::strerror(errno));
        return nullptr;
    }
    *size = static_cast<int64_t>(st.st_size);
    return file;
}

// Low byte first: the bytes 0x80, 0x02 give 128 + 2 * 256 = 640. The result lies between 0 and
// 65535 and is never negative.
int word_at(const unsigned char *bytes) { return bytes[0] | (bytes[1] << 8); }

bool read_targa_part(FILE *file, int64_t size, Band_Part *part, std::string *problem) {
    const char *name = part->name.c_str();
    unsigned char header[TARGA_HEADER_SIZE];
    if (size < TARGA_HEADER_SIZE ||
        std::fread(header, 1, TARGA_HEADER_SIZE, file) != TARGA_HEADER_SIZE) {
        *problem = text("%s is too short for a Targa file", name);
        return false;
    }
    // Takes the three fields that may vary, builds the header this program would write for them
    // and compares all the bytes. Any other image type, depth or flag therefore shows up as a
    // difference, without a test for each field.
    int y_origin = word_at(header + 10);
    int width = word_at(header + 12);
    int height = word_at(header + 14);
    unsigned char ours[TARGA_HEADER_SIZE];
    Make_Targa_Header(ours, y_origin, width, height);
    if (std::memcmp(header, ours, TARGA_HEADER_SIZE) != 0) {
        *problem = text("%s is not an uncompressed 24-bit Targa file as this program writes them",
                        name);
        return false;
    }
    // Must come before the division below: a width of 0 would make the line size 0.
    if (width == 0 || height == 0) {
        *problem = text("%s is a picture of %d x %d pixels", name, width, height);
        return false;
    }
    part->format = Band_Format::TARGA;
    part->width = width;
    part->height = height;
    // Band_Line_Size looks at format and width, so both are set first.
    int64_t line_size = Band_Line_Size(*part);
    int64_t data = size - TARGA_HEADER_SIZE;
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

// Dump lines carry their own numbers and may stand in any order, so this collects the number of
// each line for Plan_Join instead of setting first_line. Pixels are skipped here; they are read
// when the picture is written.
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
        *problem = text("%s is a picture of %d x %d pixels", name, part->width, part->height);
        return false;
    }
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
    part->line_count = static_cast<int>(lines);
    // The test above keeps this at no more than height entries, so at most 65535, however large
    // the file is.
    part->line_numbers.resize(static_cast<size_t>(lines));
    for (int64_t i = 0; i < lines; i++) {
        unsigned char number[2];
        // At a width of 100 a line takes 302 bytes, so the number of the third line (i = 2) is at
        // 4 + 2 * 302 = 608.
        if (fseeko(file, static_cast<off_t>(DUMP_HEADER_SIZE + i * line_size), SEEK_SET) != 0 ||
            std::fread(number, 1, 2, file) != 2) {
            *problem = text("cannot read %s", name);
            return false;
        }
        int y = word_at(number);
        // Only the range is checked here; a number that occurs twice is found by Plan_Join, within
        // a part as well as between parts.
        if (y >= part->height) {
            *problem = text("%s holds a line numbered %d, beyond the %d lines of its picture",
                            name, y, part->height);
            return false;
        }
        part->line_numbers[static_cast<size_t>(i)] = static_cast<uint16_t>(y);
    }
    return true;
}

// The source of the line being copied: one part file open at a time, so
// that a join of very many parts needs no more than one descriptor.
class Part_Reader {
public:
    // Keeps a reference to parts and the problem pointer, so both must outlive the reader.
    Part_Reader(const std::vector<Band_Part> &parts, std::string *problem)
        : parts_(parts), problem_(problem) {}

    // Reads line index of part into line (raw: of one channel file).
    bool read(int part, int channel, int index, unsigned char *line, int64_t line_size) {
        const Band_Part &p = parts_[static_cast<size_t>(part)];
        std::string path = p.format == Band_Format::RAW ? p.name + RAW_EXTENSIONS[channel] : p.name;
        // The open file is known by part and channel together, as a raw part has a separate file
        // for each channel. Assigning file_ closes the one before.
        if (!file_ || part != part_ || channel != channel_) {
            int64_t size;
            file_ = open_part_file(path, &size, problem_);
            if (!file_) return false;
            part_ = part;
            channel_ = channel;
            // No real offset is -1, so the first read after an open always seeks past the header.
            at_ = -1;
        }
        int64_t header = p.format == Band_Format::TARGA ? TARGA_HEADER_SIZE
                         : p.format == Band_Format::DUMP ? DUMP_HEADER_SIZE
                                                         : 0;
        // line_size is 64 bits wide, which makes the product so too; an int product could overflow
        // in a large file.
        int64_t offset = header + index * line_size;
        // Lines that follow one another in the file are read on without a seek, which could throw
        // away what the stream has buffered.
        if (offset != at_ && fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
            *problem_ = text("cannot read %s", path.c_str());
            return false;
        }
        // The sizes were checked when the parts were read, so a short count here means that the
        // file has shrunk since or cannot be read.
        if (std::fread(line, 1, static_cast<size_t>(line_size), file_.get()) !=
            static_cast<size_t>(line_size)) {
            *problem_ = text("%s was cut short while it was being joined", path.c_str());
            return false;
        }
        at_ = offset + line_size;
        return true;
    }

private:
    const std::vector<Band_Part> &parts_;
    std::string *problem_;
    File file_;
    int part_ = -1, channel_ = -1;
    // The offset just past the last line read, or -1 when the position is not known.
    int64_t at_ = -1;
};

// ---------------------------------------------------------------- temporary files

// The temporary files being written, removed when a signal ends the join.
constexpr int MAX_TEMPORARIES = 3;
// Fixed arrays rather than strings, because the signal handler reads them and must not depend on
// the heap. Three are enough for the three channel files of a raw picture.
char Temporary_Paths[MAX_TEMPORARIES][4096];
// Raised only after a path is complete, so the handler can use every entry below it.
volatile sig_atomic_t Temporary_Count = 0;

// Restores the default action and raises the signal again, so that the process still ends by that
// signal and its parent can see it. unlink, signal and raise may be called from a handler.
extern "C" void remove_temporaries(int signal_number) {
    for (int i = 0; i < Temporary_Count; i++) unlink(Temporary_Paths[i]);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Owns the output files from create to commit. If commit is not reached, the destructor removes
// them and the targets keep their old contents. The paths and their count are global, so only one
// object may exist at a time.
class Temporaries {
public:
    Temporaries() {
        // A signal that is ignored (nohup) stays ignored.
        for (int s : SIGNALS) {
            previous_[index(s)] = std::signal(s, remove_temporaries);
            if (previous_[index(s)] == SIG_IGN) std::signal(s, SIG_IGN);
        }
    }
    // After a successful commit the streams are null and the count is 0, so only the handlers are
    // left to restore. They are restored last, so that a signal during the cleanup still removes
    // the files.
    ~Temporaries() {
        for (auto &file : files_)
            if (file.stream != nullptr) std::fclose(file.stream);
        for (int i = 0; i < Temporary_Count; i++) unlink(Temporary_Paths[i]);
        Temporary_Count = 0;
        for (int s : SIGNALS) std::signal(s, previous_[index(s)]);
    }

    // A new file beside target, with the permissions a created file gets.
    FILE *create(const std::string &target, std::string *problem) {
        // The target out/pic.tga gives out/.pic.tga.join-XXXXXX, and plain pic.tga gives
        // ./.pic.tga.join-XXXXXX. The file must be in the directory of its target because rename
        // does not work across file systems.
        std::string::size_type slash = target.rfind('/');
        std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
        std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        if (slash == std::string::npos) dir += "/";
        std::string pattern = dir + "." + base + ".join-XXXXXX";
        if (pattern.size() >= sizeof Temporary_Paths[0] || Temporary_Count >= MAX_TEMPORARIES) {
            *problem = text("the name %s is too long", target.c_str());
            return nullptr;
        }
        char *path = Temporary_Paths[Temporary_Count];
        // mkstemp replaces the X's in place, so the global array ends up with the real name, which
        // the handler needs.
        std::memcpy(path, pattern.c_str(), pattern.size() + 1);
        // Blocked while the name is made and counted, so that a signal
        // never leaves a file that is not yet known here.
        sigset_t all, old;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &old);
        int fd = mkstemp(path);
        if (fd >= 0) Temporary_Count = Temporary_Count + 1;
        sigprocmask(SIG_SETMASK, &old, nullptr);
        if (fd < 0) {
            *problem = text("cannot create a file beside %s: %s", target.c_str(),
                            std::strerror(errno));
            return nullptr;
        }
        // The mask can be read only by setting it, so it is set to 0 and put back at once. mkstemp
        // creates files for their owner alone; with a mask of 022 this widens them to 0644.
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        FILE *stream = fdopen(fd, "wb");
        if (stream == nullptr) {
            // Only the descriptor is closed here: the file is already counted, so the destructor
            // removes it.
            close(fd);
            *problem = text("cannot write %s: %s", path, std::strerror(errno));
            return nullptr;
        }
        // The stream now belongs to this object; the caller writes to it but must not close it.
        files_.push_back({stream, path, target});
        return stream;
    }

    // Puts every file on the disk, then gives each its name.
    bool commit(std::string *problem) {
        // Every file is flushed, synced and closed before the first rename, so a full disk is
        // noticed while all the targets are still untouched.
        for (auto &file : files_) {
            // ferror also reports earlier failed writes, such as those of the headers, whose
            // results are not looked at where they are made.
            bool ok = std::fflush(file.stream) == 0 && !std::ferror(file.stream) &&
                      fsync(fileno(file.stream)) == 0;
            // Saved before fclose can overwrite it.
            int error = errno;
            // fclose stands first so that it runs even when ok is already false; its own failure
            // counts too, and the null below keeps the destructor from closing the stream again.
            ok = std::fclose(file.stream) == 0 && ok;
            file.stream = nullptr;
            if (!ok) {
                *problem = text("cannot write %s: %s", file.target.c_str(),
                                std::strerror(error != 0 ? error : errno));
                return false;
            }
        }
        for (auto &file : files_) {
            // rename replaces an existing target in one step, so a reader opens either the old
            // picture or the new one. If a signal comes between renames, the handler's unlink
            // simply fails for the names already moved.
            if (std::rename(file.path.c_str(), file.target.c_str()) != 0) {
                *problem = text("cannot write %s: %s", file.target.c_str(), std::strerror(errno));
                return false;
            }
            file.path.clear();
        }
        // From here on neither the handler nor the destructor has a file to remove.
        Temporary_Count = 0;
        return true;
    }

private:
    static constexpr int SIGNALS[3] = {SIGINT, SIGTERM, SIGHUP};
    // Gives the place in previous_ of a signal's earlier handler; a change to SIGNALS needs a
    // matching change here and in the size of previous_.
    static int index(int s) { return s == SIGINT ? 0 : s == SIGTERM ? 1 : 2; }
    struct Entry {
        FILE *stream;
        std::string path, target;
    };
    std::vector<Entry> files_;
    void (*previous_[3])(int);
};

// The inverse of word_at: 640 is stored as 0x80, 0x02. Bits above the sixteenth are dropped.
void put_word(unsigned char *bytes, int value) {
    bytes[0] = static_cast<unsigned char>(value & 0xFF);
    bytes[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

}  // namespace

const char *Band_Format_Name(Band_Format format) {
    switch (format) {
    case Band_Format::TARGA: return "Targa";
    case Band_Format::DUMP: return "dump";
    default: return "raw";
    }
}

// For a width of 320 this gives 960 bytes in Targa, 962 in a dump with its line number, and 320 in
// raw, where a line is that of one channel file. The 64-bit result keeps the offsets computed from
// it from overflowing.
int64_t Band_Line_Size(const Band_Part &part) {
    int64_t width = part.width;
    switch (part.format) {
    case Band_Format::TARGA: return 3 * width;
    case Band_Format::DUMP: return 2 + 3 * width;
    default: return width;
    }
}

bool Read_Band_Part(const std::string &name, Band_Part *part, std::string *problem) {
    *part = Band_Part{};
    part->name = name;
    int64_t size = 0;
    File file = open_part_file(name, &size, problem);
    if (!file) return false;
    unsigned char start[2];
    if (size < 2 || std::fread(start, 1, 2, file.get()) != 2) {
        *problem = text("%s is too short for a picture file", name.c_str());
        return false;
    }
    // Both readers take the header from its first byte, so the two bytes just looked at are given
    // back.
    std::rewind(file.get());
    // A Targa file of this program starts with two zero bytes (no
    // identification, no colour map); a dump file with its width, never 0.
    if (start[0] == 0 && start[1] == 0) return read_targa_part(file.get(), size, part, problem);
    // A dump 256 pixels wide starts with 0, 1, so the first byte alone would not tell it from a
    // Targa file.
    return read_dump_part(file.get(), size, part, problem);
}

// Raw files have no header, so the caller supplies width and height; width must not be 0, as the
// sizes are divided by it. first_line stays unset until Plan_Join has seen the order of the parts.
bool Read_Raw_Band_Part(const std::string &base, int width, int height, Band_Part *part,
                        std::string *problem) {
    *part = Band_Part{};
    part->name = base;
    part->format = Band_Format::RAW;
    part->width = width;
    part->height = height;
    int64_t sizes[3];
    for (int i = 0; i < 3; i++) {
        std::string path = base + RAW_EXTENSIONS[i];
        // Only the size is wanted: the returned File is a temporary and closes at the end of this
        // condition.
        if (!open_part_file(path, &sizes[i], problem)) return false;
        if (sizes[i] % width != 0) {
            *problem = text("%s ends inside a line of %d pixels", path.c_str(), width);
            return false;
        }
    }
    // All three share one width, so equal sizes mean equal numbers of lines.
    if (sizes[1] != sizes[0] || sizes[2] != sizes[0]) {
        *problem = text("the files %s.r8, .g8 and .b8 hold different numbers of lines",
                        base.c_str());
        return false;
    }
    int64_t lines = sizes[0] / width;
    if (lines > height) {
        *problem = text("%s.r8 holds %lld lines, more than the %d of the picture", base.c_str(),
                        static_cast<long long>(lines), height);
        return false;
    }
    part->line_count = static_cast<int>(lines);
    return true;
}

// Finds for each picture line the part and the position in it that supply it, and succeeds only
// when every line has exactly one source. parts is not const because raw parts get their
// first_line here.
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
    plan->format = first.format;
    plan->width = first.width;
    plan->height = first.height;
    const int height = first.height;
    // A part of -1 marks a line that nothing has claimed yet; both the overlap test and the search
    // for gaps rely on it.
    plan->lines.assign(static_cast<size_t>(height), Join_Plan::Source{-1, -1});

    // Raw parts hold no line numbers: they follow one another as given.
    if (first.format == Band_Format::RAW) {
        int64_t next = 0;
        for (Band_Part &part : parts) {
            // Parts of 100, 120 and 20 lines start at 0, 100 and 220 and fill a height of 240.
            // Capping at height keeps the value in an int when there are too many lines; the total
            // is then refused below.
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

    // Claims picture line y for line index of a part. An earlier claim is never replaced, so the
    // message can name both parts.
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
            // i is the position in the file and y the line of the picture. A dump part numbered 7,
            // 5 sets lines[7] to index 0 and lines[5] to index 1.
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

// The plan must come from a successful Plan_Join over the same parts in the same order, since its
// sources are positions in parts.
bool Write_Joined_Picture(const std::vector<Band_Part> &parts, const Join_Plan &plan,
                          const std::string &output, std::string *problem) {
    if (parts.empty() || plan.lines.size() != static_cast<size_t>(plan.height)) {
        *problem = "no plan of the joined picture";
        return false;
    }
    // Each return before the commit destroys this object and with it the unfinished files.
    Temporaries temporaries;
    Part_Reader reader(parts, problem);
    // One size serves for all the parts, because Plan_Join accepts only parts of equal format and
    // width.
    const int64_t line_size = Band_Line_Size(parts[0]);
    std::vector<unsigned char> line(static_cast<size_t>(line_size));

    // Raw output is written one channel at a time, each from the same plan; the other formats need
    // a single pass.
    const int channels = plan.format == Band_Format::RAW ? 3 : 1;
    for (int channel = 0; channel < channels; channel++) {
        std::string target =
            plan.format == Band_Format::RAW ? output + RAW_EXTENSIONS[channel] : output;
        FILE *out = temporaries.create(target, problem);
        if (out == nullptr) return false;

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
        // Goes in picture order whatever the order of the parts, so the lines of a joined dump
        // come out sorted by number.
        for (int y = 0; y < plan.height; y++) {
            const Join_Plan::Source &source = plan.lines[static_cast<size_t>(y)];
            if (!reader.read(source.part, channel, source.index, line.data(), line_size))
                return false;
            // The first two bytes of a dump line are its number, copied along with the pixels. A
            // number other than y means the part was altered after it was planned.
            if (plan.format == Band_Format::DUMP && word_at(line.data()) != y) {
                *problem = text("%s changed while it was being joined",
                                parts[static_cast<size_t>(source.part)].name.c_str());
                return false;
            }
            // The stream buffers, so a write may fail only when it is flushed; commit checks for
            // that.
            if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) {
                *problem = text("cannot write %s: %s", target.c_str(), std::strerror(errno));
                return false;
            }
        }
    }
    // Up to this call no target has been touched.
    return temporaries.commit(problem);
}
