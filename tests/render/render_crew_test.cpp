// The crew of render threads: how many render, and the jobs they run for
// the lines around an exact band.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/fatal.h"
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


TEST(Workers, EveryJobRunsOnceOnAHelperWhileTheCallerWaits) {
    const std::thread::id caller = std::this_thread::get_id();
    struct Case {
        int count, threads;
    };
    // More threads than jobs, one thread, many jobs each; and again, on the
    // helpers the runs before left idle.
    for (Case c : {Case{3, 8}, Case{40, 1}, Case{500, 4}, Case{500, 4}}) {
        SCOPED_TRACE(testing::Message() << c.count << " jobs on " << c.threads);
        std::vector<std::atomic<int>> runs(static_cast<size_t>(c.count));
        std::atomic<int> on_caller{0}, not_deferred{0}, out_of_range{0};
        bool ran = Run_Render_Jobs(c.count, c.threads, [&](int i) {
            if (i < 0 || i >= c.count) {
                out_of_range++;
                return;
            }
            // The last job taken runs long: the caller must wait for it.
            if (i == c.count - 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            runs[static_cast<size_t>(i)]++;
            if (std::this_thread::get_id() == caller) on_caller++;
            if (!Defer_Fatal_Errors) not_deferred++;
        });
        EXPECT_TRUE(ran);
        for (int i = 0; i < c.count; i++) EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << i;
        EXPECT_EQ(out_of_range.load(), 0);
        EXPECT_EQ(on_caller.load(), 0);
        EXPECT_EQ(not_deferred.load(), 0);
    }
    EXPECT_TRUE(Run_Render_Jobs(0, 4, [](int) { ADD_FAILURE() << "a job of none ran"; }));
}
