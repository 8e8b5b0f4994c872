// The lines around an exact band.
//
// Above: a pixel of a line ends its line's pass with its one-ray colour or
// its nine-ray one. Which, depends on the pass over its line and on the
// line above as that one ended its pass. Here the passes are run over a few
// lines above the band with three states per pixel: one ray, nine rays, or
// either. The top line is "either" everywhere (nothing is known of what
// lies above it) unless it is the whole render's extra line -1, which is
// compared with nothing above. A comparison is certain when every colour
// its pixels can have gives the same answer. When a pixel of the line
// above the band stays uncertain, the lines traced reach twice as far up,
// to line -1 at most, where nothing is uncertain.
//
// Below: the line below supersamples a pixel of the last line where their
// colours differ by the threshold; nothing else of it matters, unless the
// order of the rays does (the random generator, the text of +z): then the
// line below has the whole render's pass.
//
// Pixels are traced once each, ahead on the render threads where that
// pays, and taken (their statistics, text and failure) in one order, the
// same on any number of threads.
#include "render/exact_band.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/colour.h"
#include "core/fatal.h"
#include "core/progress_line.h"
#include "core/settings.h"
#include "core/statistics.h"
#include "core/text_output.h"
#include "geometry/intersection_queue.h"
#include "render/antialiasing.h"
#include "render/picture_lines.h"
#include "render/render_crew.h"
#include "render/render_order.h"

namespace {

// A pixel's colour by one ray or by nine, traced here or ahead. Kept small:
// a deep look-back holds every pixel of the lines it traced.
struct Traced {
    Colour colour{};
    bool ready = false;  // traced
    bool taken = false;  // its statistics and text are the main thread's
    int ahead = -1;      // what tracing it ahead left, until it is taken
};

// What tracing a pixel on a render thread leaves besides its colour.
struct Ahead {
    Statistics stats{};
    std::string text;
    std::optional<Render_Failure> failure;
};

struct Context_Line {
    std::vector<Traced> single, super;
};

struct Job {
    Traced *record;
    bool super;
    int x, y;
};

void trace(const Job &job) {
    if (job.super)
        Supersample(&job.record->colour, job.x, job.y, Frame.Screen_Width, Frame.Screen_Height);
    else
        Trace_Pixel(job.x, job.y, &job.record->colour);
}

// Traces the jobs on the render threads, when the render may use them,
// leaving the rest of each in aheads; otherwise they are traced one by one
// as they are taken.
void trace_ahead(const std::vector<Job> &jobs, std::vector<Ahead> &aheads) {
    if (jobs.size() < 2 || Render_Order_Matters()) return;
    int threads = Render_Thread_Count();
    if (threads <= 1) return;
    const size_t base = aheads.size();
    aheads.resize(base + jobs.size());
    Run_Render_Jobs(static_cast<int>(jobs.size()), threads, [&](int i) {
        const Job &job = jobs[static_cast<size_t>(i)];
        Ahead &ahead = aheads[base + static_cast<size_t>(i)];
        Stats = Statistics{};
        Captured_Output = &ahead.text;
        try {
            trace(job);
        } catch (Render_Failure &failure) {
            ahead.failure = std::move(failure);
            pq_init();  // the queues the failed ray held
        }
        Captured_Output = nullptr;
        ahead.stats = Stats;
        job.record->ahead = static_cast<int>(base) + i;
        job.record->ready = true;
    });
}

const Colour &take(const Job &job, std::vector<Ahead> &aheads) {
    Traced &record = *job.record;
    if (!record.ready) {
        Poll_Early_Exit();
        trace(job);
        record.ready = record.taken = true;
    } else if (!record.taken) {
        record.taken = true;
        Ahead &ahead = aheads[static_cast<size_t>(record.ahead)];
        if (!ahead.text.empty()) {
            Progress_Clear();
            std::fwrite(ahead.text.data(), 1, ahead.text.size(), stdout);
        }
        if (ahead.failure) Fail(*ahead.failure);
        Add_Statistics(&Stats, &ahead.stats);
        ahead.text = std::string();
    }
    return record.colour;
}

constexpr int LINES_AT_A_TIME = 16;

// The colours a pixel can have at the end of its line's pass.
enum Status : unsigned char { SINGLE = 1, SUPER = 2, EITHER = SINGLE | SUPER };
enum Answer { NO, YES, UNSURE };

class Lines_Above {
public:
    explicit Lines_Above(int band_first)
        : band_first_(band_first),
          width_(Frame.Screen_Width),
          threshold_(Frame.Threshold),
          top_(band_first) {}

