// One step of the rules alone: a GameSim value in level 20 at difficulty 3
// (about 190 enemies), the hero walking right through the crowd and lashing
// the cord, as BM_GameStepAmongEnemies in bench_game does it with the view.
// No engine, no assets, no view: what the checker and watching pay a frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/game_sim.h"

namespace {

void StartLevel20(GameSim& sim) {
    sim.Start(3, 20);
    sim.SetLevel(19);
    sim.StartLevel();
    sim.hero.x = 0;
}

void BM_SimStepAmongEnemies(benchmark::State& state) {
    GameSim sim;
    StartLevel20(sim);
    long updated = 0, steps = 0;
    for (auto _ : state) {
        if (sim.hero.scrollSteps > 11900 || std::strcmp(sim.SequenceName(), "play") != 0) {
            state.PauseTiming();
            StartLevel20(sim);
            state.ResumeTiming();
        }
        // Healed between steps so that every step stays one of play.
        if (sim.GetHealth() < 3) sim.SetHealthShown(5);
        FrameInput in;
        in.hero.right = true;
        in.hero.cord = steps % 20 < 2;
        benchmark::DoNotOptimize(sim.Step(in));
        updated += std::count_if(sim.enemies.begin(), sim.enemies.end(),
                                 [](const auto& e) { return std::fabs(e->x) < 32; });
        ++steps;
    }
    state.counters["enemies"] = static_cast<double>(sim.enemies.size());
    state.counters["updatedPerStep"] = steps ? static_cast<double>(updated) / steps : 0;
}
BENCHMARK(BM_SimStepAmongEnemies)->Unit(benchmark::kMicrosecond);

}  // namespace
