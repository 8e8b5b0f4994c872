#include "core/input_files.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

struct Input_File {
    dev_t device;
    ino_t inode;
    std::string name;
};

// A file read again and again (every INCLUDE of one file, a fuzzer's
// scene) is kept once.
std::vector<Input_File> Inputs;

}  // namespace

void Record_Input_File(FILE *file, const char *name) {
    struct stat st;
    if (file == nullptr || fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return;
    for (const Input_File &input : Inputs)
        if (input.device == st.st_dev && input.inode == st.st_ino) return;
    Inputs.push_back(Input_File{st.st_dev, st.st_ino, name});
}

const char *Input_File_Named(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    for (const Input_File &input : Inputs)
        if (input.device == st.st_dev && input.inode == st.st_ino) return input.name.c_str();
    return nullptr;
}
