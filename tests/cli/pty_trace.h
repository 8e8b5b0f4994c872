// Runs the built trace binary on a new pseudo-terminal (its standard input,
// output and error, and its controlling terminal), as a user at a terminal
// does: the test reads what it prints and types keys.
#ifndef TRACE_TESTS_PTY_TRACE_H
#define TRACE_TESTS_PTY_TRACE_H

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

class Pty_Trace {
public:
    // Starts trace in dir with the given words and extra environment.
    Pty_Trace(const std::string &dir, const std::vector<std::string> &args,
              const std::map<std::string, std::string> &env = {});
    ~Pty_Trace();
    Pty_Trace(const Pty_Trace &) = delete;
    Pty_Trace &operator=(const Pty_Trace &) = delete;

    bool started() const { return pid_ > 0; }

    // Reads what the program prints until text has appeared (true) or the
    // program has closed the terminal (false).
    bool Wait_For_Text(const std::string &text);

    // Reads what has been printed so far without waiting.
    void Read_Available();

    // Types keys, all at once as a terminal sends them.
    void Type(const std::string &keys);

    // Bytes typed that the program has not read yet (-1: cannot be seen).
    int Keys_Waiting();

    // Waits until something typed is waiting to be read, reading what the
    // program prints meanwhile. False when that cannot be seen.
    bool Wait_For_Keys_Waiting();

    // Reads until the program has ended; its exit status, or 128 + signal.
    int Finish();

    // Everything the terminal received (line ends as "\r\n").
    const std::string &output() const { return output_; }

private:
    bool read_some(int timeout_ms);

    pid_t pid_ = -1;
    int master_ = -1;
    std::string slave_name_;
    bool closed_ = false;
    int status_ = -1;
    std::string output_;
};

// Bytes typed on the terminal device at path (such as /dev/pts/3) that the
// program reading it has not read yet; -1 when that cannot be seen.
int Keys_Waiting_On(const std::string &tty);

// Lets the coarse clock that the key test of early exit reads tick twice:
// a key that is waiting is then seen at the program's next pixel.
void Let_The_Key_Clock_Tick();

// A bound on any one wait for a program that is expected to go on: reached
// only by a run that hangs, however slow or busy the machine.
constexpr int HANG_SECONDS = 300;

#endif
