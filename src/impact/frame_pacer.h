// Decides, from the clock alone, which phases of a main-loop pass are due:
// the run phase on a fixed grid (75 Hz unless told otherwise) and the render
// phase at most once per render interval. No clock of its own, so it can be
// driven by a simulated one.
#pragma once

#include <cstdint>

namespace impact {

class FramePacer {
public:
    struct Due {
        bool run = false;
        bool render = false;
    };

    void Start(double now);
    void SetRunPeriod(double seconds);
    void SetRenderInterval(double seconds);
    double RunPeriod() const { return runPeriod_; }

    // The phases due at `now`; at most one run step per call. While run steps
    // are still owed after this one, rendering waits so the simulation catches
    // up; after a long stall the backlog is dropped instead of replayed.
    Due Decide(double now);
    // The earliest time at which Decide would report something due.
    double NextDueTime() const;

    static constexpr int kMaxBacklog = 4;

private:
    double NextRunTime() const { return runOrigin_ + double(runIndex_) * runPeriod_; }

    double runPeriod_ = 1.0 / 75.0;
    double renderInterval_ = 1.0 / 60.0;
    double runOrigin_ = 0.0;
    std::int64_t runIndex_ = 0;
    double nextRender_ = 0.0;
    int rendersHeldBack_ = 0;
};

}  // namespace impact
