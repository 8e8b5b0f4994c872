// How many threads render: the setting ORVO_THREADS, or the cores.
#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>
#include <string>

#include "render/render_crew.h"

namespace {

int Cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    return CPU_COUNT(&set);
}

class Environment_Guard {
public:
    Environment_Guard() {
        const char *old = std::getenv("ORVO_THREADS");
        had_ = old != nullptr;
        if (had_) old_ = old;
    }
    ~Environment_Guard() {
        if (had_)
            setenv("ORVO_THREADS", old_.c_str(), 1);
        else
            unsetenv("ORVO_THREADS");
    }

private:
    bool had_;
    std::string old_;
};

}  // namespace

TEST(Workers, TheThreadCountComesFromTheEnvironmentOrTheCores) {
    Environment_Guard guard;
    int cores = Cores();
    struct Case {
        const char *setting;  // null: unset
        int threads;
    };
    const Case cases[] = {
        {nullptr, cores}, {"", cores},   {"1", 1},       {"3", 3},        {" 12 ", 12},
        {"0", cores},     {"-2", cores}, {"four", cores}, {"4x", cores},  {"100000", 256},
    };
    for (const Case &c : cases) {
        if (c.setting == nullptr)
            unsetenv("ORVO_THREADS");
        else
            setenv("ORVO_THREADS", c.setting, 1);
        EXPECT_EQ(Render_Thread_Count(), c.threads) << (c.setting ? c.setting : "(unset)");
    }
}

