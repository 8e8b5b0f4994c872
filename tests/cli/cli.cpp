/*
 * Runs the trace binary as a child process and hands back what it printed, its exit status and its
 * directory, with helpers that cut or filter the printed text so tests can compare it. Run_Trace
 * writes the scene files and standard input to disk, forks, points the child's standard streams at
 * hidden files in the run directory and replaces the child with the program. The parent waits for
 * the child to end before it reads those files, so the captured output is complete, then deletes
 * them.
 */
#include "cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

const char *const TITLE =
    "\n\n          Orvo Ray Trace   Version 2.12\n"
    "          ----------------------------\n\n";

namespace {

// Whether the line at begin opens with "file:line:column: ", the heading of
// the lines added after a described message.
bool Is_Note_Heading(const std::string &text, size_t begin) {
    size_t i = begin;
    while (i < text.size() && text[i] != ' ' && text[i] != '\n' && text[i] != ':') i++;
    if (i == begin) return false;
    // Two rounds, for line and column: in "scene.dat:3:1: " i stops at the first colon, each round
    // takes a colon and at least one digit, and ": " must remain.
    for (int field = 0; field < 2; field++) {
        if (i >= text.size() || text[i] != ':') return false;
        size_t digits = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') i++;
        if (i == digits) return false;
    }
    return text.compare(i, 2, ": ") == 0;
}

}  // namespace

std::string Without_Notes(const std::string &err) {
    for (size_t begin = 0; begin < err.size();) {
        // Cuts at the first heading found at the start of a line, so everything from there to the
        // end goes, including later lines that are not headings themselves.
        if (Is_Note_Heading(err, begin)) return err.substr(0, begin);
        size_t end = err.find('\n', begin);
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    return err;
}

std::string Read_File(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Trace_Run::file(const std::string &name) const { return Read_File(dir + "/" + name); }

bool Trace_Run::exists(const std::string &name) const {
    struct stat st;
    return stat((dir + "/" + name).c_str(), &st) == 0;
}

void Write_File(const std::string &path, const std::string &content) {
    std::string::size_type slash = path.rfind('/');
    if (slash != std::string::npos) {
        std::string parent = path.substr(0, slash);
        std::string command = "mkdir -p '" + parent + "'";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("mkdir " + parent);
    }
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path);
}


Trace_Run Run_Trace(const std::vector<std::string> &args, const Trace_Setup &setup) {
    Trace_Run run;
    if (!setup.dir.empty()) {
        run.dir = setup.dir;
    } else {
        run.dir = New_Test_Directory("trace-cli");
    }
    // In a reused directory these overwrite files of the same name and leave the others from the
    // earlier run in place.
    for (const auto &[name, content] : setup.files) Write_File(run.dir + "/" + name, content);

    std::string out_path = run.dir + "/.stdout", err_path = run.dir + "/.stderr",
                in_path = run.dir + "/.stdin";
    Write_File(in_path, setup.input);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        if (chdir(run.dir.c_str()) != 0) _exit(126);
        int in = open(in_path.c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // A new session has no controlling terminal: no preview, no key waits.
        setsid();
        // Cleared before setup.env is applied, so the caller's own ORVOOPT cannot leak in but a
        // test can still set one.
        unsetenv("ORVOOPT");
        for (const auto &[name, value] : setup.env) setenv(name.c_str(), value.c_str(), 1);
        // Runs after the redirection and environment are in place, so a system call filter
        // installed here binds the program but not this setup.
        if (setup.in_child) setup.in_child();
        std::vector<char *> argv;
        std::string program = TRACE_BINARY;
        argv.push_back(program.data());
        // execv wants writable char pointers; the copies own that storage and must not change once
        // argv points into them.
        std::vector<std::string> copies(args);
        for (auto &a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and stdio buffers inherited
        // from the test process.
        _exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait, so it is retried on EINTR.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.status = 128 + WTERMSIG(status);
    run.out = Read_File(out_path);
    run.err = Read_File(err_path);
    unlink(out_path.c_str());
    unlink(err_path.c_str());
    unlink(in_path.c_str());
    return run;
}

std::string Without_Test_Counters(const std::string &out) {
    auto may_differ = [](const std::string &line) {
        // The leading spaces are part of the match, which holds only at the start of a line.
        for (const char *start : {"Options in effect:", "  Sphere ", "  Plane ", "  Triangle ",
                                  "  Quadric ", "  Quartic ", "  Bounds ", "  Shadow Ray Tests:"})
            if (line.rfind(start, 0) == 0) return true;
        return false;
    };
    std::istringstream in(out);
    std::string line, kept;
    while (std::getline(in, line))
        if (!may_differ(line)) kept += line + "\n";
    return kept;
}
