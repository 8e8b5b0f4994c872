/*
 * Forks a child on a new 80 x 24 pseudo-terminal and keeps the master end, through which the
 * program's output is read and keys are written. The waiting methods all read through read_some,
 * which appends to output_ and sets closed_ at the end of the terminal. They must keep reading
 * while they wait, since a program whose terminal output is not drained can block. Finish reaps
 * the child and stores its status, which tells the destructor that nothing is left to kill.
 */
#include "pty_trace.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

Pty_Trace::Pty_Trace(const std::string &dir, const std::vector<std::string> &args,
                     const std::map<std::string, std::string> &env) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
        // _exit leaves the forked copy without running the test process's exit handlers or
        // flushing its buffers; Finish then returns 126 here, or 127 if execv fails.
        if (chdir(dir.c_str()) != 0) _exit(126);
        // Cleared before env is applied, so a test can still set it on purpose.
        unsetenv("ORVOOPT");
        for (const auto &[name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char *> argv;
        std::string program = TRACE_BINARY;
        argv.push_back(program.data());
        std::vector<std::string> words = args;
        for (std::string &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (pid_ > 0) slave_name_ = ptsname(master_);
}

Pty_Trace::~Pty_Trace() {
    // Once Finish has reaped the child, its pid may belong to another process and must not be
    // signalled.
    if (pid_ > 0 && status_ < 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
}

// False once the program has closed the terminal (EIO), or after the
// timeout with nothing read.
bool Pty_Trace::read_some(int timeout_ms) {
    if (closed_) return false;
    pollfd p{master_, POLLIN, 0};
    int ready = poll(&p, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) return true;
    if (ready <= 0) return false;
    char buffer[8192];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) {
        closed_ = true;
        return false;
    }
    output_.append(buffer, static_cast<size_t>(n));
    return true;
}

bool Pty_Trace::Wait_For_Text(const std::string &text) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(HANG_SECONDS);
    // Searches everything received since the start, so text printed earlier matches at once.
    while (output_.find(text) == std::string::npos) {
        if (closed_ || std::chrono::steady_clock::now() > until) return false;
        read_some(100);
    }
    return true;
}

void Pty_Trace::Read_Available() {
    while (read_some(0)) {
    }
}

void Pty_Trace::Type(const std::string &keys) {
    size_t done = 0;
    while (done < keys.size()) {
        ssize_t n = write(master_, keys.data() + done, keys.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Opened only to look: a descriptor kept open would keep the terminal from
// closing when the program ends.
int Keys_Waiting_On(const std::string &tty) {
    int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    int count = 0;
    if (ioctl(fd, FIONREAD, &count) != 0) count = -1;
    close(fd);
    return count;
}

int Pty_Trace::Keys_Waiting() { return Keys_Waiting_On(slave_name_); }

bool Pty_Trace::Wait_For_Keys_Waiting() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(HANG_SECONDS);
    for (;;) {
        int waiting = Keys_Waiting();
        if (waiting < 0 || std::chrono::steady_clock::now() > until) return false;
        if (waiting > 0) return true;
        // Serves as the pause between checks, at most 1 ms, and drains output too.
        read_some(1);
    }
}

void Let_The_Key_Clock_Tick() {
    timespec tick{};
    clock_getres(CLOCK_MONOTONIC_COARSE, &tick);
    // With a 4 ms tick this sleeps at least 2 x 4 + 1 = 9 ms.
    std::this_thread::sleep_for(
        2 * (std::chrono::seconds(tick.tv_sec) + std::chrono::nanoseconds(tick.tv_nsec)) +
        std::chrono::milliseconds(1));
}

int Pty_Trace::Finish() {
    if (status_ >= 0) return status_;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(HANG_SECONDS);
    while (!closed_ && std::chrono::steady_clock::now() < until) read_some(100);
    // The terminal closes at the end; a program that hangs is ended here.
    if (!closed_) kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // A run killed above by SIGKILL (9) gives 128 + 9 = 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}