    // The status of each pixel of the line above the band.
    std::vector<unsigned char> run() {
        for (int depth = 2;; depth *= 2) {
            reach_up(std::max(-1, band_first_ - depth));
            std::vector<unsigned char> status = passes();
            if (top_ == -1 ||
                std::none_of(status.begin(), status.end(), [](unsigned char s) { return s == EITHER; }))
                return status;
        }
    }

    const Colour &colour(int x, unsigned char status) {
        return status == SUPER ? super(x, band_first_ - 1) : single(x, band_first_ - 1);
    }

private:
    Context_Line &line(int y) { return lines_[static_cast<size_t>(y - top_)]; }
    // Every single of the lines traced is taken when they are traced.
    const Colour &single(int x, int y) { return line(y).single[static_cast<size_t>(x)].colour; }
    const Colour &super(int x, int y) {
        return take(Job{&line(y).super[static_cast<size_t>(x)], true, x, y}, super_aheads_);
    }

    // Traces the lines from top up to the old top, and, ahead, the pixels
    // of them that are likely to be supersampled.
    void reach_up(int top) {
        int old_top = top_;
        for (int y = old_top - 1; y >= top; y--) {
            lines_.emplace_front();
            lines_.front().single.resize(static_cast<size_t>(width_));
            lines_.front().super.resize(static_cast<size_t>(width_));
        }
        top_ = top;
        // A few lines at a time, so that what the threads leave stays small.
        std::vector<Job> jobs;
        for (int chunk = top; chunk < old_top; chunk += LINES_AT_A_TIME) {
            jobs.clear();
            for (int y = chunk; y < std::min(old_top, chunk + LINES_AT_A_TIME); y++)
                for (int x = 0; x < width_; x++)
                    jobs.push_back(Job{&line(y).single[static_cast<size_t>(x)], false, x, y});
            std::vector<Ahead> aheads;
            trace_ahead(jobs, aheads);
            for (const Job &job : jobs) take(job, aheads);
        }

        jobs.clear();
        for (int y = top; y < old_top; y++) {
            for (int x = 0; x < width_; x++) {
                // The top line is compared by both its colours.
                bool wanted = y == top && top >= 0;
                const Colour &c = single(x, y);
                auto differs = [&](int nx, int ny) {
                    return nx >= 0 && nx < width_ && ny >= top && ny < band_first_ &&
                           Colour_Distance(&single(nx, ny), &c) >= threshold_;
                };
                wanted = wanted || differs(x - 1, y) || differs(x + 1, y) || differs(x, y - 1) ||
                         differs(x, y + 1);
                if (wanted) jobs.push_back(Job{&line(y).super[static_cast<size_t>(x)], true, x, y});
            }
        }
        trace_ahead(jobs, super_aheads_);
    }

    // The answer to "distance ≥ threshold" between pixel (x, y), which may
    // have the colours of status, and the colour c.
    Answer compare(unsigned char status, int x, int y, const Colour &c) {
        bool yes = false, no = false;
        if (status & SINGLE) (Colour_Distance(&single(x, y), &c) >= threshold_ ? yes : no) = true;
        if (status & SUPER) (Colour_Distance(&super(x, y), &c) >= threshold_ ? yes : no) = true;
        return yes && no ? UNSURE : yes ? YES : NO;
    }

