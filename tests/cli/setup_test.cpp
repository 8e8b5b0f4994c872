// Setting the program up as a user does: a build without GoogleTest, the
// install into a prefix giving a program, a manual page, shell completion
// and the documentation that work from there, and the uninstall taking
// exactly that away again.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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

namespace {

const std::string SOURCE = SOURCE_DIR;

// Installs the build of the running tests into prefix, as `make install`
// does once the program is built: the dependency script is not run and
// nothing is rebuilt under the running tests.
Shell_Run Install(const std::string &prefix, const std::string &dir) {
    return Shell("sh '" + SOURCE + "/scripts/install-tree.sh' install '" + BUILD_DIR + "' '" + prefix + "'",
                 dir);
}

Shell_Run Uninstall(const std::string &prefix, const std::string &dir) {
    return Shell("make -s -C '" + SOURCE + "' uninstall PREFIX='" + prefix + "'", dir);
}

// Every path below root with its kind and, for a file, its bytes: what
// "as it was" means for a directory.
std::string Tree(const std::string &root) {
    std::vector<std::string> entries;
    if (!fs::exists(root)) return "(none)";
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        std::string name = fs::relative(entry.path(), root).string();
        entries.push_back(entry.is_directory() ? name + "/" : name + " = " + Read_File(entry.path().string()));
    }
    std::sort(entries.begin(), entries.end());
    std::string text;
    for (const std::string &e : entries) text += e + "\n";
    return text;
}

}  // namespace

TEST(Setup, InstallGivesAWorkingProgramManualAndDocs) {
    Temp_Dir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string prefix = dir.path + "/usr";
    Shell_Run install = Install(prefix, dir.path);
    ASSERT_EQ(install.status, 0) << install.out << install.err;

    Shell_Run version = Shell("'" + prefix + "/bin/trace' --version", dir.path);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Orvo Ray Trace   Version 2.12\n");

    std::string docs = prefix + "/share/doc/trace";
    for (const char *file : {"README.md", "docs/limits.md", "docs/scene-language.md", "docs/demo.png",
                             "docs/slurm-bands.sh", "examples/demo.dat", "examples/imagemap.gif",
                             "examples/render-all.sh", "scripts/render-bands.sh"})
        EXPECT_TRUE(fs::exists(docs + "/" + file)) << file;
    EXPECT_EQ(Read_File(prefix + "/share/bash-completion/completions/trace"),
              Read_File(SOURCE + "/scripts/trace-completion.bash"));

    // The documentation is the checkout's own files, and no picture
    // rendered into the checkout (make demo's demo.tga and demo.png) comes
    // with it: examples/ holds scenes, what they read and the script.
    for (const auto &entry : fs::recursive_directory_iterator(docs)) {
        if (entry.is_directory()) continue;
        std::string name = fs::relative(entry.path(), docs).string();
        if (name == "install-manifest.txt") continue;
        SCOPED_TRACE(name);
        EXPECT_EQ(Read_File(entry.path().string()), Read_File(SOURCE + "/" + name));
        std::string extension = entry.path().extension().string();
        if (name.rfind("examples/", 0) == 0) {
            EXPECT_TRUE(extension == ".dat" || extension == ".inc" || extension == ".gif" ||
                        name == "examples/render-all.sh");
        }
    }
    for (const char *script : {"docs/slurm-bands.sh", "examples/render-all.sh", "scripts/render-bands.sh"})
        EXPECT_TRUE((fs::status(docs + "/" + script).permissions() & fs::perms::owner_exec) != fs::perms::none)
            << script;

    // An installed example renders with the installed program.
    Shell_Run render = Shell("cd '" + dir.path + "' && '" + prefix + "/bin/trace' -i'" + docs +
                                 "/examples/demo.dat' +ft -oout.tga +w8 +h6",
                             dir.path);
    EXPECT_EQ(render.status, 0) << render.err;
    EXPECT_EQ(Read_File(dir.path + "/out.tga").size(), 18u + 8 * 6 * 3);

    std::string page = prefix + "/share/man/man1/trace.1";
    ASSERT_TRUE(fs::exists(page));
    EXPECT_EQ(Read_File(page), Read_File(SOURCE + "/docs/trace.1"));
    if (!Have("man")) GTEST_SKIP() << "man is not installed";
    // The page renders, and without a complaint of the formatter.
    Shell_Run man = Shell("MANWIDTH=80 man --warnings -P cat -l '" + page + "'", dir.path);
    EXPECT_EQ(man.status, 0) << man.err;
    EXPECT_EQ(man.err, "");
    for (const char *heading : {"TRACE(1)", "SYNOPSIS", "OPTIONS", "ENVIRONMENT", "FILES",
                                "EXIT STATUS", "EXAMPLES"})
        EXPECT_NE(man.out.find(heading), std::string::npos) << heading;
}

