// The real main menu and a real game screen drawn by the compositor and by
// OpenGL from the same frame: the pictures agree (SDL's offscreen video
// driver, so no display is needed; skipped without an OpenGL renderer).
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/frame_dispatch.h"
#include "app/loading_phase.h"
#include "common/light.h"
#include "common/switches.h"
#include "engine/keys.h"
#include "game/game.h"
#include "impact/headless.h"
#include "impact/impact.h"
#include "impact/offscreen.h"
#include "impact/scene_view.h"
#include "menus/start_game_menu.h"
#include "platform/platform.h"
#include "storage/player_files.h"
#include "support/driver_leaks.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

std::intptr_t Proc(plat::WindowHandle w, std::uint32_t m, std::uintptr_t wp, std::intptr_t lp) {
    return plat::DefWindowProc(w, m, wp, lp);
}

// Peak signal-to-noise ratio of two pictures of one size over R, G and B.
double Psnr(const std::string& a, const std::string& b) {
    SDL_Surface* sa = IMG_Load(a.c_str());
    SDL_Surface* sb = IMG_Load(b.c_str());
    // Stays -1 when a picture fails to load or the sizes differ, so the caller's threshold fails
    // instead of a partial comparison passing.
    double result = -1;
    if (sa && sb && sa->w == sb->w && sa->h == sb->h) {
        SDL_Surface* ca = SDL_ConvertSurfaceFormat(sa, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_Surface* cb = SDL_ConvertSurfaceFormat(sb, SDL_PIXELFORMAT_RGBA32, 0);
        double squares = 0;
        for (int y = 0; y < ca->h; ++y) {
            // Rows are stepped by pitch, counted in bytes, because SDL may pad a row beyond w * 4.
            const auto* ra = static_cast<const std::uint8_t*>(ca->pixels) + y * ca->pitch;
            const auto* rb = static_cast<const std::uint8_t*>(cb->pixels) + y * cb->pitch;
            // x counts bytes, not pixels; RGBA32 lays them out R, G, B, A, so every fourth byte is
            // alpha and is left out.
            for (int x = 0; x < ca->w * 4; ++x)
                if (x % 4 != 3) squares += (ra[x] - rb[x]) * (ra[x] - rb[x]);
        }
        const double mse = squares / (3.0 * ca->w * ca->h);
        // Equal pictures have mse 0, which cannot be divided by, so they score 99. Pictures one
        // level apart in every channel have mse 1 and score about 48.1 dB.
        result = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
        SDL_FreeSurface(ca);
        SDL_FreeSurface(cb);
    }
    if (sa) SDL_FreeSurface(sa);
    if (sb) SDL_FreeSurface(sb);
    return result;
}

// The engine runs on window_ with the cpu renderer; other_ only serves the OpenGL picture of the
// same frame.
class RenderersTest : public ::testing::Test {
protected:
    // First, so it covers SetUp to TearDown: the fixture makes an OpenGL renderer.
    test_support::IgnoreDriverLeaks driverLeaks_;

    void SetUp() override {
        scratch_ = test_support::ScratchFolder("renderers-test");
        test_support::LinkAssets(scratch_);
        // Saved before the switch to the scratch folder, where relative paths meet the linked
        // assets; TearDown goes back to it.
        previous_ = fs::current_path();
        fs::current_path(scratch_);
        // The environment has to be set before plat::Init and i3ImpactOpen, since SDL picks its
        // video driver when video starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "none", 1);
        setenv("BRIMHOLLOW_RENDERER", "cpu", 1);
        plat::Init(plat::Backend::Sdl);
        plat::WindowClass windowClass;
        windowClass.name = "RenderersTest";
        windowClass.procedure = Proc;
        plat::RegisterWindowClass(windowClass);
        window_ = plat::CreateGameWindow("RenderersTest", "cpu", 0, 0, 800, 600 + plat::CaptionHeight());
        other_ = plat::CreateGameWindow("RenderersTest", "gl", 0, 0, 800, 600 + plat::CaptionHeight());
        ASSERT_NE(window_, 0);
        ASSERT_NE(other_, 0);
        ASSERT_EQ(i3ImpactOpen(window_, 0), 1);
        // Without this check a different backend could end up being compared with itself.
        ASSERT_STREQ(impact::BackendName(), "cpu");
        const std::int32_t windowed[6] = {0, 0, 15360000, 0, 0, -1};
        ASSERT_EQ(i3ImpactSettings(windowed), 1);
    }
    void TearDown() override {
        i3ImpactClose();
        plat::DestroyWindow(other_);
        plat::DestroyWindow(window_);
        plat::Shutdown();
        unsetenv("BRIMHOLLOW_RENDERER");
        // Leave the scratch folder before deleting it, or the process would be left in a directory
        // that no longer exists.
        fs::current_path(previous_);
        fs::remove_all(scratch_);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            i3ImpactRunBegin();
            FrameDispatch();
            i3ImpactRunEnd();
        }
    }
    // The frame from both renderers; BRIM_BENCH_PICTURES=dir keeps them.
    void ExpectAgree(const std::string& name) {
        const std::string cpu = (scratch_ / (name + "_cpu.png")).string();
        const std::string gl = (scratch_ / (name + "_gl.png")).string();
        ASSERT_TRUE(impact::SaveWindowPicture(cpu.c_str()));
        // The skip returns from this helper only; the test body carries on after the call.
        if (!impact::SavePictureThrough("gl", other_, gl.c_str()))
            GTEST_SKIP() << "no OpenGL renderer offscreen";
        // Copied out because TearDown deletes the scratch folder; pictures from an earlier run are
        // overwritten.
        if (const char* keep = std::getenv("BRIM_BENCH_PICTURES")) {
            fs::copy_file(cpu, fs::path(keep) / fs::path(cpu).filename(), fs::copy_options::overwrite_existing);
            fs::copy_file(gl, fs::path(keep) / fs::path(gl).filename(), fs::copy_options::overwrite_existing);
        }
        // 38 dB allows a mean squared error of about 10.3, roughly 3.2 levels out of 255 per
        // channel. A mismatch in the menu still lets the game screen be compared.
        EXPECT_GE(Psnr(cpu, gl), 38.0) << name << " (dB)";
    }
    fs::path scratch_, previous_;
    plat::WindowHandle window_ = 0, other_ = 0;
};

TEST_F(RenderersTest, MenuAndGameScreenLookTheSame) {
    settings = DefaultSettings();
    settings.musicOn = 0;
    settings.soundOn = 0;
    records = DefaultRecordTable();
    LoadingPhase();
    // Set after LoadingPhase and before the first frame, so the menu is compared fully lit.
    lightLevel = 200;  // past the fade from black
    lightFadeIn = true;
    ApplyLight();
    Frames(20);
    ExpectAgree("menu");

    difficulty = 3;
    startGameMenu.StartGame();
    // StartGame comes first, then its level is replaced by level 19 before play begins.
    game.ClearLevel();
    game.SetLevel(19);
    game.StartLevel();
    gameView.Apply();
    gameState = gsPlaying;
    impact::headless::SetKey(keys::Right, true);
    Frames(60);  // enemies, particles, the hero walking
    // Released before the comparison, so the held key does not outlast the walk.
    impact::headless::SetKey(keys::Right, false);
    ExpectAgree("game");
    // These globals outlive the fixture, so they are reset while the engine is still open, ahead
    // of TearDown.
    game = GameSim();
    gameView = TGameView();
}

}  // namespace
