#include "held_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "pty_trace.h"

Held_Output::Held_Output(const std::string &path) : path_(path) {
    if (mkfifo(path.c_str(), 0644) != 0) return;
    // Opened without waiting: the program opens its end later. Not handed
    // on to the program, which would hold the pipe open as a reader itself.
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    fcntl(fd_, F_SETPIPE_SZ, static_cast<int>(sysconf(_SC_PAGESIZE)));
    int size = fcntl(fd_, F_GETPIPE_SZ);
    capacity_ = size > 0 ? static_cast<size_t>(size) : 65536;
}

Held_Output::~Held_Output() {
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
}

// Reads at most `most` bytes once some are there. Until the program has
// opened the pipe, poll reports nothing (a hang-up only once a writer has
// come and gone): then a read of nothing is the end of the file.
bool Held_Output::read_some(size_t most) {
    if (ended_ || fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    int ready = poll(&p, 1, 100);
    if (ready <= 0) return true;
    char buffer[65536];
    if (most > sizeof buffer) most = sizeof buffer;
    ssize_t n = read(fd_, buffer, most);
    if (n > 0) {
        bytes_.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        ended_ = true;
        return false;
    }
    return true;
}

bool Held_Output::Hold_At(size_t offset) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(HANG_SECONDS);
    while (bytes_.size() <= offset) {
        if (!read_some(offset + 1 - bytes_.size())) return false;
        if (std::chrono::steady_clock::now() > until) return false;
    }
    return true;
}

void Held_Output::Read_To_End() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(HANG_SECONDS);
    while (read_some(SIZE_MAX) && std::chrono::steady_clock::now() < until) {
    }
}
