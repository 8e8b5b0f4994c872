// /dev/full, the device of a full disk: every write to it fails with
// ENOSPC. Containers and other systems may lack it or give another device
// under its name; a test that needs it skips itself then.
#ifndef TRACE_TESTS_FULL_DEVICE_H
#define TRACE_TESTS_FULL_DEVICE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

inline bool Have_Full_Device() {
    struct stat st;
    if (stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char byte = 0;
    bool full = write(fd, &byte, 1) < 0 && errno == ENOSPC;
    close(fd);
    return full;
}

#define SKIP_WITHOUT_FULL_DEVICE() \
    if (!Have_Full_Device()) GTEST_SKIP() << "no /dev/full that fails every write here"

#endif
