#include "app/loading_phase.h"

#include <initializer_list>
#include <string>

#include "common/frame_clock.h"
#include "common/game_events.h"
#include "common/light.h"
#include "common/loading_bar.h"
#include "common/music.h"
#include "common/random.h"
#include "common/switches.h"
#include "game/game.h"
#include "game/replay_session.h"
#include "game/replay_watch.h"
#include "menus/controls_menu.h"
#include "menus/exit_menu.h"
#include "menus/help_menu.h"
#include "menus/main_menu.h"
#include "menus/opt_menu.h"
#include "menus/record_input_menu.h"
#include "menus/records_menu.h"
#include "menus/screen_flow.h"
#include "menus/start_game_menu.h"
#include "platform/platform.h"
#include "storage/player_files.h"

bool loadedOnce = false;
int loadingRuns = 0;

namespace {

void CameraSetUp() {
    iEscEnable(0);
    camera = iCameraCreate(0, 0, 1, 1);
    iCameraEulerOrientationSet(camera, 0, 0, 0, "xyz");
    iCameraFovSet(camera, -100);
    lightDirection = Vec3{1, -1, 1};
}

void CreateFirstFont() {
    iTextureMipLevelsSet(0);
    firstFont = iFontCreate("data\\_fontw\\Lezvie KK.wid", camera);
}

void CreateSecondFont() { secondFont = iFontCreate("data\\_fontg\\DS CenturyCapitals.wid", camera); }

void CreateCursor() {
    cursorSprite = CreateScreenSprite("data\\sprite.x", "data\\cursor.png", 1, 1);
    const Vec2 centre{0.5f, 0.5f};
    iMouseReset(&centre);
}

void CreateMenuSounds() {
    menuMoveSound = iSoundCreate("sound\\mainmenuchg.WAV", 0);
    menuClickSound = iSoundCreate("sound/btn_clk.wav", 0);
}

using Step = void (*)();

// Runs the steps in order and looks for a quit signal between them: one that
// came during the loading ends the engine's loop at once, before a frame runs
// on half-made objects. False when the loading was cut short.
bool RunSteps(std::initializer_list<Step> steps) {
    for (const Step step : steps) {
        if (plat::QuitSignalled()) {
            i3ImpactIsRenderingSet(0);
            return false;
        }
        step();
    }
    return true;
}

void FirstRun() {
    const bool whole = RunSteps({
        [] {
            SeedRandomFromClock();
            inMainMenu = true;
            SwitchState(gsMainMenu);
            CameraSetUp();
            lightLevel = 200;
            lightFadeIn = true;
            ApplyLight();
            iMouseResolutionSet(800);
            iTextureMipLevelsSet(1);
            BarSetUp();
        },
        [] {
            CreateMenuBackground();
            CreateMusic();
            AdvanceBar();
        },
        [] {
            CreateDecorations();
            CreateGameOverPicture();
            CreateDigitTextures();
            AdvanceBar();
        },
        [] {
            mainMenu.Create();
            helpMenu.Create();
            recordsMenu.Create();
            optMenu.Create();
            controlsMenu.Create();
            AdvanceBar();
        },
        [] {
            recordInputMenu.Create();
            startGameMenu.Create();
            exitMenu.Create();
            AdvanceBar();
        },
        [] {
            CreateFirstFont();
            AdvanceBar();
        },
        [] {
            CreateSecondFont();
            AdvanceBar();
        },
        [] {
            iTextureMipLevelsSet(1);
            CreateCursor();
            AdvanceBar();
        },
        [] {
            editedSettings = settings;
            mainMenu.ShowButtons();
            AdvanceBar();
            AdvanceBar();
        },
        // Hold the finished loading screen for a moment (a quit cuts it short).
        [] { plat::Sleep(1000); },
    });
    if (!whole) return;

    ShowMenuScenery();

    const Vec2 cursorStart{0.5f, 0.5f};
    iSpriteLocationSet(cursorSprite, &cursorStart);
    iSpriteShow(cursorSprite);
    iSpritePrioritySet(cursorSprite, 1);

    CreateMenuSounds();

    loadingScreen.Hide();
    progressBar.Hide();
    ResetBar();

    // From dark: the frame dispatcher fades the menus in from the next frame.
    lightLevel = 1;
    lightFadeIn = true;
    ApplyLight();
    iRender();

    StartMusic(1);
    iSpriteShow(cursorSprite);

    loadedOnce = true;

    if (replayToWatchAtStart) {
        lightLevel = 200;
        ApplyLight();
        WatchReplay(std::move(*replayToWatchAtStart), WatchReturn::MainMenu);
        replayToWatchAtStart.reset();
    }
}

void LaterRun() {
    const bool whole = RunSteps({
        [] {
            CameraSetUp();
            ApplyLightColour(2);
            iTextureMipLevelsSet(1);
            iMouseResolutionSet(800);
            // A game draws from the seed it started with to its end; a
            // re-opening in the middle of one, played or watched, leaves its
            // sequence alone.
            if (!replayRecorder.Active() && !replayWatch.active) SeedRandomFromClock();
            BarSetUp();
        },
        [] {
            CreateMenuBackground();
            CreateMusic();
            CreateDigitTextures();
            AdvanceBar();
        },
        [] {
            mainMenu.Build();
            recordsMenu.Build();
            recordInputMenu.Build();
            AdvanceBar();
        },
        [] {
            optMenu.Build();
            controlsMenu.Build();
            helpMenu.Build();
            startGameMenu.Build();
            exitMenu.Build();
            AdvanceBar();
        },
        [] {
            CreateGameOverPicture();
            AdvanceBar();
        },
        [] {
            CreateDecoration(1);
            AdvanceBar();
        },
        [] {
            CreateDecoration(2);
            CreateDecoration(3);
            AdvanceBar();
        },
        [] {
            CreateFirstFont();
            AdvanceBar();
        },
        [] {
            CreateSecondFont();
            iTextureMipLevelsSet(1);
            AdvanceBar();
        },
        [] {
            CreateCursor();
            iSpriteShow(cursorSprite);
            iSpritePrioritySet(cursorSprite, 1);
            AdvanceBar();
        },
    });
    if (!whole) return;

    mainMenu.ShowButtons();
    CreateMenuSounds();

    if (inMainMenu) {
        StartMusic(1);
        ShowMenuScenery();
    }

    if (gameView.isSetUp) gameView.RestoreAfterRestart();
    if (replayRecorder.Active()) NoteGameEvent(game_event::Reopen);

    if (!inMainMenu) {
        menuBackground.Hide();
        mainMenu.HideButtons();
        iSpriteHide(cursorSprite);
        gameView.ShowGameScene();
        ResumeGameMusic();
    }

    // A question or the record entry that was open when the engine closed
    // is shown again, with the cursor.
    if (IsQuestionState(gameState) || gameState == gsSending) {
        exitMenu.Show();
        iSpriteShow(cursorSprite);
    }
    if (IsRecordInputState(gameState)) {
        recordInputMenu.ShowPanel();
        iSpriteShow(cursorSprite);
    }
    // The controls panel comes back open in the options' place; a wait for
    // a key ends with the engine that was waiting.
    if (IsControlsState(gameState)) {
        TogglePanel(Panel::Options);
        OpenControls();
    }

    loadingScreen.Hide();
    ResetBar();
    progressBar.Hide();
    iRender();
}

}  // namespace

void LoadingPhase() {
    ++loadingRuns;
    StartTiming();
    if (!loadedOnce)
        FirstRun();
    else
        LaterRun();
}
