// CPU cost of a frame in the real window renderer (SDL's OpenGL renderer) on
// a software OpenGL, as players without a GPU driver run it. SDL's offscreen
// video driver gives the window without a display. Each benchmark opens a
// window of the given size on the engine, builds a scene, and runs a few
// hundred frames (run phase and render); the CPU column is the whole
// process's CPU time per frame, so the software rasteriser's threads count.
//
// Skipped, with a message, when no OpenGL renderer can be created offscreen.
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
#include "engine/mesh_sprite.h"
#include "impact/impact.h"
#include "impact/offscreen.h"
#include "platform/platform.h"
#include "storage/persistent_data.h"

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
// SYNTHETIC until the playable game is on this branch: the quads, particles
// and prints of a level-20 screen at difficulty 3 made directly with engine
// calls from the game's own pictures. When the game lands, BuildGameScreen
// becomes: start a game at difficulty 3, go to level 20, place the hero among
// the enemies, and GameRunPhase the program's frame dispatcher.

EngineHandle gameFont = 0;
EngineHandle sparkEmitters[4] = {};

void Quad(const char* pack, int entry, int id, float x, float y, float w, float h,
          int priority) {
    TMeshSprite sprite;
    sprite.CreateFromPack(pack, std::uint16_t(entry), id, x, y, w, h, priority, 0);
    sprite.Show();
}

void BuildGameScreen() {
    const Vec3 direction{1, -1, 1};
    const Color4 light{2, 2, 2, 0.3f};
    iLightDirectionalSet(&direction, &light);
    iTextureMipLevelsSet(1);
    // The scrolled background band: two opaque panels covering the screen.
    Quad("data\\GameBack.dat", 1, 3000001, -317, 0, 800, 600, 0);
    Quad("data\\GameBack.dat", 2, 3000002, 480, 0, 800, 600, 0);
    // Platforms and graves.
    for (int i = 0; i < 30; ++i) {
        const float x = float((i * 137) % 760) - 40, y = 250 + float((i * 53) % 280);
        if (i % 2)
            Quad("data\\Platforms.dat", 0, 3000010, x, y, 189, 75, 1);
        else
            Quad("data\\Graves.dat", 0, 3000011, x, y, 103, 127, 1);
    }
    // The hero and 59 enemies, 97 x 123 each.
    Quad("data\\Hero.dat", 0, 3000020, 350, 380, 97, 123, 3);
    const char* packs[] = {"data\\Zombie.dat", "data\\Witch.dat", "data\\Skelet.dat"};
    for (int i = 0; i < 59; ++i) {
        const float x = float((i * 89) % 720) - 10, y = 150 + float((i * 31) % 330);
        Quad(packs[i % 3], (i / 3) % 4 == 0 ? 0 : 1, 3000030 + i % 6, x, y, 97, 123, 2);
    }
    // The HUD strip: panel, health, lives and 13 digits.
    Quad("data\\Interface.dat", 0, 3000040, -7, 490, 814, 110, 10);
    Quad("data\\Interface.dat", 1, 3000041, 20, 520, 61, 63, 11);
    Quad("data\\Lifes.dat", 0, 3000042, 700, 495, 100, 100, 11);
    for (int d = 0; d < 13; ++d)
        Quad("data\\Numbers.dat", d % 10, 3000050 + d % 10, 150 + 30 * float(d) + (d > 5 ? 40 : 0),
             540, 25, 25, 11);
    // Blood and dust: about 300 particles alive.
    iTextureMipLevelsSet(1);
    const EngineHandle system = iParticleCreate("data\\particle_clot.dds", 400);
    const Vec3 gravity{0, -6, 0};
    iParticleGravitySet(system, &gravity);
    const Color4 start{0.8f, 0.1f, 0.1f, 1}, end{0.5f, 0, 0, 0};
    iParticleColorSet(system, &start, &end);
    iParticleLifeTimeSet(system, 1.0f);
    iParticleShow(system);
    for (int i = 0; i < 4; ++i) {
        sparkEmitters[i] = iParticleEmitterCreate(system);
        const Vec3 at{-30.f + 20.f * float(i), 0, 0};
        const Vec3 from{-1, 0.2f, 0}, to{1, 1, 0};
        const Vec2 small{0.6f, 0.6f}, large{1.2f, 1.2f};
        iParticleEmitterLocationSet(sparkEmitters[i], &at);
        iParticleEmitterDirectionSet(sparkEmitters[i], &from, &to);
        iParticleEmitterSpeedSet(sparkEmitters[i], 4, 12);
        iParticleEmitterScaleSet(sparkEmitters[i], &small, &large);
    }
    iTextureMipLevelsSet(0);
    gameFont = iFontCreate("data\\_fontw\\Lezvie KK.wid", 0);
}

void GameRunPhase() {
    i3ImpactRunBegin();
    for (EngineHandle emitter : sparkEmitters) iParticleEmitterEmit(emitter, 1, 0);
    const Vec2 scale{0.5f, 0.5f};
    const Vec2 level{-3, 11}, score{-15, -10}, time{8, -10};
    iPrintCentered("LEVEL 20", &level, &scale, 0.25f, gameFont, 0);
    iPrint("SCORE", &score, &scale, 0.25f, gameFont);
    iPrint("TIME", &time, &scale, 0.25f, gameFont);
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
    Window(int width, int height) {
        // No display is needed, nor sound: the offscreen video driver, and an
        // audio driver that does not exist, so the engine runs silent.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "none", 1);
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
        const std::string name = impact::WindowRendererName();
        if (name.empty() || name == "software") {
            why = "no OpenGL renderer offscreen (got '" + name + "'): skipped";
            return;
        }
        open = true;
    }
    ~Window() {
        i3ImpactClose();
        if (handle) plat::DestroyWindow(handle);
        plat::Shutdown();
    }
    plat::WindowHandle handle = 0;
    bool open = false;
    std::string why = "no offscreen window or engine: skipped";
};

void BM_WindowFrame(benchmark::State& state, const char* label, Scene scene, int width,
                    int height) {
    Folder folder;
    Window window(width, height);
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

#define WINDOW_BENCH(name, scene, w, h)                                   \
    BENCHMARK_CAPTURE(BM_WindowFrame, name, #name, scene, w, h)            \
        ->Iterations(kFrames)                                             \
        ->MeasureProcessCPUTime()                                         \
        ->Unit(benchmark::kMillisecond)

WINDOW_BENCH(menu_800x600, kMenu, 800, 600);
WINDOW_BENCH(menu_1920x1080, kMenu, 1920, 1080);
WINDOW_BENCH(game_synthetic_800x600, kGame, 800, 600);
WINDOW_BENCH(game_synthetic_1920x1080, kGame, 1920, 1080);

}  // namespace
