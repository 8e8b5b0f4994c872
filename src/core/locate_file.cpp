#include "core/locate_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/input_files.h"
#include "core/settings.h"

namespace {

int Last_Error = 0;

// Opens path for reading as a file: a directory opens as a stream that
// reads nothing, and would pass for an empty scene.
FILE *open_file(const char *path, const char *mode) {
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
    }
    return file;
}

int Locate_File_Error() { return Last_Error != 0 ? Last_Error : ENOENT; }
