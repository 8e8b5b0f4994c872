// The terminal that the preview and the console keys share: its input
// modes, the alternate screen, the text printed while the preview is up,
// the signals that must give the terminal back, and reading a key.
#ifndef TRACE_DISPLAY_TERMINAL_H
#define TRACE_DISPLAY_TERMINAL_H

#include <signal.h>
#include <termios.h>

#include <cstddef>

namespace terminal {

// One terminal's input modes as found and as the program wants them while
// it runs. raw: the console's keys (non-canonical, no echo); quiet: no echo,
// so that typing does not scribble over the preview.
struct Tty_Modes {
    int fd = -1;
    bool raw = false;
    bool quiet = false;
    volatile sig_atomic_t changed = 0;
    termios original{};
    termios active{};
};

extern Tty_Modes console_modes;  // standard input
extern Tty_Modes preview_modes;  // the preview's terminal when it is not standard input

// Sets the terminal of m to the modes m asks for, or back to those found.
void apply_modes(Tty_Modes &m);

// A terminal that this process may use: not one it shares from the
// background, where changing modes or drawing would stop it.
bool foreground_terminal(int fd);

// The stream goes to this process's controlling terminal.
bool controlling_terminal(int fd);

bool write_all(int fd, const char *data, size_t length);

// The alternate screen of the preview: on while the preview is up.
struct Alternate_Screen {
    volatile sig_atomic_t on = 0;
    volatile sig_atomic_t redraw_all = 0;  // set after the program was stopped and continued
    int fd = -1;
};
extern Alternate_Screen screen;

// Switches fd to the alternate screen; false when the terminal takes no output.
bool enter_screen(int fd);
// Back to the normal screen.
void leave_screen(int fd);

// Standard output and standard error that go to the preview's terminal are
// sent to a file while the preview is up and copied to the terminal once it
// is gone: text on the alternate screen would be lost.
void start_capture();
void stop_capture();  // safe in a signal handler
// The terminal's standard output while it is captured; -1 otherwise.
extern int saved_stdout;

// Handlers that give the terminal back on the signals that end or stop the
// program.
void install_signal_handlers();

// Blocks those signals while it lives.
class Signals_Blocked {
public:
    Signals_Blocked();
    ~Signals_Blocked();
    Signals_Blocked(const Signals_Blocked &) = delete;
    Signals_Blocked &operator=(const Signals_Blocked &) = delete;

private:
    sigset_t old_;
};

// One key: its first byte, with the rest of an escape sequence or of a
// UTF-8 character taken too; -1 when none can be read.
int read_key(int fd);

}  // namespace terminal

#endif
