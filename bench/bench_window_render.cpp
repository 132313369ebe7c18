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

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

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
constexpr int kWarmUpFrames = 80;  // particles reach their steady count

// A scene: made once after the engine opens, then one run phase a frame.
struct Scene {
    void (*build)();
    void (*runPhase)();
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

// ---- The busiest game screen ------------------------------------------------
// A level-20 game at difficulty 3, entered as the start panel and the frame
// dispatcher enter a level, with the hero walking right through the enemies
// (the Right key held in the engine's input). Every frame is the program's
// frame dispatcher: the game step, enemies, particles and the HUD.

void BuildGameScreen() {
    game = GameSim();  // nothing left of the previous benchmark's engine
    gameView = TGameView();
    BuildMainMenu();
    difficulty = 3;
    startGameMenu.StartGame();  // leaves the menus, sets the game up
    game.ClearLevel();
    game.SetLevel(19);
    game.StartLevel();          // level 20; holds the loading screen a second
    gameView.Apply();
    gameState = gsPlaying;
    impact::headless::SetKey(keys::Right, true);
}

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

void BM_WindowFrame(benchmark::State& state, const char* label, Scene scene, int width,
                    int height, const char* renderer) {
    Folder folder;
    Window window(width, height, renderer);
    if (!window.open) {
        state.SkipWithError(window.why.c_str());
        return;
    }
    scene.build();
    for (int i = 0; i < kWarmUpFrames; ++i) {
        scene.runPhase();
        i3ImpactRender();
        impact::FinishWindowFrame();
    }
    // BRIM_BENCH_PICTURES=dir: the frame as the window shows it, for comparing
    // pictures between versions of the renderer.
    if (const char* out = std::getenv("BRIM_BENCH_PICTURES")) {
        const std::string path = std::string(out) + "/" + label + ".png";
        impact::SaveWindowPicture(path.c_str());
    }
    for (auto _ : state) {
        scene.runPhase();
        i3ImpactRender();
        impact::FinishWindowFrame();
    }
    state.counters["frames"] = double(state.iterations());
}

constexpr Scene kMenu{BuildMainMenu, MenuRunPhase};
constexpr Scene kGame{BuildGameScreen, GameRunPhase};

#define WINDOW_BENCH(name, scene, w, h, renderer)                         \
    BENCHMARK_CAPTURE(BM_WindowFrame, name, #name, scene, w, h, renderer)  \
        ->Iterations(kFrames)                                             \
        ->MeasureProcessCPUTime()                                         \
        ->Unit(benchmark::kMillisecond)

WINDOW_BENCH(menu_800x600_gl, kMenu, 800, 600, "gl");
WINDOW_BENCH(menu_800x600_cpu, kMenu, 800, 600, "cpu");
WINDOW_BENCH(menu_1920x1080_gl, kMenu, 1920, 1080, "gl");
WINDOW_BENCH(menu_1920x1080_cpu, kMenu, 1920, 1080, "cpu");
WINDOW_BENCH(game_level20_800x600_gl, kGame, 800, 600, "gl");
WINDOW_BENCH(game_level20_800x600_cpu, kGame, 800, 600, "cpu");
WINDOW_BENCH(game_level20_1920x1080_gl, kGame, 1920, 1080, "gl");
WINDOW_BENCH(game_level20_1920x1080_cpu, kGame, 1920, 1080, "cpu");

}  // namespace
