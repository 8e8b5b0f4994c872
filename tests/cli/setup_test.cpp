// Setting the program up as a user does: a build without GoogleTest, and
// `make install PREFIX=DIR` giving a program, a manual page and the
// documentation that work from DIR.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli.h"

namespace {

namespace fs = std::filesystem;

struct Shell_Run {
    int status = -1;
    std::string out, err;
};

// Runs a shell command with its output in files of dir.
Shell_Run Shell(const std::string &command, const std::string &dir) {
    std::string out = dir + "/.out", err = dir + "/.err";
    int raw = std::system((command + " >'" + out + "' 2>'" + err + "' </dev/null").c_str());
    Shell_Run r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Read_File(out);
    r.err = Read_File(err);
    fs::remove(out);
    fs::remove(err);
    return r;
}

struct Temp_Dir {
    std::string path;
    Temp_Dir() {
        path = New_Test_Directory("trace-setup");
    }
    ~Temp_Dir() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

bool Have(const std::string &program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

// Where GoogleTest cannot be found the build is configured without the
// tests: the program and the demo need nothing more than a compiler.
TEST(Setup, ConfiguresWithoutGoogleTest) {
    Temp_Dir dir;
    ASSERT_FALSE(dir.path.empty());
    Shell_Run r = Shell(std::string("cmake -S '") + SOURCE_DIR + "' -B '" + dir.path +
                            "/build' -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
                        dir.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string cache = Read_File(dir.path + "/build/CMakeCache.txt");
    EXPECT_NE(cache.find("TRACE_TESTS:BOOL=OFF"), std::string::npos);
    Shell_Run targets = Shell("cmake --build '" + dir.path + "/build' --target help", dir.path);
    ASSERT_EQ(targets.status, 0) << targets.err;
    EXPECT_NE(targets.out.find("... trace"), std::string::npos) << targets.out;
    EXPECT_EQ(targets.out.find("unit_tests"), std::string::npos) << targets.out;
    EXPECT_EQ(targets.out.find("cli_tests"), std::string::npos) << targets.out;
}

TEST(Setup, InstallGivesAWorkingProgramManualAndDocs) {
    Temp_Dir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string prefix = dir.path + "/usr";
    Shell_Run install = Shell(std::string("make -s -C '") + SOURCE_DIR + "' install BUILD='" +
                                  BUILD_DIR + "' PREFIX='" + prefix + "'",
                              dir.path);
    ASSERT_EQ(install.status, 0) << install.out << install.err;

    Shell_Run version = Shell("'" + prefix + "/bin/trace' --version", dir.path);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Orvo Ray Trace   Version 2.12\n");

    std::string docs = prefix + "/share/doc/trace";
    for (const char *file : {"README.md", "docs/limits.md", "docs/scene-language.md",
                             "docs/demo.png", "examples/demo.dat", "examples/imagemap.gif"})
        EXPECT_TRUE(fs::exists(docs + "/" + file)) << file;

    // An installed example renders with the installed program.
    Shell_Run render = Shell("cd '" + dir.path + "' && '" + prefix + "/bin/trace' -i'" + docs +
                                 "/examples/demo.dat' +ft -oout.tga +w8 +h6",
                             dir.path);
    EXPECT_EQ(render.status, 0) << render.err;
    EXPECT_EQ(Read_File(dir.path + "/out.tga").size(), 18u + 8 * 6 * 3);

    std::string page = prefix + "/share/man/man1/trace.1";
    ASSERT_TRUE(fs::exists(page));
    EXPECT_EQ(Read_File(page), Read_File(std::string(SOURCE_DIR) + "/docs/trace.1"));
    if (!Have("man")) GTEST_SKIP() << "man is not installed";
    // The page renders, and without a complaint of the formatter.
    Shell_Run man = Shell("MANWIDTH=80 man --warnings -P cat -l '" + page + "'", dir.path);
    EXPECT_EQ(man.status, 0) << man.err;
    EXPECT_EQ(man.err, "");
    for (const char *heading : {"TRACE(1)", "SYNOPSIS", "OPTIONS", "ENVIRONMENT", "FILES",
                                "EXIT STATUS", "EXAMPLES"})
        EXPECT_NE(man.out.find(heading), std::string::npos) << heading;
}

// make demo renders the demo with anti-aliasing, from examples/ (where the
// scene finds what it reads), with the program of the build directory.
TEST(Setup, TheDemoIsRenderedWithAntialiasing) {
    Temp_Dir dir;
    ASSERT_FALSE(dir.path.empty());
    Shell_Run r = Shell(std::string("make -n -C '") + SOURCE_DIR + "' demo BUILD='" + BUILD_DIR + "'",
                        dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    size_t render = r.out.find(std::string(BUILD_DIR) + "/trace -idemo.dat");
    ASSERT_NE(render, std::string::npos) << r.out;
    std::string command = r.out.substr(render, r.out.find('\n', render) - render);
    EXPECT_NE(command.find(" +a"), std::string::npos) << command;
    EXPECT_NE(r.out.rfind("cd examples", render), std::string::npos) << r.out;
}

namespace {

void Write_Script(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(("#!/bin/sh\n" + text).c_str(), f);
    std::fclose(f);
    fs::permissions(path, fs::perms::owner_all);
}

}  // namespace

// scripts/install-deps.sh on a machine that lacks some packages, with
// dpkg-query, id, apt-get and sudo standing in for the system's, and
// nothing else on the PATH: as root it installs them; otherwise it stops
// at once with the line to run, through sudo where there is one.
TEST(Setup, MissingPackagesAreInstalledOrNamed) {
    Temp_Dir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string bin = dir.path + "/bin", with_sudo = dir.path + "/sudo";
    fs::create_directories(bin);
    fs::create_directories(with_sudo);
    Write_Script(bin + "/dpkg-query",
                 "for a; do p=$a; done\n"
                 "read -r m < '" + dir.path + "/missing'\n"  // no cat on this PATH
                 "case \" $m \" in *\" $p \"*) echo 'unknown ok not-installed' ;;\n"
                 "  *) echo 'install ok installed' ;; esac\n");
    Write_Script(bin + "/apt-get", "echo \"apt-get $*\" >> '" + dir.path + "/apt.log'\n");
    Write_Script(with_sudo + "/sudo", "exit 1\n");
    std::string script = std::string(SOURCE_DIR) + "/scripts/install-deps.sh";
    struct Case {
        const char *user;
        bool sudo;
        std::string needs, missing;
        int status;
        std::string err, apt;
    } cases[] = {
        {"1000", true, "build test", "libgtest-dev tmux", 1,
         "Missing Debian packages: libgtest-dev tmux\nInstall them with:\n"
         "    sudo apt-get install libgtest-dev tmux\n",
         ""},
        {"1000", false, "build test", "libgtest-dev tmux", 1,
         "Missing Debian packages: libgtest-dev tmux\nInstall them as root with:\n"
         "    apt-get install libgtest-dev tmux\n",
         ""},
        {"0", true, "build test", "libgtest-dev tmux", 0,
         "Installing the missing packages: libgtest-dev tmux\n",
         "apt-get update -qq\napt-get install -y -qq libgtest-dev tmux\n"},
        {"1000", true, "build", "libgtest-dev tmux", 0, "", ""},  // nothing missing
        // No need named: those of build.
        {"1000", false, "", "cmake libgtest-dev", 1,
         "Missing Debian packages: cmake\nInstall them as root with:\n    apt-get install cmake\n",
         ""},
        {"1000", true, "demo", "", 2,
         "install-deps.sh: unknown need 'demo' (build, test, ci, optional; --help)\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("user ") + c.user + (c.sudo ? " with sudo, " : ", ") + c.needs);
        Write_Script(bin + "/id", std::string("echo ") + c.user + "\n");
        Write_File(dir.path + "/missing", c.missing);
        fs::remove(dir.path + "/apt.log");
        std::string path = bin + (c.sudo ? ":" + with_sudo : "");
        Shell_Run r = Shell("PATH='" + path + "' /bin/sh '" + script + "' " + c.needs, dir.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(Read_File(dir.path + "/apt.log"), c.apt);
    }

    // --help: the header's text, the needs among it.
    Shell_Run help = Shell("/bin/sh '" + script + "' --help", dir.path);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Makes sure the Debian packages", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("\n  ci        build and test"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("set -eu"), std::string::npos) << help.out;
}
