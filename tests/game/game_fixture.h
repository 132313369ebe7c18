// The game on a headless engine, without the menus: a scratch folder whose
// data/ and sound/ link the generated assets, default settings, the game set
// up and in play with an empty level. Objects are added by hand (or a level
// built), and Frame() runs one frame of the game as the frame dispatcher
// does in gsPlaying.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "common/frame_clock.h"
#include "common/random.h"
#include "common/switches.h"
#include "engine/keys.h"
#include "game/game.h"
#include "game/game_session.h"
#include "game/hero_input.h"
#include "game/sim_view.h"
#include "impact/headless.h"
#include "impact/impact.h"
#include "impact/scene_view.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "storage/player_files.h"
#include "support/scratch.h"

namespace game_test {

namespace fs = std::filesystem;

class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::Init(plat::Backend::Headless);
        plat::headless::Reset();
        scratch_ = test_support::ScratchFolder("game-test");
        test_support::LinkAssets(scratch_);
        previous_ = fs::current_path();
        fs::current_path(scratch_);

        settings = DefaultSettings();
        records = DefaultRecordTable();
        difficulty = 1;
        inMainMenu = false;
        gameState = gsPlaying;
        frameScale = 1;

        ASSERT_EQ(i3ImpactOpen(0, 0), 1);
        OpenCamera();
        game = GameSim();
        gameView = TGameView();
        game.random.state = 1;
        gameView.SetUp();
        gameView.ShowGameScene();
        Play();
        StartTiming();
        lastTick = plat::TickCount();
        impact::TakeEvents();
    }

    void TearDown() override {
        for (int key : {keys::Left, keys::Right, keys::Up, keys::Down, keys::LeftCtrl,
                        keys::RightCtrl, keys::Space})
            impact::headless::SetKey(key, false);
        i3ImpactClose();
        fs::current_path(previous_);
        fs::remove_all(scratch_);
    }

    void OpenCamera() {
        camera = iCameraCreate(0, 0, 1, 1);
        firstFont = iFontCreate("data\\_fontw\\Lezvie KK.wid", camera);
    }

    // Play runs: no sequence, a full clock.
    static void Play() {
        game.gameOver = false;
        game.timeOver = false;
        game.levelComplete = false;
        game.deathTimer = -1;
        game.clock = 150;
    }

    // One frame of play: the engine's step of 1/75 s, then the game's frame
    // as live play runs it (the sim's step and the view following it). The
    // frame's time is the measured one unless `scale` asks for a frameScale:
    // then the nearest whole frame time to it. True when a level started.
    bool Frame() {
        i3ImpactMain();
        i3ImpactRunBegin();
        MeasureFrame();
        FrameInput in;
        in.frameTime = scale > 0 ? static_cast<std::uint32_t>(std::lround(scale * 0.013333 * kFrameTimeUnitsPerSecond))
                                 : frameTime;
        in.hero = ReadHeroInput();
        const bool levelStarted = RunGameFrame(in);
        Flush();
        i3ImpactRunEnd();
        return levelStarted;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }

    static void Hold(int key) { impact::headless::SetKey(key, true); }
    static void Release(int key) { impact::headless::SetKey(key, false); }
    // Down for one frame, up after it.
    void Press(int key) {
        Hold(key);
        Frame();
        Release(key);
    }

    // The engine closed and opened again, and the game's resources made anew
    // as the loading phase does.
    void Reopen() {
        Flush();
        i3ImpactClose();
        ASSERT_EQ(i3ImpactOpen(0, 0), 1);
        OpenCamera();
        gameView.RestoreAfterRestart();
        gameView.ShowGameScene();
        // What the next frame's Reopen event does to the rules.
        game.FreeParticleSlots();
    }

    static TPlatform& AddPlatform(std::uint8_t kind, double x, double y) {
        auto platform = std::make_unique<TPlatform>();
        platform->Init(kind);
        platform->x = x;
        platform->y = y;
        game.platforms.push_back(std::move(platform));
        Flush();
        return *game.platforms.back();
    }

    static const impact::MeshView* FindMesh(EngineHandle mesh) {
        Flush();
        static std::vector<impact::MeshView> meshes;
        meshes = impact::Meshes();
        for (const impact::MeshView& m : meshes)
            if (m.handle == mesh) return &m;
        return nullptr;
    }
    // "id:<texture identifier>" of the picture a mesh shows, "" for none.
    static std::string Picture(EngineHandle mesh) {
        const impact::MeshView* m = FindMesh(mesh);
        return m ? m->texture : "";
    }
    static int SoundsStarted(const std::string& name) {
        Flush();
        int n = 0;
        for (const impact::Event& e : impact::TakeEvents())
            if (e.kind == impact::EventKind::SoundStarted && e.subject.find(name) != std::string::npos) ++n;
        return n;
    }

    double scale = 1;  // frameScale every Frame() asks for; <= 0: the measured frame time
    fs::path scratch_, previous_;
};

}  // namespace game_test