// The installed scripts, run from their installed place with no trace on
// the PATH and no checkout around them, use the trace installed with them.
TEST(Setup, InstalledScriptsRunTheInstalledProgram) {
    Temp_Dir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string prefix = dir.path + "/usr";
    Shell_Run install = Install(prefix, dir.path);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    std::string docs = prefix + "/share/doc/trace", examples = docs + "/examples";
    const std::string path = "PATH=/usr/bin:/bin ORVO_THREADS=2 ";
    const std::string scene = " -- -i'" + examples + "/demo.dat' +l'" + examples + "' +ft +w24 +h18 +a";

    Shell_Run dry = Shell("cd '" + dir.path + "' && " + path + "bash '" + docs +
                              "/scripts/render-bands.sh' -D -n 2 -o joined.tga" + scene,
                          dir.path);
    ASSERT_EQ(dry.status, 0) << dry.err;
    std::string installed = fs::canonical(prefix).string();
    installed += "/bin/trace -i";
    EXPECT_NE(dry.out.find('\n' + installed), std::string::npos) << dry.out;

    if (Have("parallel")) {
        Shell_Run bands = Shell("cd '" + dir.path + "' && " + path + "bash '" + docs +
                                    "/scripts/render-bands.sh' -n 3 -o joined.tga" + scene,
                                dir.path);
        ASSERT_EQ(bands.status, 0) << bands.out << bands.err;
        Shell_Run whole = Shell("cd '" + dir.path + "' && '" + prefix + "/bin/trace'" +
                                    scene.substr(3) + " -owhole.tga",
                                dir.path);
        ASSERT_EQ(whole.status, 0) << whole.err;
        EXPECT_EQ(Read_File(dir.path + "/joined.tga").size(), 18u + 24 * 18 * 3);
        EXPECT_EQ(Read_File(dir.path + "/joined.tga"), Read_File(dir.path + "/whole.tga"));
    }

    Shell_Run gallery = Shell("cd '" + dir.path + "' && " + path + "QUALITIES=5 OPTIONS= sh '" + examples +
                                  "/render-all.sh' -w 8 -h 6 gallery",
                              dir.path);
    ASSERT_EQ(gallery.status, 0) << gallery.out << gallery.err;
    for (const char *picture : {"demo.png", "imagemap.png", "quality-5.png"}) {
        std::string bytes = Read_File(dir.path + "/gallery/" + picture);
        EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n") << picture;
    }
}

// make uninstall takes away what the install brought, the directories it
// made included, and leaves what was there before: also after an install
// over an earlier one, and around a file of someone else's.
TEST(Setup, UninstallLeavesThePrefixAsItWas) {
    Temp_Dir dir;
    ASSERT_FALSE(dir.path.empty());

    // A prefix that does not exist yet is gone again.
    std::string fresh = dir.path + "/fresh";
    ASSERT_EQ(Install(fresh, dir.path).status, 0);
    Shell_Run r = Uninstall(fresh, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(fresh));

    // A prefix with files and empty directories of its own, among them
    // ones the install puts files into, installed into twice.
    std::string prefix = dir.path + "/usr";
    Write_File(prefix + "/bin/other", "another program\n");
    fs::create_directories(prefix + "/share/man/man1");
    fs::create_directories(prefix + "/share/doc/other");
    std::string before = Tree(prefix);
    ASSERT_EQ(Install(prefix, dir.path).status, 0);
    ASSERT_EQ(Install(prefix, dir.path).status, 0);
    ASSERT_TRUE(fs::exists(prefix + "/share/man/man1/trace.1"));
    r = Uninstall(prefix, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Tree(prefix), before);

    // A file put into an installed directory keeps that directory.
    ASSERT_EQ(Install(prefix, dir.path).status, 0);
    Write_File(prefix + "/share/doc/trace/examples/mine.dat", "{ my scene }\n");
    r = Uninstall(prefix, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("kept " + prefix + "/share/doc/trace/examples"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(prefix + "/share/doc/trace/examples/mine.dat"));
    EXPECT_FALSE(fs::exists(prefix + "/bin/trace"));

    // Nothing recorded: nothing removed.
    r = Uninstall(dir.path + "/empty", dir.path);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("nothing recorded as installed"), std::string::npos) << r.err;
}

