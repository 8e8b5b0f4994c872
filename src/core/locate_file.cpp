#include "core/locate_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "core/input_files.h"
#include "core/settings.h"

namespace {

int Last_Error = 0;

// The paths the last search tried, and where each file found was found: for
// the notes of a file that does not open and of a scene error.
std::vector<std::string> Tried;
std::map<std::string, std::string> Found_At;
std::string (*File_Place)() = nullptr;

// Opens path for reading as a file: a directory opens as a stream that
// reads nothing, and would pass for an empty scene.
FILE *open_file(const char *path, const char *mode) {
    Tried.emplace_back(path);
    FILE *file = std::fopen(path, mode);
    if (file == nullptr) {
        if (Last_Error == 0 || Last_Error == ENOENT) Last_Error = errno;
        return nullptr;
    }
    struct stat st;
    if (fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(file);
        if (Last_Error == 0 || Last_Error == ENOENT) Last_Error = EISDIR;
        return nullptr;
    }
    return file;
}

}  // namespace

FILE *Locate_File(const char *name, const char *mode) {
    Last_Error = 0;
    Tried.clear();
    FILE *file = open_file(name, mode);
    for (int i = 0; file == nullptr && i < Library_Path_Index; i++) {
        char path[FILE_NAME_SIZE];
        int length = std::snprintf(path, sizeof path, "%s/%s", Library_Paths[i], name);
        if (length < 0 || length >= FILE_NAME_SIZE) continue;  // would not fit: never opened
        file = open_file(path, mode);
    }
    if (file != nullptr) {
        Last_Error = 0;
        Record_Input_File(file, name);
        Found_At[name] = Tried.back();
    }
    return file;
}

int Locate_File_Error() { return Last_Error != 0 ? Last_Error : ENOENT; }

std::string Located_Path(const char *name) {
    auto found = Found_At.find(name);
    return found != Found_At.end() ? found->second : std::string();
}

void Set_File_Place_Note(std::string (*place)()) { File_Place = place; }

std::string Missing_File_Note(const char *name) {
    std::string note = name;
    note += ": ";
    note += std::strerror(Locate_File_Error());
    note += " (looked for ";
    for (size_t i = 0; i < Tried.size(); i++) {
        if (i > 0) note += i + 1 == Tried.size() ? " and " : ", ";
        note += Tried[i];
    }
    note += ")\n";
    if (File_Place != nullptr) note += File_Place();
    note += "+l adds a library directory to look in: +lDIRECTORY\n";
    return note;
}
