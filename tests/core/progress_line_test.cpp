// The progress line driven by a fake clock: nothing for a render that ends
// before the first draw, elapsed time and time left once drawn, an estimate
// that follows the cost of the lines being traced now, and the line taken
// off at the end.
#include "core/progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/settings.h"

namespace {

long Now_Ms = 0;
std::string Written;

double Fake_Clock() { return Now_Ms / 1000.0; }
void Fake_Write(const char *text, size_t length) { Written.append(text, length); }
const Progress_Hooks FAKE = {Fake_Clock, Fake_Write};

class Progress_Line : public ::testing::Test {
protected:
    void SetUp() override {
        saved_options_ = Options;
        Options = 0;
        Now_Ms = 1000000;  // any start
        Written.clear();
        Progress_Set_Hooks(&FAKE);
    }
    void TearDown() override {
        Progress_End();
        Progress_Set_Hooks(nullptr);
        Options = saved_options_;
    }
    // Renders lines that take the given milliseconds each.
    static void Lines(int count, long milliseconds) {
        for (int i = 0; i < count; i++) {
            Now_Ms += milliseconds;
            Progress_Line_Done();
        }
    }

private:
    unsigned saved_options_ = 0;
};

// The lines drawn: the text after each carriage return that starts one.
std::vector<std::string> Draws(const std::string &written) {
    std::vector<std::string> draws;
    size_t at = 0;
    while ((at = written.find('\r', at)) != std::string::npos) {
        size_t end = written.find('\r', at + 1);
        std::string text = written.substr(at + 1, end == std::string::npos ? end : end - at - 1);
        size_t last = text.find_last_not_of(' ');
        if (last != std::string::npos) draws.push_back(text.substr(0, last + 1));
        at = at + 1;
    }
    return draws;
}

struct Drawn {
    int done = -1, total = -1;
    int elapsed = -1, left = -1;  // seconds
};

Drawn Parse(const std::string &line) {
    Drawn d;
    int percent, em, es, lm, ls;
    if (std::sscanf(line.c_str(), "%d%%  %d/%d lines  %d:%d elapsed  %d:%d left", &percent, &d.done,
                    &d.total, &em, &es, &lm, &ls) == 7) {
        d.elapsed = em * 60 + es;
        d.left = lm * 60 + ls;
    }
    return d;
}

}  // namespace

TEST_F(Progress_Line, NothingForARenderThatEndsBeforeTheFirstDraw) {
    Progress_Start(0, 240);
    Lines(240, 1);  // 0.24 s
    Progress_End();
    EXPECT_EQ(Written, "");
}

TEST_F(Progress_Line, NothingWithVerboseOrDisplayOrNoLines) {
    for (unsigned options : {OPTION_VERBOSE, OPTION_DISPLAY}) {
        Options = options;
        Progress_Start(0, 10);
        Lines(10, 1000);
        Progress_End();
    }
    Options = 0;
    Progress_Start(5, 5);
    Lines(3, 1000);
    Progress_End();
    EXPECT_EQ(Written, "");
}

TEST_F(Progress_Line, DrawnWithElapsedAndLeftThenTakenOff) {
    Progress_Start(-1, 99);  // 100 lines, the first one the extra line of +a
    Lines(20, 12);           // 0.24 s: not yet
    EXPECT_EQ(Written, "");
    Lines(1, 12);  // 0.252 s: 21 lines at 12 ms, 79 left, 0.948 s
    EXPECT_EQ(Written, "\r 21%  21/100 lines  0:00 elapsed  0:01 left");
    Lines(1, 12);  // redrawn only every quarter of a second
    EXPECT_EQ(Draws(Written).size(), 1u);
    Lines(78, 1000);  // 78.264 s in all
    std::vector<std::string> draws = Draws(Written);
    ASSERT_GE(draws.size(), 70u);
    EXPECT_EQ(draws.back(), "100%  100/100 lines  1:18 elapsed  0:00 left");
    // A shorter line blanks out the end of the longer one before it, and the
    // end takes the line off, leaving the cursor at the start.
    size_t width = 0;
    size_t at = 0;
    while ((at = Written.find('\r', at)) != std::string::npos) {
        size_t end = Written.find('\r', at + 1);
        if (end == std::string::npos) break;
        EXPECT_GE(end - at - 1, width);
        width = end - at - 1;
        at = end;
    }
    Progress_End();
    std::string blank(draws.back().size() + 2, ' ');
    blank.front() = blank.back() = '\r';
    ASSERT_GE(Written.size(), blank.size());
    EXPECT_EQ(Written.substr(Written.size() - blank.size()), blank);
}

// Half a picture of sky at 10 ms a line, then floor at 1 s a line. Time per
// line so far times lines left would say 8 s where 20 are left at line 80;
// the estimate follows the lines traced now.
TEST_F(Progress_Line, TheEstimateFollowsTheCostOfTheRecentLines) {
    Progress_Start(0, 100);
    Lines(50, 10);
    Lines(50, 1000);
    int checked = 0;
    for (const std::string &line : Draws(Written)) {
        Drawn d = Parse(line);
        ASSERT_EQ(d.total, 100) << line;
        if (d.done < 80) continue;
        int truth = 100 - d.done;  // seconds: the floor lines left
        EXPECT_NEAR(d.left, truth, 0.2 * truth + 1) << line;
        checked++;
    }
    EXPECT_EQ(checked, 21);
}

// Lines that finish in bursts (render threads) are not lines of no time.
TEST_F(Progress_Line, BurstsOfLinesAreAveragedOverTheirTime) {
    Progress_Start(0, 400);
    for (int burst = 0; burst < 50; burst++) {
        Now_Ms += 800;  // eight lines of 100 ms each, committed together
        for (int i = 0; i < 8; i++) Progress_Line_Done();
    }
    std::vector<std::string> draws = Draws(Written);
    ASSERT_GE(draws.size(), 40u);
    for (size_t i = draws.size() / 2; i < draws.size(); i++) {
        Drawn d = Parse(draws[i]);
        double truth = (400 - d.done) * 0.1;
        EXPECT_NEAR(d.left, truth, 0.1 * truth + 1) << draws[i];
    }
}
