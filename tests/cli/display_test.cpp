// The display, the prompt and early exit, run as a user runs them: without a
// terminal (the preview and the key waits stay out of the way) and, when
// tmux is installed, on a terminal of tmux's, where the preview must appear
// and the terminal must be given back as it was found.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"
#include "held_output.h"
#include "pty_trace.h"

namespace {

// A white sphere in the middle of the picture, lit from the upper left.
const char *const SCENE =
    "VIEW_POINT LOCATION <0 0 -5> DIRECTION <0 0 1> UP <0 1 0> RIGHT <1.333 0 0> END_VIEW_POINT\n"
    "OBJECT SPHERE <0 0 0> 1.5 END_SPHERE\n"
    "  TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 AMBIENT 0.2 DIFFUSE 0.8 END_TEXTURE END_OBJECT\n"
    "OBJECT SPHERE <-30 30 -30> 1 END_SPHERE LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n";

const char *const STATISTICS = "                  Statistics\n";

Trace_Setup Scene_Setup(const std::string &input = "") {
    Trace_Setup setup;
    setup.files["scene.dat"] = SCENE;
    setup.input = input;
    return setup;
}

// Status of a child whose filter of system calls could not be installed.
constexpr int NO_FILTER = 125;

// In the child: from here on, a system call that waits on a clock or for
// an event (a sleep, a poll or select with a timeout) kills the program
// with SIGSYS. A pause, however short or long, is then seen for certain,
// whatever the speed of the machine.
void Forbid_Waiting() {
    std::vector<sock_filter> program;
    std::vector<size_t> to_kill, to_allow;
    auto jump_if = [&](uint32_t value, std::vector<size_t> &targets) {
        targets.push_back(program.size());
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 0));
    };
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    for (long call : {long(SYS_nanosleep), long(SYS_clock_nanosleep), long(SYS_pselect6),
                      long(SYS_ppoll), long(SYS_epoll_pwait),
#ifdef SYS_select
                      long(SYS_select),
#endif
#ifdef SYS_epoll_wait
                      long(SYS_epoll_wait),
#endif
         })
        jump_if(static_cast<uint32_t>(call), to_kill);
    auto jump = [&](std::vector<size_t> &targets) {
        targets.push_back(program.size());
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JA, 0, 0, 0));
    };
#ifdef SYS_poll
    // poll with a timeout of 0 only looks.
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_poll, 1, 0));
    jump(to_allow);
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])));
    jump_if(0, to_allow);
    jump(to_kill);
#endif
    size_t allow = program.size();
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    size_t kill = program.size();
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    auto aim = [&](const std::vector<size_t> &from, size_t target) {
        for (size_t at : from) {
            sock_filter &f = program[at];
            uint32_t offset = static_cast<uint32_t>(target - at - 1);
            if (BPF_OP(f.code) == BPF_JA)
                f.k = offset;
            else
                f.jt = static_cast<uint8_t>(offset);
        }
    };
    aim(to_kill, kill);
    aim(to_allow, allow);
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
        _exit(NO_FILTER);
}

// ---------------------------------------------------------------- without a terminal

TEST(Display_Cli, DisplayWithoutTerminalRendersWithoutDetectionOrWait) {
    for (const char *option : {"+d", "+d4", "+dg"}) {
        SCOPED_TRACE(option);
        // One thread: the render's own threads wait for each other.
        Trace_Setup setup = Scene_Setup();
        setup.env["ORVO_THREADS"] = "1";
        setup.in_child = Forbid_Waiting;
        Trace_Run r = Run_Trace({"-iscene.dat", "-w8", "-h6", option}, setup);
        if (r.status == NO_FILTER) GTEST_SKIP() << "system calls cannot be filtered here";
        // No pause after a detection: nothing waits (SIGSYS otherwise).
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        size_t displaying = r.out.find("Displaying...\n");
        ASSERT_NE(displaying, std::string::npos) << r.out;
        EXPECT_LT(r.out.find("Parsing...\n"), displaying);
        EXPECT_LT(displaying, r.out.find(STATISTICS));
        EXPECT_EQ(r.out.find("VGA detected"), std::string::npos);
        EXPECT_EQ(r.out.find("Rendering...\n"), std::string::npos);
        EXPECT_NE(r.out.find(STATISTICS), std::string::npos);
        EXPECT_EQ(r.out.find("\x1b"), std::string::npos);  // nothing drawn on standard output
    }
}

