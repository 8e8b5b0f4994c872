/*
 * Gathers the output's paths, a PNG's lines file last, and returns the first that exists but is
 * not regular.
 */
#include "pictures/continuable_output.h"

#include <sys/stat.h>

#include "pictures/png.h"
#include "pictures/raw.h"

namespace {

bool not_regular(const std::string &path) {
    struct stat st;
    // Any failed stat, not only a missing file, gives false; links are followed.
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

}  // namespace

std::string Output_Not_Continuable(const File_Handle *handle, const char *name) {
    std::string paths[4];
    int count = Output_File_Paths(handle, name, paths);
    // Needs one of the four places still free.
    if (Is_PNG_Handle(handle)) paths[count++] = PNG_Lines_File_Name(name);
    for (int i = 0; i < count; i++)
        if (not_regular(paths[i])) return paths[i];
    return "";
}
