// An output file that is a pipe the test reads, so that a render can be held
// at a line of the test's choosing: the program cannot get past a line it
// cannot write, however fast the machine.
#ifndef TRACE_TESTS_HELD_OUTPUT_H
#define TRACE_TESTS_HELD_OUTPUT_H

#include <cstddef>
#include <string>

class Held_Output {
public:
    // Makes the pipe at path (a FIFO) with room for one page, and opens it
    // for reading without waiting for the program.
    explicit Held_Output(const std::string &path);
    ~Held_Output();
    Held_Output(const Held_Output &) = delete;
    Held_Output &operator=(const Held_Output &) = delete;

    bool ok() const { return fd_ >= 0; }

    // What the pipe holds at most. A line longer than three times this
    // cannot be written past once the reader stops inside it (see Hold_At).
    size_t capacity() const { return capacity_; }

    // Reads exactly up to byte `offset` + 1 of the file and stops there:
    // then the program is inside the write of the line that holds that byte
    // whenever the line is longer than the room of the pipe plus one byte,
    // and stays there until Read_To_End. False when the file ended first.
    bool Hold_At(size_t offset);

    // Reads until the program closes the file.
    void Read_To_End();

    // Every byte read so far.
    const std::string &bytes() const { return bytes_; }

private:
    bool read_some(size_t most);

    std::string path_;
    int fd_ = -1;
    size_t capacity_ = 0;
    bool ended_ = false;
    std::string bytes_;
};

#endif
