// The final mix's limiter as a pure function: loud input never passes the
// ceiling, quiet input comes out only raised by the gain, a moment later.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "impact/mix_limiter.h"

namespace {

using impact::TMixLimiter;

constexpr int kRate = 44100;
constexpr float kGain = 1.8f;
constexpr float kCeiling = 0.8f;

TMixLimiter Limiter() { return TMixLimiter(kGain, kCeiling, 64, kRate / 8); }

// Two seconds of stereo; the right channel at half the left's level.
std::vector<float> Stereo(const std::function<float(int)>& left) {
    std::vector<float> out;
    for (int i = 0; i < 2 * kRate; ++i) {
        out.push_back(left(i));
        out.push_back(0.5f * left(i));
    }
    return out;
}

float Square(int i, float hz, float level) {
    return std::fmod(float(i) * hz / kRate, 1.0f) < 0.5f ? level : -level;
}

// Fed in blocks of the mixer's size, as the mixer does.
std::vector<float> InBlocks(TMixLimiter& limiter, std::vector<float> samples) {
    const int frames = int(samples.size() / 2);
    for (int at = 0; at < frames; at += 1024)
        limiter.Process(samples.data() + 2 * at, std::min(1024, frames - at), 2);
    return samples;
}

TEST(MixLimiter, LoudInputNeverPassesTheCeilingYetStaysLoud) {
    const struct {
        const char* name;
        std::function<float(int)> signal;
    } cases[] = {
        {"full-scale square, 50 Hz", [](int i) { return Square(i, 50, 1); }},
        {"full-scale square, 5 kHz", [](int i) { return Square(i, 5000, 1); }},
        {"silence, then a full-scale step", [](int i) { return i < kRate / 2 ? 0.f : 1.f; }},
        {"quiet, then single full-scale clicks",
         [](int i) { return i % 4410 == 0 ? -1.f : 0.05f * std::sin(float(i) * 0.03f); }},
    };
    for (const auto& c : cases) {
        TMixLimiter limiter = Limiter();
        const std::vector<float> out = InBlocks(limiter, Stereo(c.signal));
        float peak = 0;
        for (float v : out) peak = std::max(peak, std::fabs(v));
        EXPECT_LE(peak, kCeiling) << c.name;
        EXPECT_GT(peak, 0.9f * kCeiling) << c.name;  // limited, not muted
    }
}

TEST(MixLimiter, QuietInputPassesRaisedByTheGainOnly) {
    // 0.4 raised by 1.8 is 0.72, under the ceiling: untouched after a burst's release too.
    const auto quiet = [](int i) { return 0.4f * std::sin(float(i) * 2 * std::numbers::pi_v<float> * 440 / kRate); };
    const auto burstFirst = [&](int i) { return i < kRate / 10 ? Square(i, 100, 1) : quiet(i); };
    for (const bool burst : {false, true}) {
        TMixLimiter limiter = Limiter();
        const std::vector<float> in = Stereo(burst ? std::function<float(int)>(burstFirst) : quiet);
        const std::vector<float> out = InBlocks(limiter, in);
        const int delay = limiter.Delay();
        // After a burst: a second to recover (the release is an eighth of one).
        const int from = burst ? kRate : 0;
        for (int f = from; f + delay < 2 * kRate; ++f)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_NEAR(out[2 * (f + delay) + ch], kGain * in[2 * f + ch], 2e-3f)
                    << (burst ? "after a burst" : "alone") << ", frame " << f;
    }
}

TEST(MixLimiter, SixteenBitMixLeavesNoClippedSample) {
    TMixLimiter limiter = Limiter();
    std::vector<std::int16_t> mix;
    for (int i = 0; i < kRate; ++i) mix.insert(mix.end(), 2, std::int16_t(i % 200 < 100 ? 32767 : -32768));
    limiter.Process(mix.data(), kRate, 2);
    int over = 0;
    for (std::int16_t v : mix) over += std::abs(int(v)) > int(std::lround(kCeiling * 32768));
    EXPECT_EQ(over, 0);
    EXPECT_GT(*std::max_element(mix.begin(), mix.end()), int(0.9f * kCeiling * 32768));
}

}  // namespace
