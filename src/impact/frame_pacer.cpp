#include "impact/frame_pacer.h"

#include <algorithm>

namespace impact {
namespace {
// Clock readings within this of a due time count as on time.
constexpr double kSlack = 1e-7;
}  // namespace

void FramePacer::Start(double now) {
    runOrigin_ = now;
    runIndex_ = 0;
    nextRender_ = now;
    rendersHeldBack_ = 0;
}

void FramePacer::SetRunPeriod(double seconds) {
    if (!(seconds > 0.0) || seconds > 1.0) seconds = 1.0 / 75.0;
    // Keep the next due time where it is; only the spacing after it changes.
    runOrigin_ = NextRunTime();
    runIndex_ = 0;
    runPeriod_ = seconds;
}

void FramePacer::SetRenderInterval(double seconds) {
    renderInterval_ = std::clamp(seconds, 0.0, 1.0);
}

FramePacer::Due FramePacer::Decide(double now) {
    Due due;
    if (now + kSlack >= NextRunTime()) {
        due.run = true;
        if (now - NextRunTime() > kMaxBacklog * runPeriod_) {
            runOrigin_ = now;
            runIndex_ = 0;
        }
        ++runIndex_;
    }
    const bool behind = now + kSlack >= NextRunTime();
    if (now + kSlack >= nextRender_) {
        // A machine too slow for the run rate still shows a picture now and then.
        if (behind && rendersHeldBack_ < kMaxBacklog) {
            ++rendersHeldBack_;
        } else {
            due.render = true;
            rendersHeldBack_ = 0;
            nextRender_ = std::max(nextRender_ + renderInterval_, now + renderInterval_ * 0.5);
        }
    }
    return due;
}

double FramePacer::NextDueTime() const { return std::min(NextRunTime(), nextRender_); }

}  // namespace impact
