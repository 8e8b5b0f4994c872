/*
 * Writes each output into a hidden file next to its target and renames it over the target at
 * commit. The paths sit in a static table so that the signal handler, which cannot reach the
 * object, can delete them; Temporary_Count says how many entries are live. create adds an entry,
 * commit empties the table after the renames, and the destructor unlinks what is still counted.
 * The table is shared, so one object should live at a time.
 */
#include "core/temporary_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int MAX_TEMPORARIES = 3;
constexpr int SIGNALS[3] = {SIGINT, SIGTERM, SIGHUP};
char Temporary_Paths[MAX_TEMPORARIES][4096];
volatile sig_atomic_t Temporary_Count = 0;

extern "C" void remove_temporaries(int signal_number) {
    for (int i = 0; i < Temporary_Count; i++) unlink(Temporary_Paths[i]);
    // With the default action back, raising the signal again ends the process by that signal, so
    // its parent sees the true cause.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

std::string sentence(const char *format, const std::string &name, int error) {
    char buffer[4400];
    std::snprintf(buffer, sizeof buffer, format, name.c_str(), std::strerror(error));
    return buffer;
}

}  // namespace

Temporary_Files::Temporary_Files() {
    struct sigaction action {};
    action.sa_handler = remove_temporaries;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; i++) {
        sigaction(SIGNALS[i], nullptr, &previous_[i]);
        // A signal that is ignored (nohup) stays ignored.
        if (previous_[i].sa_handler != SIG_IGN) sigaction(SIGNALS[i], &action, nullptr);
    }
}

Temporary_Files::~Temporary_Files() {
    for (auto &file : files_)
        if (file.stream != nullptr) std::fclose(file.stream);
    for (int i = 0; i < Temporary_Count; i++) unlink(Temporary_Paths[i]);
    Temporary_Count = 0;
    // Handlers go back last, so a signal during the removal still deletes the files.
    for (int i = 0; i < 3; i++) sigaction(SIGNALS[i], &previous_[i], nullptr);
}

FILE *Temporary_Files::create(const std::string &target, std::string *problem) {
    std::string::size_type slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "./" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // "out/a.tga" gives "out/.a.tga.tmp-XXXXXX": the same directory, since rename cannot cross
    // file systems.
    std::string pattern = dir + "." + base + ".tmp-XXXXXX";
    if (pattern.size() >= sizeof Temporary_Paths[0] || Temporary_Count >= MAX_TEMPORARIES) {
        *problem = "the name " + target + " is too long";
        return nullptr;
    }
    char *path = Temporary_Paths[Temporary_Count];
    std::memcpy(path, pattern.c_str(), pattern.size() + 1);
    // Blocked while the name is made and counted, so that a signal never
    // leaves a file that is not yet known here.
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    int fd = mkstemp(path);
    if (fd >= 0) Temporary_Count = Temporary_Count + 1;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (fd < 0) {
        *problem = sentence("cannot create a file beside %s: %s", target, errno);
        return nullptr;
    }
    // The new file takes the place of the old one with its permissions: a
    // read-only picture stays read-only.
    struct stat st;
    mode_t mode;
    if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
        // The mask can only be read by setting it; 022 gives mode 0644, where mkstemp alone leaves
        // 0600.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    FILE *stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        int error = errno;
        // The path stays counted, so the destructor removes the empty file.
        close(fd);
        *problem = sentence("cannot write %s: %s", path, error);
        return nullptr;
    }
    files_.push_back({stream, path, target});
    return stream;
}

bool Temporary_Files::commit(std::string *problem) {
    for (auto &file : files_) {
        errno = 0;
        bool ok = std::fflush(file.stream) == 0 && !std::ferror(file.stream) &&
                  fsync(fileno(file.stream)) == 0;
        // Saved before fclose can overwrite it; zero when ferror reports an earlier write's
        // failure, hence the EIO fallback below.
        int error = errno;
        ok = std::fclose(file.stream) == 0 && ok;
        if (error == 0) error = errno != 0 ? errno : EIO;
        file.stream = nullptr;
        if (!ok) {
            *problem = sentence("cannot write %s: %s", file.target, error);
            return false;
        }
    }
    // Renaming starts only when all files are on the disk, so a full disk leaves every target
    // untouched.
    for (auto &file : files_) {
        if (std::rename(file.path.c_str(), file.target.c_str()) != 0) {
            *problem = sentence("cannot write %s: %s", file.target, errno);
            return false;
        }
    }
    files_.clear();
    Temporary_Count = 0;
    return true;
}
