// Cost of play: one game step of a busy level (level 20, difficulty 3) with
// the hero walking right and the world scrolling, and the building of such a
// level (StartLevel; its one-second hold passes at once on the headless
// clock). Headless engine, generated assets.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "common/frame_clock.h"
#include "common/loading_bar.h"
#include "common/random.h"
#include "common/switches.h"
#include "engine/keys.h"
#include "game/game.h"
#include "impact/headless.h"
#include "impact/impact.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "storage/persistent_data.h"

namespace {

namespace fs = std::filesystem;

// A working folder whose data/ and sound/ link the generated assets, the
// engine open on it and the game set up.
class GameBench {
public:
    GameBench() {
        plat::Init(plat::Backend::Headless);
        plat::headless::Reset();
        work_ = fs::temp_directory_path() / ("bench-game-" + std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_ / "data");
        const fs::path assets = BRIM_GAME_DIR;
        for (const auto& entry : fs::directory_iterator(assets / "data")) {
            const std::string name = entry.path().filename().string();
            if (name == "settings.dat" || name == "records.dat" || name == "boss.dat") continue;
            fs::create_symlink(entry.path(), work_ / "data" / name);
        }
        fs::create_directory_symlink(assets / "sound", work_ / "sound");
        previous_ = fs::current_path();
        fs::current_path(work_);

        settings = DefaultSettings();
        difficulty = 3;
        inMainMenu = false;
        gameState = gsPlaying;
        i3ImpactOpen(0, 0);
        camera = iCameraCreate(0, 0, 1, 1);
        firstFont = iFontCreate("data\\_fontw\\Lezvie KK.wid", camera);
        BarSetUp();
        HideLoadingScreen();
        SeedRandom(20);
        game = TGame();
        game.SetUp();
        StartTiming();
    }
    ~GameBench() {
        impact::headless::SetKey(keys::Right, false);
        i3ImpactClose();
        fs::current_path(previous_);
        fs::remove_all(work_);
    }

    // Level 20 from a cleared one.
    static void StartLevel20() {
        game.ClearLevel();
        game.SetLevel(19);
        game.StartLevel();
    }

private:
    fs::path work_, previous_;
};

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_GameStepWalkingRight(benchmark::State& state) {
    GameBench bench;
    GameBench::StartLevel20();
    impact::headless::SetKey(keys::Right, true);
    game.hero.x = 0;  // from the first step on the world scrolls
    for (auto _ : state) {
        // A new level before this one would end: every step is one of play.
        if (game.hero.scrollSteps > 11900 || game.SequenceName() != std::string("play")) {
            GameBench::StartLevel20();
            game.hero.x = 0;
        }
        i3ImpactMain();
        i3ImpactRunBegin();
        MeasureFrame();
        const auto start = std::chrono::steady_clock::now();
        game.UpdateGame();
        state.SetIterationTime(Seconds(start));
        i3ImpactRunEnd();
    }
    state.counters["platforms"] = static_cast<double>(game.platforms.size());
    state.counters["enemies"] = static_cast<double>(game.enemies.size());
    state.counters["bonuses"] = static_cast<double>(game.bonuses.size());
}
BENCHMARK(BM_GameStepWalkingRight)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_StartLevel20(benchmark::State& state) {
    GameBench bench;
    for (auto _ : state) {
        state.PauseTiming();
        game.ClearLevel();
        game.SetLevel(19);
        state.ResumeTiming();
        game.StartLevel();
    }
    state.counters["enemies"] = static_cast<double>(game.enemies.size());
}
BENCHMARK(BM_StartLevel20)->Unit(benchmark::kMillisecond);

}  // namespace