// make demo renders the demo with anti-aliasing, from examples/ (where the
// scene finds what it reads), with the program of the build directory:
// once into a Targa file and once into a PNG picture that any viewer opens.
TEST(Setup, TheDemoIsRenderedWithAntialiasing) {
    Temp_Dir dir;
    ASSERT_FALSE(dir.path.empty());
    Shell_Run r = Shell(std::string("make -n -C '") + SOURCE_DIR + "' demo BUILD='" + BUILD_DIR + "'",
                        dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *output : {" +fT -odemo.tga ", " +fp -odemo.png "}) {
        SCOPED_TRACE(output);
        size_t render = r.out.find(std::string(BUILD_DIR) + "/trace -idemo.dat" + output);
        ASSERT_NE(render, std::string::npos) << r.out;
        std::string command = r.out.substr(render, r.out.find('\n', render) - render);
        EXPECT_NE(command.find(" +a"), std::string::npos) << command;
        EXPECT_NE(r.out.rfind("cd examples", render), std::string::npos) << r.out;
    }
}

// Bash completion, as bash calls it: the completion file sourced, the
// words of the command line in COMP_WORDS, and the function's answer read
// from COMPREPLY. dir, where it runs, is a directory of a Temp_Dir.
std::string Complete(const std::string &words, int word, const std::string &dir) {
    Shell_Run r = Shell("cd '" + dir + "' && bash --norc --noprofile -c 'source \"$0\"; COMP_WORDS=(" + words +
                            "); COMP_CWORD=" + std::to_string(word) +
                            "; _trace; printf \"%s\\n\" \"${COMPREPLY[@]}\" | LC_ALL=C sort' '" + SOURCE +
                            "/scripts/trace-completion.bash'",
                        fs::path(dir).parent_path().string());  // its output files not among dir's
    EXPECT_EQ(r.err, "");
    return r.out;
}

TEST(Setup, BashCompletesOptionLettersWordsAndFiles) {
    if (!Have("bash")) GTEST_SKIP() << "bash is not installed";
    Temp_Dir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string files = dir.path + "/files";
    Write_File(files + "/first.dat", "");
    Write_File(files + "/frames/one.dat", "");
    Write_File(files + "/notes.txt", "");
    struct Case {
        std::string words;  // the command line, in bash's quoting
        int word;           // the word being completed
        std::string expected;
    } cases[] = {
        {"trace +f", 1, "+fd\n+fp\n+fr\n+ft\n"},
        {"trace -f", 1, "-fd\n-fp\n-fr\n-ft\n"},
        {"trace +fp", 1, "+fp\n"},
        {"trace +q", 1, "+q0\n+q1\n+q2\n+q3\n+q4\n+q5\n+q6\n+q7\n+q8\n+q9\n"},
        {"trace +d", 1, "+d0\n+d1\n+d2\n+d3\n+d4\n+d5\n+d6\n+d7\n+d8\n+d9\n+dA\n+dB\n+dC\n+dD\n+dE\n"
                        "+dF\n+dG\n+dT\n"},
        {"trace +", 1, "+a\n+b\n+c\n+d\n+e\n+f\n+h\n+i\n+l\n+o\n+p\n+q\n+s\n+u\n+v\n+w\n+x\n+z\n"},
        {"trace --ex", 1, "--exact-band\n"},
        {"trace +w320 --he", 2, "--help\n"},
        {"trace +if", 1, "+ifirst.dat\n+iframes/\n"},
        {"trace +ifr", 1, "+iframes/\n"},
        {"trace -o", 1, "-ofirst.dat\n-oframes/\n-onotes.txt\n"},
        {"trace +l", 1, "+lframes/\n"},
        {"trace fi", 1, "first.dat\n"},            // an option file
        {"trace --join out.tga n", 3, "notes.txt\n"},
        {"trace +w32", 1, "\n"},  // a number: nothing to offer
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(Complete(c.words, c.word, files), c.expected);
    }
}

// Every -- word that trace --help lists is completed, so that a word added
// to the program without the completion shows here.
TEST(Setup, BashCompletesEveryWordOfTheHelp) {
    if (!Have("bash")) GTEST_SKIP() << "bash is not installed";
    Temp_Dir dir;
    ASSERT_FALSE(dir.path.empty());
    fs::create_directories(dir.path + "/files");
    Trace_Run help = Run_Trace({"--help"});
    ASSERT_EQ(help.status, 0);
    std::string offered = Complete("trace --", 1, dir.path + "/files");
    std::istringstream lines(help.out);
    std::string line;
    int words = 0;
    while (std::getline(lines, line)) {
        size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line.compare(start, 2, "--") != 0 || start + 2 >= line.size() ||
            !std::isalpha(static_cast<unsigned char>(line[start + 2])))
            continue;
        std::string word = line.substr(start, line.find_first_of(" =", start) - start);
        words++;
        EXPECT_NE(offered.find(word + "\n"), std::string::npos) << word << " is not completed:\n" << offered;
    }
    EXPECT_GE(words, 4) << help.out;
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