TEST(Display_Cli, DisplayDoesNotChangeThePicture) {
    Trace_Run plain = Run_Trace({"-iscene.dat", "-w40", "-h30", "+ft"}, Scene_Setup());
    Trace_Run shown = Run_Trace({"-iscene.dat", "-w40", "-h30", "+ft", "+d"}, Scene_Setup());
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(plain.file("data.tga").size(), 18u + 40 * 30 * 3);
    EXPECT_EQ(shown.file("data.tga"), plain.file("data.tga"));
}

TEST(Display_Cli, PromptRingsTwiceAndDoesNotWaitWithoutTerminal) {
    struct Case {
        std::vector<std::string> args;
        bool bells;
    } cases[] = {
        {{"-iscene.dat", "-w4", "-h3", "+p"}, true},
        {{"-iscene.dat", "-w4", "-h3", "+p", "+d"}, true},
        {{"-iscene.dat", "-w4", "-h3", "+p", "+x"}, true},
        {{"-iscene.dat", "-w4", "-h3", "+d"}, false},
        {{"-iscene.dat", "-w4", "-h3", "+p", "-p"}, false},
    };
    for (const Case &c : cases) {
        std::string words;
        for (const auto &a : c.args) words += a + " ";
        SCOPED_TRACE(words);
        // Keys in standard input are not a terminal's: nothing reads them.
        Trace_Run r = Run_Trace(c.args, Scene_Setup("q\n"));
        EXPECT_EQ(r.status, 0) << r.err;
        if (c.bells) {
            EXPECT_NE(r.out.find(std::string("\a\a") + STATISTICS), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find('\a'), r.out.find("\a\a"));  // exactly two
            EXPECT_EQ(r.out.rfind('\a'), r.out.find("\a\a") + 1);
        } else {
            EXPECT_EQ(r.out.find('\a'), std::string::npos);
        }
    }
}

