/*
 * Turns a byte offset in a named file into a printable report. The file is reopened and read from
 * the top to count lines up to the offset, then the one line holding it is loaded and drawn above
 * a marker line. The later steps share byte indexes into that line, so whatever trims its front
 * must move its start offset too. Failures along the way give an empty string.
 */
#include "language/source_excerpt.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "core/locate_file.h"

namespace {

struct File_Closer {
    void operator()(FILE *file) const { std::fclose(file); }
};

// A long line is shown around the place, at most this many bytes.
constexpr long long SHOWN = 120;

// In UTF-8, bytes of the form 10xxxxxx continue a character: of C3 A9 only C3 counts.
bool continuation_byte(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string Source_Excerpt(const char *name, long long start, long long length,
                           const std::string &what) {
    if (name == nullptr || start < 0) return "";
    std::string path = Located_Path(name);
    if (path.empty()) path = name;
    // A pipe or a terminal would be read on, not again.
    struct stat st;
    // An offset equal to the size passes, so an error at the end of the file still gets its line.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || start > st.st_size) return "";
    std::unique_ptr<FILE, File_Closer> file(std::fopen(path.c_str(), "rb"));
    if (!file) return "";

    long long line_number = 1, line_start = 0, at = 0;
    int c;
    // A newline at start itself is not consumed, so that place stays on the line it ends.
    for (; at < start && (c = std::getc(file.get())) != EOF; at++)
        if (c == '\n') {
            line_number++;
            line_start = at + 1;
        }
    if (at < start) return "";
    std::string line;
    // The bytes from the line's start up to the place, then on to its end.
    if (std::fseek(file.get(), line_start, SEEK_SET) != 0) return "";
    while ((c = std::getc(file.get())) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The byte-order mark that the tokenizer skips.
    size_t mark = line_start == 0 && line.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    line.erase(0, mark);
    line_start += static_cast<long long>(mark);
    if (start < line_start) start = line_start;

    size_t place = static_cast<size_t>(start - line_start);
    if (place > line.size()) place = line.size();
    size_t width = length > 0 ? static_cast<size_t>(length) : 1;
    // At the line's end nothing is left to cover, yet width stays 1 for the caret.
    if (width > line.size() - place) width = line.size() > place ? line.size() - place : 1;

    long long column = 1;
    for (size_t i = 0; i < place; i++)
        if (!continuation_byte(static_cast<unsigned char>(line[i]))) column++;

    // A window of a long line, cut where no character is split.
    size_t from = 0, to = line.size();
    if (line.size() > static_cast<size_t>(SHOWN)) {
        // For place 200 in a 300-byte line, the window is bytes 160 to 280.
        from = place > static_cast<size_t>(SHOWN / 3) ? place - static_cast<size_t>(SHOWN / 3) : 0;
        while (from > 0 && continuation_byte(static_cast<unsigned char>(line[from]))) from--;
        to = from + static_cast<size_t>(SHOWN);
        if (to > line.size()) to = line.size();
        while (to < line.size() && continuation_byte(static_cast<unsigned char>(line[to]))) to++;
        if (place + width > to) width = to > place ? to - place : 1;
    }
    std::string shown = from > 0 ? "..." : "";
    std::string under = from > 0 ? "   " : "";
    for (size_t i = from; i < to; i++) {
        unsigned char b = static_cast<unsigned char>(line[i]);
        char out = b == '\t' || b >= 0x20 ? static_cast<char>(b) : ' ';
        if (b == 0x7F) out = ' ';
        shown.push_back(out);
        // Tabs are repeated here so the caret lines up at any tab width.
        if (i < place && !continuation_byte(b)) under.push_back(b == '\t' ? '\t' : ' ');
    }
    if (to < line.size()) shown += "...";
    under.push_back('^');
    // The caret already marks the first character; with place at the line's end this loop reads
    // nothing.
    for (size_t i = place + 1; i < place + width; i++)
        if (!continuation_byte(static_cast<unsigned char>(line[i]))) under.push_back('~');

    char heading[64];
    std::snprintf(heading, sizeof heading, ":%lld:%lld: ", line_number, column);
    return path + std::string(heading) + what + "\n  " + shown + "\n  " + under + "\n";
}
