// docs/slurm-bands.sh: the first commands of docs/distributed.md, copied
// as they stand, run from a directory laid out like the checkout, with a
// stand-in for sbatch that runs each job at once as Slurm would: the tasks
// of the array one after another with Slurm's variables, the log of each
// where --output says (a task whose log folder is missing fails), and a job
// that waits on a failed one cancelled with --kill-on-invalid-dep=yes,
// left pending without.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "cli.h"

namespace {

namespace fs = std::filesystem;

const std::string SOURCE = SOURCE_DIR;

const char *const SBATCH = R"SH(#!/bin/bash
state=$SBATCH_STATE
parsable=0 cpus= dependency= kill=0 wrap= output= script=
while [ $# -gt 0 ]; do
    case $1 in
    --parsable) parsable=1 ;;
    --cpus-per-task=*) cpus=${1#*=} ;;
    --dependency=*) dependency=${1#*=} ;;
    --kill-on-invalid-dep=yes) kill=1 ;;
    --job-name=*) ;;
    --output=*) output=${1#*=} ;;
    --wrap) wrap=$2; shift ;;
    -*) echo "sbatch: unexpected $1" >&2; exit 2 ;;
    *) script=$1 ;;
    esac
    shift
done
id=$(($(cat "$state/last" 2>/dev/null || echo 0) + 1))
echo $id >"$state/last"
if [ -n "$script" ]; then
    directive() { sed -n "s/^#SBATCH --$1=//p" "$script" | tail -n 1; }
    array=$(directive array)
    [ -n "$cpus" ] || cpus=$(directive cpus-per-task)
    [ -n "$output" ] || output=$(directive output)
    first=${array%-*} last=${array#*-}
    for ((task = first; task <= last; task++)); do
        log=${output//%A/$id}
        log=${log//%a/$task}
        if ! [ -d "$(dirname "$log")" ]; then
            echo failed >"$state/$id"
            continue
        fi
        SLURM_ARRAY_TASK_ID=$task SLURM_ARRAY_TASK_COUNT=$((last - first + 1)) \
            SLURM_ARRAY_TASK_MIN=$first SLURM_SUBMIT_DIR=$PWD SLURM_CPUS_PER_TASK=$cpus \
            bash "$script" >"$log" 2>&1 </dev/null || echo failed >"$state/$id"
    done
    [ -f "$state/$id" ] || echo completed >"$state/$id"
else
    waits_on=${dependency#afterok:}
    if [ "$(cat "$state/$waits_on")" != completed ]; then
        if [ $kill = 1 ]; then echo cancelled >"$state/$id"; else echo pending >"$state/$id"; fi
    else
        log=${output//%j/$id}
        if sh -c "$wrap" >"${log:-/dev/null}" 2>&1 </dev/null; then
            echo completed >"$state/$id"
        else
            echo failed >"$state/$id"
        fi
    fi
fi
if [ $parsable = 1 ]; then echo $id; else echo "Submitted batch job $id"; fi
)SH";

// The first block of indented lines after the "## Slurm" heading.
std::string First_Commands() {
    std::istringstream in(Read_File(SOURCE + "/docs/distributed.md"));
    std::string line, block;
    bool in_section = false;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            if (in_section) break;
            in_section = line == "## Slurm";
        } else if (in_section && line.rfind("    ", 0) == 0) {
            block += line.substr(4) + "\n";
        } else if (in_section && !block.empty()) {
            break;
        }
    }
    return block;
}

struct Commands_Run {
    int status;
    std::string out, err;
};

// Runs the commands with bash in dir, the stand-in first on the PATH.
Commands_Run Run_Commands(const std::string &commands, const std::string &dir) {
    Write_File(dir + "/commands.sh", commands);
    std::string command = "cd '" + dir + "/checkout' && PATH='" + dir + "/bin':\"$PATH\" SBATCH_STATE='" + dir +
                          "/state' ORVO_THREADS=2 bash '" + dir + "/commands.sh' >'" + dir + "/out' 2>'" + dir +
                          "/err' </dev/null";
    int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Read_File(dir + "/out"), Read_File(dir + "/err")};
}

// A directory laid out like a built checkout; with_scene false leaves the
// scene of the commands out, so that every band fails.
std::string Fixture(const std::string &root, bool with_scene) {
    fs::create_directories(root + "/bin");
    fs::create_directories(root + "/state");
    Write_File(root + "/bin/sbatch", SBATCH);
    fs::permissions(root + "/bin/sbatch", fs::perms::owner_all);
    std::string checkout = root + "/checkout";
    fs::create_directories(checkout + "/build");
    fs::create_directories(checkout + "/docs");
    fs::create_symlink(TRACE_BINARY, checkout + "/build/trace");
    fs::copy_file(SOURCE + "/docs/slurm-bands.sh", checkout + "/docs/slurm-bands.sh");
    if (with_scene) fs::create_directory_symlink(EXAMPLES_DIR, checkout + "/examples");
    return checkout;
}

struct Temp_Dir {
    std::string path;
    Temp_Dir() {
        path = New_Test_Directory("trace-slurm");
    }
    ~Temp_Dir() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

}  // namespace

// The script's own first lines give the same commands as the guide.
TEST(Slurm_Bands, TheScriptAndTheGuideGiveTheSameCommands) {
    std::string commands = First_Commands();
    ASSERT_NE(commands.find("sbatch --parsable"), std::string::npos) << commands;
    std::string header;
    std::istringstream in(Read_File(SOURCE + "/docs/slurm-bands.sh"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("#   ", 0) == 0) header += line.substr(4) + "\n";
    EXPECT_NE(header.find(commands), std::string::npos) << "guide:\n" << commands << "script:\n" << header;
}

TEST(Slurm_Bands, TheFirstCommandsRenderAndJoinTheWholePicture) {
    Temp_Dir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string checkout = Fixture(dir.path, true);
    Commands_Run r = Run_Commands(First_Commands(), dir.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Read_File(dir.path + "/state/1"), "completed\n") << Read_File(checkout + "/slurm-logs/band-1_0.log");
    EXPECT_EQ(Read_File(dir.path + "/state/2"), "completed\n") << Read_File(checkout + "/slurm-logs/join-2.log");

    // Eight bands of 60 lines, each with its log in the folder of logs;
    // the band files are gone after the join.
    for (int task = 0; task < 8; task++) {
        std::string log = Read_File(checkout + "/slurm-logs/band-1_" + std::to_string(task) + ".log");
        std::string lines = "lines " + std::to_string(60 * task) + " to " + std::to_string(60 * task + 59);
        EXPECT_NE(log.find(lines), std::string::npos) << log;
    }
    EXPECT_FALSE(fs::exists(checkout + "/bands"));

    Trace_Run whole = Run_Trace({"-i" + std::string(EXAMPLES_DIR) + "/demo.dat", "+l" + std::string(EXAMPLES_DIR),
                                 "+ft", "+w640", "+h480", "+a", "-owhole.tga"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::string joined = Read_File(checkout + "/demo.tga");
    EXPECT_EQ(joined.size(), 18u + 640 * 480 * 3);
    EXPECT_TRUE(joined == whole.file("whole.tga")) << "the joined picture differs from the whole render";
}

// Bands that fail (here for want of the scene) say why in their logs, and
// the join is cancelled rather than left waiting.
TEST(Slurm_Bands, FailedBandsCancelTheJoin) {
    Temp_Dir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string checkout = Fixture(dir.path, false);
    Commands_Run r = Run_Commands(First_Commands(), dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Read_File(dir.path + "/state/1"), "failed\n");
    EXPECT_EQ(Read_File(dir.path + "/state/2"), "cancelled\n");
    EXPECT_NE(Read_File(checkout + "/slurm-logs/band-1_3.log").find("cannot read the scene examples/demo.dat"),
              std::string::npos)
        << Read_File(checkout + "/slurm-logs/band-1_3.log");
    EXPECT_FALSE(fs::exists(checkout + "/demo.tga"));
}
