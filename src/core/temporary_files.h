// Files written under a temporary name beside the file they are to become,
// and given that name only once they are whole: the target is either the
// whole new file or left as it was, whatever stops the program meanwhile.
#ifndef TRACE_CORE_TEMPORARY_FILES_H
#define TRACE_CORE_TEMPORARY_FILES_H

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

class Temporary_Files {
public:
    // Until destroyed, SIGINT, SIGTERM and SIGHUP remove the files first.
    Temporary_Files();
    // Removes every file not yet committed.
    ~Temporary_Files();
    Temporary_Files(const Temporary_Files &) = delete;
    Temporary_Files &operator=(const Temporary_Files &) = delete;

    // A new file beside target (at most three at a time), with the
    // permissions of target when it is a regular file, else those a created
    // file gets. Null, with a sentence in *problem, when it cannot be made.
    FILE *create(const std::string &target, std::string *problem);

    // Puts every file on the disk, then gives each the name of its target.
    bool commit(std::string *problem);

private:
    struct Entry {
        FILE *stream;
        std::string path, target;
    };
    std::vector<Entry> files_;
    struct sigaction previous_[3];
};

#endif