TEST(Display_Cli, EarlyExitIgnoresInputThatIsNotATerminal) {
    Trace_Run r = Run_Trace({"-iscene.dat", "-w20", "-h10", "+x", "+v"}, Scene_Setup("qqqq\n"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Line   9\n"), std::string::npos);
    EXPECT_NE(r.out.find(STATISTICS), std::string::npos);
}

// ---------------------------------------------------------------- on a tmux terminal

// Runs a program and returns its standard output. A program that leaves a
// server behind (tmux new-session) must not keep the pipe: without_output.
std::string Command(const std::vector<std::string> &argv, int *status = nullptr,
                    bool without_output = false) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(without_output ? null : fds[1], 1);
        dup2(null, 0);
        dup2(null, 2);
        close(fds[0]);
        close(fds[1]);
        std::vector<char *> args;
        std::vector<std::string> copies(argv);
        for (auto &a : copies) args.push_back(a.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buffer[8192];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    if (status) *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return out;
}

bool Have_Tmux() {
    int status = -1;
    Command({"tmux", "-V"}, &status);
    return status == 0;
}

// One character cell of a captured pane: its text and its 24-bit colours
// (-1: the terminal's default).
struct Cell {
    std::string text;
    int fg = -1, bg = -1;
};

using Grid = std::vector<std::vector<Cell>>;

// Reads tmux's "capture-pane -e" text: characters with SGR colour changes.
Grid Parse_Capture(const std::string &capture) {
    Grid grid;
    std::vector<Cell> line;
    int fg = -1, bg = -1;
    for (size_t i = 0; i < capture.size();) {
        unsigned char c = static_cast<unsigned char>(capture[i]);
        if (c == '\n') {
            grid.push_back(line);
            line.clear();
            i++;
        } else if (c == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
            size_t end = capture.find_first_of("ABCDEFGHJKSTfhlmnsu", i + 2);
            if (end == std::string::npos) break;
            if (capture[end] == 'm') {
                std::vector<int> p;
                std::string body = capture.substr(i + 2, end - i - 2);
                size_t start = 0;
                while (start <= body.size()) {
                    size_t semi = body.find(';', start);
                    if (semi == std::string::npos) semi = body.size();
                    p.push_back(semi > start ? std::atoi(body.substr(start, semi - start).c_str()) : 0);
                    start = semi + 1;
                }
                for (size_t k = 0; k < p.size(); k++) {
                    if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() && p[k + 1] == 2) {
                        int rgb = p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
                        (p[k] == 38 ? fg : bg) = rgb;
                        k += 4;
                    } else if (p[k] == 0) {
                        fg = bg = -1;
                    } else if (p[k] == 39) {
                        fg = -1;
                    } else if (p[k] == 49) {
                        bg = -1;
                    }
                }
            }
            i = end + 1;
        } else {
            size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            line.push_back({capture.substr(i, length), fg, bg});
            i += length;
        }
    }
    if (!line.empty()) grid.push_back(line);
    return grid;
}

const std::string HALF_BLOCK = "\xe2\x96\x80";

int Grey(int rgb) { return rgb < 0 ? 0 : rgb & 0xFF; }

// The preview as characters, two lines per cell row, darkest to brightest.
std::string As_Ascii(const Grid &grid) {
    const char *ramp = " .:-=+*#%@";
    std::string text;
    for (const auto &line : grid) {
        std::string top, bottom;
        for (const Cell &cell : line) {
            if (cell.text == HALF_BLOCK) {
                top += ramp[Grey(cell.fg) * 10 / 256];
                bottom += cell.bg < 0 ? ' ' : ramp[Grey(cell.bg) * 10 / 256];
            } else {
                top += cell.text;
                bottom += cell.text;
            }
        }
        text += top + "\n" + bottom + "\n";
    }
    return text;
}

class Tmux_Terminal {
public:
    // Starts command (run by sh in dir) on an 80 x 24 terminal, which stays
    // open after it until the test is done with it.
    // The server's socket is in dir, which goes when the terminal does; in
    // a directory of its own under /tmp when that path is too long for a
    // socket's name (about 100 bytes).
    Tmux_Terminal(const std::string &dir, const std::string &command)
        : dir_(dir), socket_(dir + "/tmux.socket") {
        if (socket_.size() >= 100) {
            char pattern[] = "/tmp/trace-tmux-XXXXXX";
            if (mkdtemp(pattern) != nullptr) {
                socket_dir_ = pattern;
                socket_ = socket_dir_ + "/s";
            }
        }
        int status = -1;
        Command({"tmux", "-S", socket_, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y",
                 "24", "-s", "t", "-c", dir, command + "; while :; do sleep 3600; done"},
                &status, true);
        started_ = status == 0;
    }
    ~Tmux_Terminal() {
        Command({"tmux", "-S", socket_, "kill-server"});
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        if (!socket_dir_.empty()) std::filesystem::remove_all(socket_dir_, ignored);
    }
    Tmux_Terminal(const Tmux_Terminal &) = delete;
    Tmux_Terminal &operator=(const Tmux_Terminal &) = delete;

    bool started() const { return started_; }
    std::string Format(const std::string &format) {
        std::string out = Command({"tmux", "-S", socket_, "display-message", "-p", "-t", "t", format});
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    // The screen as it is; with history, the lines scrolled off it too.
    std::string Capture(bool colours, bool history = false) {
        std::vector<std::string> argv = {"tmux", "-S", socket_, "capture-pane", "-p", "-t", "t"};
        if (colours) argv.push_back("-e");
        if (history) argv.insert(argv.end(), {"-S", "-"});
        return Command(argv);
    }
    void Keys(const std::string &keys) { Command({"tmux", "-S", socket_, "send-keys", "-t", "t", keys}); }

private:
    std::string dir_;
    std::string socket_;
    std::string socket_dir_;
    bool started_ = false;
};

bool Wait_For(const std::function<bool()> &condition, double seconds = HANG_SECONDS) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

std::string Temp_Dir() {
    std::string dir = New_Test_Directory("trace-display");
    std::string scene = dir + "/scene.dat";
    FILE *f = std::fopen(scene.c_str(), "w");
    if (f == nullptr) return "";
    std::fputs(SCENE, f);
    std::fclose(f);
    return dir;
}

// The shell command that runs trace, then records its exit status, the
// terminal's input modes and any input left unread once it has ended. The
// shell itself outlives an interrupt.
std::string Traced(const std::string &options) {
    return std::string("trap : INT; ") + TRACE_BINARY + " -iscene.dat " + options +
           "; echo $? > status; stty -a > stty; stty -icanon min 0 time 1; cat > leftover;"
           " touch done";
}

// Input modes as stty prints them: "icanon" or "-icanon", and so on.
bool Has_Word(const std::string &text, const std::string &word) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        bool starts = at == 0 || text[at - 1] == ' ' || text[at - 1] == '\n';
        size_t after = at + word.size();
        bool ends = after == text.size() || text[after] == ' ' || text[after] == '\n';
        if (starts && ends) return true;
    }
    return false;
}

