// The console: a key-hit test and taking one key, for early exit.
#include "display/console_keys.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "display/terminal.h"

using namespace terminal;

namespace {

bool console_keys = false;        // standard input is a terminal in this process's hands
std::atomic<bool> key_waiting{false};
thread_local timespec last_poll{};

}  // namespace

void console_init() {
    if (!foreground_terminal(STDIN_FILENO)) {
        console_keys = false;
        return;
    }
    console_keys = true;
    console_modes.fd = STDIN_FILENO;
    console_modes.raw = true;
    apply_modes(console_modes);
}

int kbhit() {
    if (!console_keys) return 0;
    if (key_waiting) return 1;
    // Called once per pixel: look at the terminal at most once per tick of
    // the coarse clock, which costs no system call.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    if (now.tv_sec == last_poll.tv_sec && now.tv_nsec == last_poll.tv_nsec) return 0;
    last_poll = now;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        key_waiting = true;
        return 1;
    }
    return 0;
}

int getch() {
    key_waiting = false;
    return read_key(STDIN_FILENO);
}

void console_restore() {
    console_keys = false;
    if (!console_modes.raw) return;
    console_modes.raw = false;
    apply_modes(console_modes);
}

void console_forget_key() { key_waiting = false; }
