#include "core/locate_file.h"

#include "core/settings.h"

FILE *Locate_File(const char *name, const char *mode) {
    FILE *file = std::fopen(name, mode);
    if (file != nullptr) return file;
    for (int i = 0; i < Library_Path_Index; i++) {
        char path[FILE_NAME_SIZE];
        int length = std::snprintf(path, sizeof path, "%s/%s", Library_Paths[i], name);
        if (length < 0 || length >= FILE_NAME_SIZE) continue;  // would not fit: never opened
        file = std::fopen(path, mode);
        if (file != nullptr) return file;
    }
    return nullptr;
}