void Expect_Terminal_Given_Back(Tmux_Terminal &term, const std::string &dir) {
    ASSERT_TRUE(Wait_For([&] { return access((dir + "/done").c_str(), F_OK) == 0; }));
    EXPECT_EQ(term.Format("#{alternate_on}"), "0");
    EXPECT_EQ(term.Format("#{cursor_flag}"), "1");
    std::string modes = Read_File(dir + "/stty");
    EXPECT_TRUE(Has_Word(modes, "icanon")) << modes;
    EXPECT_TRUE(Has_Word(modes, "echo")) << modes;
    std::string screen = term.Capture(false);
    EXPECT_EQ(screen.find(HALF_BLOCK), std::string::npos) << screen;
    // A key is taken whole: nothing of it is left for the next program.
    EXPECT_EQ(Read_File(dir + "/leftover"), "");
}

TEST(Display_Tmux, PreviewAppearsAndTheTerminalIsGivenBack) {
    if (!Have_Tmux()) GTEST_SKIP() << "tmux is not installed";
    std::string dir = Temp_Dir();
    ASSERT_FALSE(dir.empty());
    Tmux_Terminal term(dir, Traced("-w320 -h240 +d +v +p"));
    ASSERT_TRUE(term.started());

    // With +p the finished picture stays up until a key is hit, with a
    // prompt in the room the picture leaves at the end of the last row: 16
    // columns, too few for "Press a key to finish" and the free last one.
    // The prompt comes after the last drawing of the picture.
    const std::string prompt = "Press a key";
    const size_t prompt_column = 80 - 1 - prompt.size();
    auto text_of = [](const std::vector<Cell> &line, size_t from, size_t length) {
        std::string text;
        for (size_t i = from; i < from + length && i < line.size(); i++) text += line[i].text;
        return text;
    };
    Grid grid;
    bool shown = Wait_For([&] {
        if (term.Format("#{alternate_on}") != "1") return false;
        grid = Parse_Capture(term.Capture(true));
        return grid.size() == 24 && text_of(grid[23], prompt_column, prompt.size()) == prompt;
    });
    std::string ascii = As_Ascii(grid);
    if (std::getenv("TRACE_SHOW_PREVIEW")) std::cout << ascii;
    ASSERT_TRUE(shown) << ascii;
    EXPECT_EQ(term.Format("#{cursor_flag}"), "0");

    // 320 x 240 in 80 x 24 cells: 48 pixel rows, 64 columns.
    ASSERT_EQ(grid.size(), 24u) << ascii;
    for (size_t row = 0; row < 24; row++) {
        ASSERT_GE(grid[row].size(), 64u) << "row " << row << "\n" << ascii;
        for (size_t column = 0; column < 64; column++)
            ASSERT_EQ(grid[row][column].text, HALF_BLOCK) << row << "," << column << "\n" << ascii;
        for (size_t column = 64; column < grid[row].size(); column++) {
            bool in_prompt = row == 23 && column >= prompt_column &&
                             column < prompt_column + prompt.size();
            if (!in_prompt) {
                ASSERT_EQ(grid[row][column].text, " ") << row << "," << column << "\n" << ascii;
            }
        }
    }
    EXPECT_EQ(text_of(grid[23], prompt_column, prompt.size()), prompt);
    // The lower half of the sphere is drawn: the last lines are in.
    EXPECT_GT(Grey(grid[18][32].fg), 100) << ascii;
    // The sphere is bright in the middle, the background black in the corners.
    EXPECT_GT(Grey(grid[12][32].fg), 200) << ascii;
    EXPECT_GT(Grey(grid[12][32].bg), 200) << ascii;
    for (auto [row, column] : {std::pair{0, 0}, {0, 63}, {23, 0}, {23, 63}}) {
        EXPECT_EQ(grid[row][column].fg, 0) << row << "," << column << "\n" << ascii;
        EXPECT_EQ(grid[row][column].bg, 0) << row << "," << column << "\n" << ascii;
    }
    // The verbose lines printed meanwhile are not on the preview.
    EXPECT_EQ(term.Capture(false).find("Line"), std::string::npos);

    term.Keys("Down");  // an escape sequence counts as one key
    Expect_Terminal_Given_Back(term, dir);
    EXPECT_EQ(Read_File(dir + "/status"), "0\n");
    // Everything printed while the preview was up is on the normal screen, in order.
    std::string screen = term.Capture(false, true);
    size_t displaying = screen.find("Displaying...");
    size_t first = screen.find("Line   0");
    size_t last = screen.find("Line 239");
    size_t statistics = screen.find("Transmitted Rays:");
    ASSERT_NE(first, std::string::npos) << screen;
    ASSERT_NE(last, std::string::npos) << screen;
    ASSERT_NE(statistics, std::string::npos) << screen;
    EXPECT_LT(displaying, first);
    EXPECT_LT(first, last);
    EXPECT_LT(last, statistics);
}

