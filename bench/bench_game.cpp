// Cost of a game: building a crowded level (level 20, difficulty 3; the
// one-second hold passes at once on the headless clock) with its texture and
// sound decodes, one game step with the hero walking among its enemies, and
// the memory of the process over a hundred levels. Headless engine,
// generated assets.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/frame_clock.h"
#include "common/loading_bar.h"
#include "common/random.h"
#include "common/switches.h"
#include "engine/keys.h"
#include "game/game.h"
#include "game/game_session.h"
#include "game/hero_input.h"
#include "impact/headless.h"
#include "impact/impact.h"
#include "impact/scene_view.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "storage/player_files.h"

namespace {

namespace fs = std::filesystem;

// A working folder linking the generated assets, the engine open on it and
// the game set up at difficulty 3.
class EnemyBench {
public:
    EnemyBench() {
        plat::Init(plat::Backend::Headless);
        plat::headless::Reset();
        work_ = fs::temp_directory_path() / ("bench-enemies-" + std::to_string(::getpid()));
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
        game = GameSim();
        gameView = TGameView();
        game.random.state = 20;
        game.difficulty = 3;
        gameView.SetUp();
        StartTiming();
    }
    ~EnemyBench() {
        impact::headless::SetKey(keys::Right, false);
        impact::headless::SetKey(keys::LeftCtrl, false);
        gameView.ClearLevel();
        i3ImpactClose();
        fs::current_path(previous_);
        fs::remove_all(work_);
    }

    static void StartLevel(std::int32_t level) {
        gameView.ClearLevel();
        game.SetLevel(level - 1);
        game.StartLevel();
        gameView.Apply();
    }

private:
    fs::path work_, previous_;
};

// A line of /proc/self/status in MiB ("VmRSS", "VmHWM").
double StatusMiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) != 0) continue;
        return std::stod(line.substr(field.size() + 1)) / 1024.0;
    }
    return 0;
}

void BM_StartLevel20(benchmark::State& state) {
    EnemyBench bench;
    int soundDecodes = 0, pictureDecodes = 0, soundHandles = 0, textureHandles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gameView.ClearLevel();
        game.SetLevel(19);
        const impact::DecodeCounts decodesBefore = impact::Decodes();
        const impact::LiveCounts liveBefore = impact::Live();
        state.ResumeTiming();
        game.StartLevel();
        gameView.Apply();
        state.PauseTiming();
        soundDecodes = impact::Decodes().sounds - decodesBefore.sounds;
        pictureDecodes = impact::Decodes().pictures - decodesBefore.pictures;
        soundHandles = impact::Live().sounds - liveBefore.sounds;
        textureHandles = impact::Live().textures - liveBefore.textures;
        state.ResumeTiming();
    }
    state.counters["enemies"] = static_cast<double>(game.enemies.size());
    state.counters["soundHandles"] = soundHandles;
    state.counters["soundDecodes"] = soundDecodes;
    state.counters["textureHandles"] = textureHandles;
    state.counters["pictureDecodes"] = pictureDecodes;
}
BENCHMARK(BM_StartLevel20)->Unit(benchmark::kMillisecond);

// The hero walks right through the crowd, lashing the cord: every enemy
// within 32 units is updated, those on screen drip, trail, strike and are
// struck. He is healed between steps (untimed) so the step stays one of play.
void BM_GameStepAmongEnemies(benchmark::State& state) {
    EnemyBench bench;
    EnemyBench::StartLevel(20);
    impact::headless::SetKey(keys::Right, true);
    game.hero.x = 0;
    long updated = 0, steps = 0;
    for (auto _ : state) {
        if (game.hero.scrollSteps > 11900 || game.SequenceName() != std::string("play")) {
            EnemyBench::StartLevel(20);
            game.hero.x = 0;
        }
        if (game.GetHealth() < 3) {
            game.SetHealthShown(5);
            gameView.Apply();
        }
        impact::headless::SetKey(keys::LeftCtrl, steps % 20 < 2);
        i3ImpactMain();
        i3ImpactRunBegin();
        MeasureFrame();
        FrameInput in;
        in.frameTime = frameTime;
        in.hero = ReadHeroInput();
        const auto start = std::chrono::steady_clock::now();
        // The rules' step and the view following it, as live play drives
        // them: what a frame of play costs.
        RunGameFrame(in);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        i3ImpactRunEnd();
        updated += std::count_if(game.enemies.begin(), game.enemies.end(),
                                 [](const auto& e) { return std::fabs(e->x) < 32; });
        ++steps;
    }
    state.counters["enemies"] = static_cast<double>(game.enemies.size());
    state.counters["updatedPerStep"] = steps ? static_cast<double>(updated) / steps : 0;
}
BENCHMARK(BM_GameStepAmongEnemies)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Levels 1 to 100 at difficulty 3, one after the other as a long game goes:
// what the process holds after each should not grow with the level count.
void BM_MemoryOver100Levels(benchmark::State& state) {
    EnemyBench bench;
    double rss10 = 0, rss50 = 0, rss100 = 0, most = 0;
    for (auto _ : state) {
        for (std::int32_t level = 1; level <= 100; ++level) {
            EnemyBench::StartLevel(level);
            const double rss = StatusMiB("VmRSS");
            most = std::max(most, rss);
            if (level == 10) rss10 = rss;
            if (level == 50) rss50 = rss;
            if (level == 100) rss100 = rss;
        }
    }
    state.counters["rssMiB_level10"] = rss10;
    state.counters["rssMiB_level50"] = rss50;
    state.counters["rssMiB_level100"] = rss100;
    state.counters["rssMiB_most"] = most;
    state.counters["peakMiB_process"] = StatusMiB("VmHWM");
    state.counters["enemies_level100"] = static_cast<double>(game.enemies.size());
}
BENCHMARK(BM_MemoryOver100Levels)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
