// CPU cost of a frame in the real window, as players without a GPU driver
// run it: SDL's OpenGL renderer on a software OpenGL (`_gl`) and the pixman
// compositor (`_cpu`), side by side. SDL's offscreen video driver gives the
// window without a display. Each benchmark opens a window of the given size
// on the engine, builds a scene, and runs a few hundred frames (run phase,
// render and present); the CPU column is the whole process's CPU time per
// frame, so the software rasteriser's threads count.
//
// The OpenGL cases are skipped, with a message, when no OpenGL renderer can
// be created offscreen.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/frame_dispatch.h"
#include "common/light.h"
#include "common/switches.h"
#include "app/loading_phase.h"
#include "engine/keys.h"
#include "game/game.h"
#include "impact/headless.h"
#include "menus/start_game_menu.h"
#include "impact/impact.h"
#include "impact/offscreen.h"
#include "impact/scene_view.h"
#include "platform/platform.h"
#include "storage/player_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 300;

// A scene: made once after the engine opens, then one run phase a frame,
// `warmUp` frames of them before the measurement. Frames are paced at the
// engine's 75 a second, as in play: the game's animations, dust and scroll
// follow the tick count and the frame clock, and a frame drawn the moment
// the last one ends would show a level that hardly moves.
// A frozen scene measures the drawing alone: the last warm-up frame drawn
// again and again, unpaced, without run phases.
struct Scene {
    void (*build)();
    void (*runPhase)();
    int warmUp;
    bool frozen = false;
};

// ---- The main menu: the program's own loading phase and frame dispatcher ----

void BuildMainMenu() {
    settings = DefaultSettings();
    settings.musicOn = 0;  // no mixing thread in the measurement
    settings.soundOn = 0;
    records = DefaultRecordTable();
    LoadingPhase();
    lightLevel = 200;  // past the fade from black
    lightFadeIn = true;
    ApplyLight();
}

void MenuRunPhase() {
    i3ImpactRunBegin();
    FrameDispatch();
    i3ImpactRunEnd();
}

// ---- The game screens -------------------------------------------------------
// A game entered as the start panel and the frame dispatcher enter a level,
// with the hero walking right through the enemies (the Right key held in the
// engine's input). Every frame is the program's frame dispatcher: the game
// step, enemies, particles and the HUD. The measurement starts after some
// seconds of play, when the enemies' particles are what a player sees.

void EnterLevel(std::uint8_t chosenDifficulty, std::int32_t levelBefore) {
    game = GameSim();  // nothing left of the previous benchmark's engine
    gameView = TGameView();
    BuildMainMenu();
    difficulty = chosenDifficulty;
    startGameMenu.StartGame();  // leaves the menus, sets the game up
    game.ClearLevel();
    game.SetLevel(levelBefore);
    game.StartLevel();          // holds the loading screen a second
    gameView.Apply();
    gameState = gsPlaying;
    impact::headless::SetKey(keys::Right, true);
}

// The first level at the default difficulty, as a new game starts.
void BuildFirstLevel() { EnterLevel(1, 0); }
// The busiest: level 20 at difficulty 3.
void BuildLevel20() { EnterLevel(3, 19); }

void GameRunPhase() {
    // Every blow costs the hero a point: kept at full health, he walks on
    // through the enemies instead of dying into the death sequence.
    if (game.GetHealth() > 0 && game.GetHealth() < 5) {
        game.SetHealthShown(5);
        gameView.Apply();
    }
    i3ImpactRunBegin();
    FrameDispatch();
    i3ImpactRunEnd();
}

// ---- Nothing drawn ----------------------------------------------------------
// The floor of a frame in a window of another size than the picture's: the
// picture cleared, scaled once (bilinear) into the window and presented.

void BuildNothing() {}
void NothingRunPhase() {
    i3ImpactRunBegin();
    i3ImpactRunEnd();
}

// ---- The window ---------------------------------------------------------------

std::intptr_t BenchWindowProc(plat::WindowHandle window, std::uint32_t message,
                              std::uintptr_t wParam, std::intptr_t lParam) {
    return plat::DefWindowProc(window, message, wParam, lParam);
}

