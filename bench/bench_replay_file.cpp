// The replay file: how big ten minutes (45,000 steps) of ordinary play are,
// and what writing and reading one costs. The sizes are counters of each
// benchmark: file_bytes (the whole file), checkpoint_bytes (the state hashes,
// 8 bytes each), step_bytes_coded (the steps as column runs, before
// deflating) and step_bytes_packed (after).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "storage/replay_file.h"
#include "support/replay_sample.h"

namespace {

std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void CountSizes(benchmark::State& state, const Replay& replay, const std::vector<std::uint8_t>& file) {
    // The step block's two sizes stand after the checkpoints (see replay_file.h).
    const std::size_t at = 4 + 2 + 4 + 4 + 1 + 4 + (1 + replay.name.size()) +
                           (1 + replay.country.size()) + 13 + 4 + 4 + 8 * replay.checkpoints.size();
    state.counters["file_bytes"] = static_cast<double>(file.size());
    state.counters["checkpoint_bytes"] = static_cast<double>(8 * replay.checkpoints.size());
    state.counters["step_bytes_coded"] = U32At(file, at);
    state.counters["step_bytes_packed"] = U32At(file, at + 4);
}

std::uint32_t Steps(const benchmark::State& state) {
    return static_cast<std::uint32_t>(state.range(0)) * 60 * 75;
}

void BM_EncodeReplay(benchmark::State& state) {
    const Replay replay = test_support::SampleReplay(Steps(state), 1);
    std::vector<std::uint8_t> file;
    for (auto _ : state) {
        file = EncodeReplay(replay);
        benchmark::DoNotOptimize(file.data());
    }
    CountSizes(state, replay, file);
}
BENCHMARK(BM_EncodeReplay)->ArgName("minutes")->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_DecodeReplay(benchmark::State& state) {
    const Replay replay = test_support::SampleReplay(Steps(state), 2);
    const std::vector<std::uint8_t> file = EncodeReplay(replay);
    std::string error;
    for (auto _ : state) {
        auto back = DecodeReplay(file, error);
        if (!back) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(back);
    }
    CountSizes(state, replay, file);
}
BENCHMARK(BM_DecodeReplay)->ArgName("minutes")->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
