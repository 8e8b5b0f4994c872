// The temporary files of a test program or fuzz target: one directory made
// under TMPDIR (default /tmp) on first use and removed, with everything in
// it, when the program ends, passed or failed. TMPDIR is then pointed into
// it, so that what the programs and scripts started by a test make there
// goes too.
//
// A normal exit removes it at once. A program can also end without its exit
// handlers (a fatal error ends in _Exit, a crash, a fuzzer's finding), so a
// small watcher started with the directory holds the read end of a pipe
// whose write end only this program and its forked children hold, and
// removes the directory once the last of them is gone.
#ifndef TRACE_TESTS_TEST_DIRECTORY_H
#define TRACE_TESTS_TEST_DIRECTORY_H

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace test_directory {

// Removes a tree without following its links. A directory a test made
// unreadable or unwritable is opened up first.
inline void Remove_Tree(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        chmod(path.c_str(), 0700);
        if (DIR *dir = opendir(path.c_str())) {
            while (dirent *entry = readdir(dir)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..") Remove_Tree(path + "/" + name);
            }
            closedir(dir);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// Never destroyed: the exit handler runs after the statics are gone.
inline const std::string *Made = nullptr;
inline pid_t Owner = 0;

// A child forked by a test that ends with exit() must not take the
// directory away from its parent.
inline void Remove_At_Exit() {
    if (Made != nullptr && getpid() == Owner) Remove_Tree(*Made);
}

// The watcher execs at once (a fork of a program with threads may do
// little else) and leaves the session, so that a Ctrl-C for the tests
// does not end it before them.
inline void Start_Watcher(const std::string &dir) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(ends[0], 0);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        close_range(3, ~0u, 0);
        execl("/bin/sh", "sh", "-c",
              "cat >/dev/null; chmod -R u+rwx \"$0\" 2>/dev/null; rm -rf \"$0\"", dir.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    close(ends[0]);
    if (pid < 0) close(ends[1]);  // only the exit handler then
}

inline const std::string &Root() {
    static const std::string *root = [] {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                              "/trace-tests-XXXXXX";
        // Tests change their working directory: the path is made absolute.
        if (pattern[0] != '/') {
            char here[4096];
            if (getcwd(here, sizeof here) != nullptr) pattern = std::string(here) + "/" + pattern;
        }
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror(("cannot make a test directory " + pattern).c_str());
            std::abort();
        }
        Made = new std::string(pattern);
        Owner = getpid();
        std::atexit(Remove_At_Exit);
        Start_Watcher(pattern);
        setenv("TMPDIR", pattern.c_str(), 1);
        return Made;
    }();
    return *root;
}

}  // namespace test_directory

// The program's own directory, removed at exit.
inline const std::string &Test_Directory() { return test_directory::Root(); }

// A fresh empty directory inside it; the prefix only helps a reader of a
// failure's paths.
inline std::string New_Test_Directory(const std::string &prefix = "dir") {
    std::string pattern = Test_Directory() + "/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror(("cannot make a test directory " + pattern).c_str());
        std::abort();
    }
    return pattern;
}

#endif
