/*
 * Changes a terminal's input modes, holds back printed text while the alternate screen is up, and
 * undoes both on exit or on a signal. The mode records, the screen record and the capture
 * descriptors are globals because the signal handler must reach them without arguments. Normal
 * code sets them through apply_modes and start_capture; on_signal reads the same state to restore
 * the terminal, then stops or ends the process. Code that changes several of them together holds a
 * Signals_Blocked so that the handler does not see a half-made change.
 */
#include "display/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>

namespace terminal {

Tty_Modes console_modes;
Tty_Modes preview_modes;
Alternate_Screen screen;

namespace {

// Enters the alternate screen, hides the cursor, resets colours and clears. Writers pass sizeof -
// 1 to leave out the closing NUL.
const char ENTER_SCREEN[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
// CAN first: it ends an escape sequence that a signal may have cut short.
const char LEAVE_SCREEN[] = "\x18\x1b[0m\x1b[?25h\x1b[?1049l";

}  // namespace

// Builds the wanted modes from the original ones each time, so flags can be dropped singly: with
// raw cleared and quiet still set, line input returns but echo stays off.
void apply_modes(Tty_Modes &m) {
    if (m.fd < 0) return;
    if (!m.raw && !m.quiet) {
        if (m.changed) {
            m.changed = 0;
            tcsetattr(m.fd, TCSANOW, &m.original);
        }
        return;
    }
    // The original modes are read only on the first change; reading again later would save the
    // program's own modes as the ones to restore.
    if (!m.changed && tcgetattr(m.fd, &m.original) != 0) return;
    termios t = m.original;
    if (m.raw) {
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        // A read blocks until one byte arrives, with no timer.
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
    }
    if (m.quiet) t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // active and the handlers must be ready before changed is set, and changed before the terminal
    // is altered: a signal in between then merely restores modes that are already in force.
    m.active = t;
    install_signal_handlers();
    m.changed = 1;
    tcsetattr(m.fd, TCSANOW, &m.active);
}

bool foreground_terminal(int fd) { return isatty(fd) && tcgetpgrp(fd) == getpgrp(); }

bool write_all(int fd, const char *data, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool enter_screen(int fd) { return write_all(fd, ENTER_SCREEN, sizeof ENTER_SCREEN - 1); }

void leave_screen(int fd) { write_all(fd, LEAVE_SCREEN, sizeof LEAVE_SCREEN - 1); }

// ================================================================ text printed while the preview is up

namespace {
int capture_fd = -1;
int saved_stderr = -1;
}  // namespace

int saved_stdout = -1;

// The controlling terminal is the one the preview draws on (/dev/tty itself is a device of its own, so devices
// cannot be compared).
bool controlling_terminal(int fd) {
    // A failed tcgetsid gives -1, so the session >= 0 test keeps two failures from comparing
    // equal.
    pid_t session = getsid(0);
    return isatty(fd) && session >= 0 && tcgetsid(fd) == session;
}

// Both streams share one open file and thus one write offset, so their text keeps its order. When
// no file can be made, the streams stay on the terminal.
void start_capture() {
    bool out = controlling_terminal(STDOUT_FILENO);
    bool err = controlling_terminal(STDERR_FILENO);
    if (!out && !err) return;
    int fd = memfd_create("trace-output", MFD_CLOEXEC);
    if (fd < 0) fd = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // Text buffered so far belongs on the terminal, so it must leave before the descriptors are
    // switched.
    std::fflush(stdout);
    std::fflush(stderr);
    if (out) {
        // The minimum of 3 keeps the copy off the standard descriptors.
        saved_stdout = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (saved_stdout >= 0) dup2(fd, STDOUT_FILENO);
    }
    if (err) {
        saved_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (saved_stderr >= 0) dup2(fd, STDERR_FILENO);
    }
    capture_fd = fd;
}

// Does nothing without a capture, so a second call is harmless. Stdio buffers are not flushed
// here; display_close does that first.
void stop_capture() {
    if (capture_fd < 0) return;
    int target = -1;
    if (saved_stdout >= 0) {
        dup2(saved_stdout, STDOUT_FILENO);
        close(saved_stdout);
        saved_stdout = -1;
        target = STDOUT_FILENO;
    }
    if (saved_stderr >= 0) {
        dup2(saved_stderr, STDERR_FILENO);
        close(saved_stderr);
        saved_stderr = -1;
        if (target < 0) target = STDERR_FILENO;
    }
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        // pread keeps its own position, since the file's shared offset stands at the end of the
        // captured text.
        ssize_t n = pread(capture_fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (target >= 0 && !write_all(target, buffer, static_cast<size_t>(n))) break;
        offset += n;
    }
    close(capture_fd);
    capture_fd = -1;
}

// ================================================================ signals

namespace {

const int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP,
                               SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
bool handlers_installed = false;

void signal_set(sigset_t *set) {
    sigemptyset(set);
    for (int sig : HANDLED_SIGNALS) sigaddset(set, sig);
}

// Puts the terminal back as it was found. Safe in a signal handler.
void leave_terminal() {
    // The on and changed flags stay set, which tells reenter_terminal what to take back after a
    // stop.
    if (screen.on) write_all(screen.fd, LEAVE_SCREEN, sizeof LEAVE_SCREEN - 1);
    for (Tty_Modes *m : {&console_modes, &preview_modes})
        if (m->changed) tcsetattr(m->fd, TCSANOW, &m->original);
}

void reenter_terminal() {
    for (Tty_Modes *m : {&console_modes, &preview_modes})
        if (m->changed) tcsetattr(m->fd, TCSANOW, &m->active);
    if (screen.on) {
        write_all(screen.fd, ENTER_SCREEN, sizeof ENTER_SCREEN - 1);
        screen.redraw_all = 1;
    }
}

void set_handler(int sig);

// The signal being handled is blocked during its handler, so without the unblocking raise would
// leave it pending instead of acting at once.
void raise_default(int sig) {
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

void on_signal(int sig) {
    int saved_errno = errno;
    leave_terminal();
    if (sig == SIGTSTP) {
        // Stop as usual; when continued, take the terminal again.
        raise_default(SIGTSTP);
        // Execution resumes here after the process is continued; the default action is still
        // installed and must be replaced for the next stop.
        set_handler(SIGTSTP);
        reenter_terminal();
        errno = saved_errno;
        return;
    }
    // Comes after leave_terminal so that the captured text lands on the normal screen.
    stop_capture();
    raise_default(sig);
    // Reached only if the default action did not end the process; SIGTERM (15) would give status
    // 143.
    _exit(128 + sig);
}

void set_handler(int sig) {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

}  // namespace

void install_signal_handlers() {
    if (handlers_installed) return;
    handlers_installed = true;
    for (int sig : HANDLED_SIGNALS) {
        // A signal the program was started to ignore (nohup) stays ignored.
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        set_handler(sig);
    }
}

// Affects the calling thread alone. The previous mask is kept, so nested objects unblock nothing
// early.
Signals_Blocked::Signals_Blocked() {
    sigset_t set;
    signal_set(&set);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
}

Signals_Blocked::~Signals_Blocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

// ================================================================ keys

namespace {

// Waits up to a few hundredths of a second for the next byte of a key.
bool next_byte(int fd, unsigned char *c, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    int r;
    while ((r = poll(&p, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    if (r <= 0) return false;
    ssize_t n;
    while ((n = read(fd, c, 1)) < 0 && errno == EINTR) {
    }
    return n == 1;
}

}  // namespace

int read_key(int fd) {
    unsigned char c;
    ssize_t n;
    while ((n = read(fd, &c, 1)) < 0 && errno == EINTR) {
    }
    if (n != 1) return -1;
    // A lone Escape is told from a sequence by this wait: with no byte within 30 ms, it counts as
    // the key itself.
    const int FOLLOW_MS = 30;
    unsigned char b;
    if (c == 0x1b) {
        if (next_byte(fd, &b, FOLLOW_MS)) {
            if (b == '[') {
                // Reads up to the final byte, 0x40 to 0x7E: an up arrow sent as ESC [ A ends at A
                // and returns 0x1b. The limit of 32 bounds a sequence that never ends.
                for (int i = 0; i < 32 && next_byte(fd, &b, FOLLOW_MS); i++)
                    if (b >= 0x40 && b <= 0x7E) break;
            } else if (b == 'O') {
                next_byte(fd, &b, FOLLOW_MS);
            }
        }
    } else if (c >= 0xC0) {
        // The lead byte gives the number of bytes to follow: 0xC3 takes 1, 0xE2 takes 2, 0xF0
        // takes 3. Left unread, they would count as further keys.
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        for (int i = 0; i < more && next_byte(fd, &b, FOLLOW_MS); i++) {
        }
    }
    return c;
}

}  // namespace terminal