    // The pass of the anti-aliasing over line y (Antialias_Pixel), on
    // statuses; above is null for the extra line -1.
    void pass(int y, const std::vector<unsigned char> *above, std::vector<unsigned char> &status) {
        for (int x = 0; x < width_; x++) {
            const Colour c = single(x, y);
            Answer left = NO, up = NO;
            if (x > 0) {
                left = compare(status[static_cast<size_t>(x - 1)], x - 1, y, c);
                if (left == YES) status[static_cast<size_t>(x - 1)] = SUPER;
            }
            if (above != nullptr) up = compare((*above)[static_cast<size_t>(x)], x, y - 1, c);
            status[static_cast<size_t>(x)] = left == YES || up == YES  ? SUPER
                                             : left == NO && up == NO ? SINGLE
                                                                      : EITHER;
        }
    }

    std::vector<unsigned char> passes() {
        std::vector<unsigned char> above, status(static_cast<size_t>(width_), EITHER);
        if (top_ == -1) pass(-1, nullptr, status);
        for (int y = top_ + 1; y < band_first_; y++) {
            above.swap(status);
            status.assign(static_cast<size_t>(width_), SINGLE);
            pass(y, &above, status);
        }
        return status;
    }

    const int band_first_, width_;
    const double threshold_;
    int top_;                          // the top line traced
    std::deque<Context_Line> lines_;  // lines top_ to band_first_ - 1
    std::vector<Ahead> super_aheads_;
};

bool exact_antialiased_band() {
    return Exact_Band && (Options & OPTION_ANTIALIAS) && First_Line < Last_Line;
}

}  // namespace

bool Band_Needs_Line_Above() {
    return exact_antialiased_band() && First_Line > 0 && First_Line < Frame.Screen_Height;
}

bool Band_Needs_Line_Below() {
    return exact_antialiased_band() && Last_Line < Frame.Screen_Height && Last_Line > 0;
}

void Trace_Line_Above_Band(Colour *line, unsigned char *flags) {
    Lines_Above above(First_Line);
    std::vector<unsigned char> status = above.run();
    for (int x = 0; x < Frame.Screen_Width; x++) {
        line[x] = above.colour(x, status[static_cast<size_t>(x)]);
        flags[x] = 1;
    }
}

void Finish_Line_Below_Band(Colour *line, unsigned char *flags) {
    const int width = Frame.Screen_Width, y = Last_Line;
    if (Render_Order_Matters()) {
        // The whole render's own pass over the line below, pixel by pixel:
        // the random generator and the text of +z then go through the same
        // sequence as there.
        std::vector<Colour> below(static_cast<size_t>(width) + 1);
        std::vector<unsigned char> below_flags(static_cast<size_t>(width) + 1);
        for (int x = 0; x < width; x++) {
            Poll_Early_Exit();
            Colour colour;
            Trace_Pixel(x, y, &colour);
            below[static_cast<size_t>(x)] = colour;
            Antialias_Pixel(below.data(), line, below_flags.data(), flags, x, y, false, &colour);
        }
        return;
    }
    std::vector<Traced> below(static_cast<size_t>(width)), super(static_cast<size_t>(width));
    std::vector<Ahead> aheads;
    std::vector<Job> jobs;
    for (int x = 0; x < width; x++) jobs.push_back(Job{&below[static_cast<size_t>(x)], false, x, y});
    trace_ahead(jobs, aheads);
    for (const Job &job : jobs) take(job, aheads);

    // Only the pixel itself changes at its step: every comparison is with
    // the colour the last line has now.
    jobs.clear();
    for (int x = 0; x < width; x++)
        if (flags[x] == 0 &&
            Colour_Distance(&line[x], &below[static_cast<size_t>(x)].colour) >= Frame.Threshold)
            jobs.push_back(Job{&super[static_cast<size_t>(x)], true, x, y - 1});
    trace_ahead(jobs, aheads);
    for (const Job &job : jobs) {
        line[job.x] = take(job, aheads);
        flags[job.x] = 1;
    }
}
