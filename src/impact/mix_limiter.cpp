#include "impact/mix_limiter.h"

#include <algorithm>
#include <cmath>

namespace impact {

TMixLimiter::TMixLimiter(float gain, float ceiling, int lookAheadFrames, int releaseFrames)
    : gain_(gain),
      ceiling_(ceiling),
      releaseStep_(1.0f - std::exp(-1.0f / float(std::max(releaseFrames, 1)))),
      lookAhead_(std::max(lookAheadFrames, 1)) {
    Reset();
}

void TMixLimiter::Reset() {
    needed_.assign(std::size_t(lookAhead_), 1.0f);
    released_.assign(std::size_t(lookAhead_), 1.0f);
    delayed_.assign(std::size_t(lookAhead_) * std::size_t(std::max(channels_, 0)), 0.0f);
    at_ = 0;
    release_ = 1;
}

void TMixLimiter::Process(float* samples, int frames, int channels) {
    if (channels <= 0 || frames <= 0) return;
    if (channels != channels_) {
        channels_ = channels;
        Reset();
    }
    const std::size_t width = std::size_t(channels);
    for (int f = 0; f < frames; ++f) {
        float* frame = samples + std::size_t(f) * width;
        float* slot = delayed_.data() + std::size_t(at_) * width;
        float peak = 0;
        for (std::size_t c = 0; c < width; ++c) {
            slot[c] = frame[c] * gain_;
            peak = std::max(peak, std::fabs(slot[c]));
        }
        needed_[std::size_t(at_)] = peak > ceiling_ ? ceiling_ / peak : 1.0f;
        // The lowest gain any frame of the look-ahead needs holds for all of
        // it, and recovers slowly after it; the average over the look-ahead
        // turns the step into a ramp that has reached the needed gain by the
        // time its frame leaves the delay.
        const float hold = *std::min_element(needed_.begin(), needed_.end());
        release_ = std::min(hold, release_ + (1.0f - release_) * releaseStep_);
        released_[std::size_t(at_)] = release_;
        float sum = 0;
        for (float r : released_) sum += r;
        const float g = sum / float(lookAhead_);
        at_ = (at_ + 1) % lookAhead_;
        const float* oldest = delayed_.data() + std::size_t(at_) * width;
        // The clamp only catches rounding: the ramp already keeps under the ceiling.
        for (std::size_t c = 0; c < width; ++c) frame[c] = std::clamp(oldest[c] * g, -ceiling_, ceiling_);
    }
}

void TMixLimiter::Process(std::int16_t* samples, int frames, int channels) {
    if (channels <= 0 || frames <= 0) return;
    const std::size_t count = std::size_t(frames) * std::size_t(channels);
    scratch_.resize(count);
    for (std::size_t i = 0; i < count; ++i) scratch_[i] = float(samples[i]) / 32768.0f;
    Process(scratch_.data(), frames, channels);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = std::int16_t(std::clamp(std::lround(scratch_[i] * 32768.0f), -32768L, 32767L));
}

TMixLimiter GameMixLimiter() {
    constexpr float kGainDb = 4.0f;
    constexpr float kCeilingDb = -2.0f;
    return TMixLimiter(std::pow(10.0f, kGainDb / 20), std::pow(10.0f, kCeilingDb / 20), 64, 44100 / 8);
}

}  // namespace impact
