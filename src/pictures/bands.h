// Band files of one picture (renders of some of its lines with +s and +e)
// joined into the file of the whole picture: Targa and dump bands say
// where they lie; raw bands are given in picture order with the size.
#ifndef TRACE_PICTURES_BANDS_H
#define TRACE_PICTURES_BANDS_H

#include <cstdint>
#include <string>
#include <vector>

enum class Band_Format { TARGA, DUMP, RAW, PNG };

const char *Band_Format_Name(Band_Format format);

// One part as read and checked.
struct Band_Part {
    std::string name;  // as given (raw: the base name)
    Band_Format format = Band_Format::TARGA;
    int width = 0;   // pixels per line
    int height = 0;  // lines of the whole picture
    // Targa and raw: the part's lines are first_line, first_line + 1, ...
    int first_line = 0;
    int line_count = 0;
    // Dump: the number of each line, in file order.
    std::vector<uint16_t> line_numbers;
    // The device and inode of each of its files, so that a file given twice
    // under any name, or given as the output, is known.
    struct File_Id {
        uint64_t device, inode;
        bool operator==(const File_Id &) const = default;
    };
    std::vector<File_Id> files;
};

// Bytes of one line of a part in its file (raw: in each channel file).
int64_t Band_Line_Size(const Band_Part &part);

// Reads a Targa or dump part: its header and, for a dump, its line numbers.
// False, with a sentence in *problem, for anything that is not a whole band
// file of this program's writers.
bool Read_Band_Part(const std::string &name, Band_Part *part, std::string *problem);

// Checks the three channel files of a raw part (base + ".r8", ".g8",
// ".b8"): the same whole number of lines of width bytes in each.
// first_line is left 0; Plan_Join places raw parts one after another.
bool Read_Raw_Band_Part(const std::string &base, int width, int height, Band_Part *part,
                        std::string *problem);

// Where each line of the joined picture comes from.
struct Join_Plan {
    Band_Format format = Band_Format::TARGA;
    int width = 0, height = 0;
    struct Source {
        int part;   // index in the parts
        int index;  // the line's place in its part's file
    };
    std::vector<Source> lines;  // one per picture line, top first
};

// Checks that the parts are of one picture (one format, width and height)
// and that their lines cover every line of it exactly once.
bool Plan_Join(std::vector<Band_Part> &parts, Join_Plan *plan, std::string *problem);

// Writes the joined picture to a temporary file beside output (raw: three)
// and renames it to output only once it is complete: output is either the
// whole joined picture or left as it was.
bool Write_Joined_Picture(const std::vector<Band_Part> &parts, const Join_Plan &plan,
                          const std::string &output, std::string *problem);

#endif
