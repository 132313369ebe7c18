// The final mix's limiter on one block of the mixer (1024 stereo frames, 23
// ms of sound at 44100 Hz): its cost on the audio thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "impact/mix_limiter.h"

namespace {

void BM_MixLimiterBlock(benchmark::State& state) {
    impact::TMixLimiter limiter = impact::GameMixLimiter();
    // Music at a moderate level with loud hits that the limiter has to take.
    std::vector<std::int16_t> source;
    for (int i = 0; i < 44100; ++i) {
        const double v = 0.3 * std::sin(i * 0.05) + (i % 5000 < 200 ? 0.6 : 0.0);
        source.insert(source.end(), 2, std::int16_t(std::lround(v * 32767)));
    }
    std::vector<std::int16_t> block(2048);
    std::size_t at = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = source[(at + i) % source.size()];
        at = (at + block.size()) % source.size();
        limiter.Process(block.data(), 1024, 2);
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(BM_MixLimiterBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