// +dT: the same preview in the picture's own colours.
TEST(Display_Tmux, ColourLetterShowsThePictureInColour) {
    if (!Have_Tmux()) GTEST_SKIP() << "tmux is not installed";
    std::string dir = Temp_Dir();
    ASSERT_FALSE(dir.empty());
    std::string red_scene = SCENE;
    red_scene.replace(red_scene.find("COLOUR RED 1 GREEN 1 BLUE 1 AMBIENT"), 27,
                      "COLOUR RED 1 GREEN 0 BLUE 0");
    FILE *f = std::fopen((dir + "/scene.dat").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(red_scene.c_str(), f);
    std::fclose(f);
    Tmux_Terminal term(dir, Traced("-w320 -h240 +dT +p"));
    ASSERT_TRUE(term.started());

    Grid grid;
    auto red = [](int rgb) { return rgb >> 16 & 0xFF; };
    auto green = [](int rgb) { return rgb >> 8 & 0xFF; };
    auto blue = [](int rgb) { return rgb & 0xFF; };
    bool shown = Wait_For([&] {
        if (term.Format("#{alternate_on}") != "1") return false;
        grid = Parse_Capture(term.Capture(true));
        return grid.size() >= 20 && grid[18].size() > 32 && red(grid[18][32].fg) > 100;
    });
    ASSERT_TRUE(shown) << As_Ascii(grid);
    // The sphere is red in the middle, not grey; the corners black.
    int middle = grid[12][32].fg;
    EXPECT_GT(red(middle), 150);
    EXPECT_EQ(green(middle), 0);
    EXPECT_EQ(blue(middle), 0);
    EXPECT_EQ(grid[0][0].fg, 0);
    EXPECT_EQ(grid[23][63].bg, 0);

    term.Keys("q");
    Expect_Terminal_Given_Back(term, dir);
    EXPECT_EQ(Read_File(dir + "/status"), "0\n");
    EXPECT_NE(term.Capture(false, true).find("+dT "), std::string::npos);  // in the settings line
}

TEST(Display_Tmux, InterruptGivesTheTerminalBack) {
    if (!Have_Tmux()) GTEST_SKIP() << "tmux is not installed";
    std::string dir = Temp_Dir();
    ASSERT_FALSE(dir.empty());
    // Far too big to finish before the interrupt, which comes once the
    // first line is in the file: the lines "Line   0" and "Line   1" have
    // been printed by then.
    Tmux_Terminal term(dir, Traced("-w16000 -h16000 +d +v +ft -oout.tga"));
    ASSERT_TRUE(term.started());
    ASSERT_TRUE(Wait_For([&] { return term.Format("#{alternate_on}") == "1"; }));
    ASSERT_TRUE(Wait_For([&] {
        struct stat st;
        return stat((dir + "/out.tga").c_str(), &st) == 0 && st.st_size >= 18 + 3 * 16000;
    }));
    term.Keys("C-c");
    Expect_Terminal_Given_Back(term, dir);
    EXPECT_EQ(Read_File(dir + "/status"), "130\n");
    std::string screen = term.Capture(false);
    EXPECT_NE(screen.find("Line "), std::string::npos) << screen;  // printed under the preview
    EXPECT_EQ(screen.find("Statistics"), std::string::npos) << screen;
}

TEST(Display_Tmux, KeyStopsTheRenderAndGivesTheTerminalBack) {
    if (!Have_Tmux()) GTEST_SKIP() << "tmux is not installed";
    std::string dir = Temp_Dir();
    ASSERT_FALSE(dir.empty());
    // The render writes into a pipe the test reads, and is held inside the
    // write of its line 2 (a line is longer than the pipe holds) until the
    // key is waiting: it stops at its next pixel, the first of line 4, with
    // lines 0 to 2 written.
    Held_Output held(dir + "/stop.tga");
    ASSERT_TRUE(held.ok());
    const size_t line = 3 * 16000;
    ASSERT_GT(line, held.capacity() + 1);
    Tmux_Terminal term(dir, Traced("-w16000 -h16000 +d +x +ft -ostop.tga"));
    ASSERT_TRUE(term.started());
    ASSERT_TRUE(held.Hold_At(18 + 2 * line));
    ASSERT_EQ(term.Format("#{alternate_on}"), "1");
    term.Keys("q");
    const std::string tty = term.Format("#{pane_tty}");
    ASSERT_TRUE(Wait_For([&] { return Keys_Waiting_On(tty) != 0; }));
    ASSERT_EQ(Keys_Waiting_On(tty), 1) << tty;
    Let_The_Key_Clock_Tick();
    held.Read_To_End();
    Expect_Terminal_Given_Back(term, dir);
    EXPECT_EQ(Read_File(dir + "/status"), "0\n");
    EXPECT_EQ(held.bytes().size(), 18 + 3 * line);
    std::string screen = term.Capture(false);
    EXPECT_NE(screen.find("Displaying..."), std::string::npos) << screen;
    // A pipe is not read back: the message does not offer +c.
    EXPECT_NE(screen.find("Stopped at line 3 of 16000: stop.tga is not a regular file"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("Statistics"), std::string::npos) << screen;
}

}  // namespace
