// The menus (and a game started from them) on a headless engine, in a scratch folder whose data/ links the
// generated assets, with fresh settings and records of its own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/frame_dispatch.h"
#include "common/light.h"
#include "common/music.h"
#include "common/switches.h"
#include "impact/headless.h"
#include "impact/impact.h"
#include "impact/scene_view.h"
#include "game/game.h"
#include "menus/exit_menu.h"
#include "menus/help_menu.h"
#include "menus/main_menu.h"
#include "menus/menu_input.h"
#include "menus/opt_menu.h"
#include "menus/records_menu.h"
#include "menus/start_game_menu.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "storage/player_files.h"
#include "support/scratch.h"

namespace menus_test {

namespace fs = std::filesystem;

using test_support::ReadFile;

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::Init(plat::Backend::Headless);
        plat::headless::Reset();
        scratch_ = test_support::ScratchFolder("menus-test");
        test_support::LinkAssets(scratch_);
        previous_ = fs::current_path();
        fs::current_path(scratch_);

        settings = DefaultSettings();
        settings.windowed = 0;  // the pointer comes from the engine's mouse
        records = DefaultRecordTable();
        ASSERT_TRUE(SaveSettings());
        ASSERT_TRUE(SaveRecords());
        gameState = gsMainMenu;
        inMainMenu = true;
        restartNeeded = false;
        reopenRequested = 0;
        minimizedByUser = false;

        ASSERT_EQ(i3ImpactOpen(0, 0), 1);
        iEscEnable(0);  // Escape belongs to the menus
        camera = iCameraCreate(0, 0, 1, 1);
        firstFont = iFontCreate("data\\_fontw\\Lezvie KK.wid", camera);
        secondFont = iFontCreate("data\\_fontg\\DS CenturyCapitals.wid", camera);
        menuMoveSound = iSoundCreate("sound\\mainmenuchg.WAV", 0);
        menuClickSound = iSoundCreate("sound/btn_clk.wav", 0);
        menuMusic = iSoundCreate("sound\\musmenu.wav", 0);
        gameMusic = iSoundCreate("sound\\musgame.wav", 0);
        cursorSprite = iSpriteCreate("data\\sprite.x", 0);
        mainMenu = TMainMenu{};
        helpMenu = THelpMenu{};
        recordsMenu = TRecordsMenu{};
        optMenu = TOptMenu{};
        exitMenu = TExitMenu{};
        startGameMenu = TStartGameMenu{};
        game = GameSim();
        gameView = TGameView();
        CreateMenuBackground();
        CreateGameOverPicture();
        CreateDigitTextures();
        CreateDecorations();
        mainMenu.Create();
        helpMenu.Create();
        recordsMenu.Create();
        optMenu.Create();
        startGameMenu.Create();
        exitMenu.Create();
        editedSettings = settings;
        mainMenu.ShowButtons();
        ShowMenuScenery();
        // Park the pointer off every button and let a first frame take it in.
        PointAt(20, 590);
        Frame();
        Drain();
    }

    void TearDown() override {
        i3ImpactClose();
        fs::current_path(previous_);
        fs::remove_all(scratch_);
    }

    // One run phase of the program, through the real frame dispatcher (the
    // scene is at full light, so the menu fade does not hold the input back).
    void Frame() {
        if (holdFullLight) lightLevel = 200;
        i3ImpactRunBegin();
        FrameDispatch();
        i3ImpactRunEnd();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }

    // Keys go down together for one frame.
    void Press(std::initializer_list<int> scanCodes) {
        for (int k : scanCodes) impact::headless::SetKey(k, true);
        Frame();
        for (int k : scanCodes) impact::headless::SetKey(k, false);
    }
    void Press(int scanCode) { Press({scanCode}); }

    void PointAt(int px, int py) {
        impact::headless::SetMouse((px + 0.5f) / 800.0f, (py + 0.5f) / 600.0f);
    }
    void HoverAt(int px, int py) {
        PointAt(px, py);
        Frame();
    }
    void ClickAt(int px, int py) {
        PointAt(px, py);
        impact::headless::ClickMouse(0);
        Frame();
    }

    // Sounds started since the previous call, counted by kind.
    struct Sounds {
        int move = 0, click = 0;
    };
    Sounds TakeSounds() {
        Sounds s;
        for (const impact::Event& e : impact::TakeEvents()) {
            if (e.kind != impact::EventKind::SoundStarted) continue;
            if (e.subject.find("mainmenuchg") != std::string::npos) ++s.move;
            if (e.subject.find("btn_clk") != std::string::npos) ++s.click;
        }
        return s;
    }
    std::vector<std::string> TakeWritten() { return TakeFilesWritten(); }
    bool Wrote(const std::string& name) {
        const auto written = TakeWritten();
        return std::any_of(written.begin(), written.end(), [&](const std::string& path) {
            return path.find(name) != std::string::npos;
        });
    }
    void Drain() {
        TakeSounds();
        TakeWritten();
        plat::headless::TakeShellOpens();
    }

    std::vector<std::string> PrintedTexts() {
        std::vector<std::string> texts;
        for (const impact::PrintView& p : impact::Prints()) texts.push_back(p.text);
        return texts;
    }
    static bool MeshVisible(EngineHandle mesh) {
        for (const impact::MeshView& m : impact::Meshes()) {
            if (m.handle == mesh) return m.visible;
        }
        return false;
    }
    static float MeshAlpha(EngineHandle mesh) {
        for (const impact::MeshView& m : impact::Meshes()) {
            if (m.handle == mesh) return m.alpha;
        }
        return -1;
    }
    // The centre of a button's rectangle, in screen pixels.
    static std::pair<int, int> Centre(const TMeshButton& b) {
        return {static_cast<int>(b.x + b.width / 2), static_cast<int>(b.y + b.height / 2)};
    }

    fs::path scratch_, previous_;
    bool holdFullLight = true;  // game tests watch the light fade themselves
};

}  // namespace menus_test