// The generated assets, seen from a scratch folder so nothing of the build's
// game folder is written.
struct Folder {
    Folder() {
        dir = fs::temp_directory_path() / ("bench-window-" + std::to_string(::getpid()));
        fs::create_directories(dir / "data");
        const fs::path game = BRIM_GAME_DIR;
        for (const auto& entry : fs::directory_iterator(game / "data")) {
            const std::string name = entry.path().filename().string();
            if (name != "settings.dat" && name != "records.dat" && name != "boss.dat")
                fs::create_symlink(entry.path(), dir / "data" / name);
        }
        fs::create_directory_symlink(game / "sound", dir / "sound");
        previous = fs::current_path();
        fs::current_path(dir);
    }
    ~Folder() {
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    fs::path dir, previous;
};

struct Window {
    Window(int width, int height, const char* renderer) {
        // No display is needed, nor sound: the offscreen video driver, and an
        // audio driver that does not exist, so the engine runs silent.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "none", 1);
        setenv("BRIMHOLLOW_RENDERER", renderer, 1);
        plat::Init(plat::Backend::Sdl);
        plat::WindowClass windowClass;
        windowClass.name = "BenchWindow";
        windowClass.procedure = BenchWindowProc;
        plat::RegisterWindowClass(windowClass);
        handle = plat::CreateGameWindow("BenchWindow", "bench", 0, 0, width,
                                        height + plat::CaptionHeight());
        if (handle == 0 || !i3ImpactOpen(handle, 0)) return;
        const std::int32_t windowed[6] = {0, 0, 15360000, 0, 0, -1};
        i3ImpactSettings(windowed);
        const std::string name = impact::RendererName();
        if (impact::BackendName() != std::string(renderer) || name == "software") {
            why = std::string("no '") + renderer + "' renderer offscreen (got '" + name + "'): skipped";
            return;
        }
        open = true;
    }
    ~Window() {
        i3ImpactClose();
        unsetenv("BRIMHOLLOW_RENDERER");
        if (handle) plat::DestroyWindow(handle);
        plat::Shutdown();
    }
    plat::WindowHandle handle = 0;
    bool open = false;
    std::string why = "no offscreen window or engine: skipped";
};

// Waits for the next 1/75 s; a frame that ran late starts the count anew.
struct Pacer {
    using Clock = std::chrono::steady_clock;
    Clock::time_point next = Clock::now();
    void Next() {
        next += std::chrono::microseconds(13333);
        const Clock::time_point now = Clock::now();
        if (next < now) next = now;
        std::this_thread::sleep_until(next);
    }
};

void BM_WindowFrame(benchmark::State& state, const char* label, Scene scene, int width,
                    int height, const char* renderer) {
    Folder folder;
    Window window(width, height, renderer);
    if (!window.open) {
        state.SkipWithError(window.why.c_str());
        return;
    }
    scene.build();
    Pacer pacer;
    for (int i = 0; i < scene.warmUp; ++i) {
        scene.runPhase();
        i3ImpactRender();
        impact::FinishWindowFrame();
        pacer.Next();
    }
    // BRIM_BENCH_PICTURES=dir: the frame as the window shows it, for comparing
    // pictures between versions of the renderer.
    if (const char* out = std::getenv("BRIM_BENCH_PICTURES")) {
        const std::string path = std::string(out) + "/" + label + ".png";
        impact::SaveWindowPicture(path.c_str());
    }
    double particles = 0;
    for (auto _ : state) {
        if (!scene.frozen) scene.runPhase();
        i3ImpactRender();
        impact::FinishWindowFrame();
        particles += impact::LiveParticles();
        if (!scene.frozen) pacer.Next();
    }
    state.counters["frames"] = double(state.iterations());
    // What the frames held on average: play's own figure, not a made-up load.
    state.counters["particles"] = particles / double(std::max<std::int64_t>(state.iterations(), 1));
}

constexpr Scene kMenu{BuildMainMenu, MenuRunPhase, 80};
// Ten seconds of play: on the first level the particles have settled at what
// a player's screen holds (about 400 to 500).
constexpr Scene kFirstLevel{BuildFirstLevel, GameRunPhase, 750};
constexpr Scene kLevel20{BuildLevel20, GameRunPhase, 750};
constexpr Scene kFirstLevelDrawn{BuildFirstLevel, GameRunPhase, 750, true};
constexpr Scene kNothing{BuildNothing, NothingRunPhase, 10, true};

#define WINDOW_BENCH(name, scene, w, h, renderer)                         \
    BENCHMARK_CAPTURE(BM_WindowFrame, name, #name, scene, w, h, renderer)  \
        ->Iterations(kFrames)                                             \
        ->MeasureProcessCPUTime()                                         \
        ->Unit(benchmark::kMillisecond)

WINDOW_BENCH(menu_800x600_gl, kMenu, 800, 600, "gl");
WINDOW_BENCH(menu_800x600_cpu, kMenu, 800, 600, "cpu");
WINDOW_BENCH(menu_1920x1080_gl, kMenu, 1920, 1080, "gl");
WINDOW_BENCH(menu_1920x1080_cpu, kMenu, 1920, 1080, "cpu");
WINDOW_BENCH(game_level1_800x600_gl, kFirstLevel, 800, 600, "gl");
WINDOW_BENCH(game_level1_800x600_cpu, kFirstLevel, 800, 600, "cpu");
WINDOW_BENCH(game_level1_1920x1080_gl, kFirstLevel, 1920, 1080, "gl");
WINDOW_BENCH(game_level1_1920x1080_cpu, kFirstLevel, 1920, 1080, "cpu");
WINDOW_BENCH(draw_level1_800x600_gl, kFirstLevelDrawn, 800, 600, "gl");
WINDOW_BENCH(draw_level1_800x600_cpu, kFirstLevelDrawn, 800, 600, "cpu");
WINDOW_BENCH(draw_level1_1920x1080_gl, kFirstLevelDrawn, 1920, 1080, "gl");
WINDOW_BENCH(draw_level1_1920x1080_cpu, kFirstLevelDrawn, 1920, 1080, "cpu");
WINDOW_BENCH(floor_1920x1080_gl, kNothing, 1920, 1080, "gl");
WINDOW_BENCH(floor_1920x1080_cpu, kNothing, 1920, 1080, "cpu");
WINDOW_BENCH(game_level20_800x600_gl, kLevel20, 800, 600, "gl");
WINDOW_BENCH(game_level20_800x600_cpu, kLevel20, 800, 600, "cpu");
WINDOW_BENCH(game_level20_1920x1080_gl, kLevel20, 1920, 1080, "gl");
WINDOW_BENCH(game_level20_1920x1080_cpu, kLevel20, 1920, 1080, "cpu");

}  // namespace
