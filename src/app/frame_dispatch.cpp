#include "app/frame_dispatch.h"

#include <optional>

#include "common/boss_key.h"
#include "common/frame_clock.h"
#include "common/light.h"
#include "common/switches.h"
#include "game/game.h"
#include "game/game_session.h"
#include "game/replay_session.h"
#include "game/replay_watch.h"
#include "game/hud.h"
#include "menus/main_menu.h"
#include "menus/menu_input.h"
#include "menus/screen_flow.h"

namespace {

// The game scene keeps its own light: the menu fade leaves it alone.
bool InGameScene() {
    return gameState == gsPlaying || gameState == gsPaused || gameState == gsConfirmExitToMenu ||
           gameState == gsWatching;
}

// Brightens or dims the menus one step a frame, two above level 100. True
// while it runs: the frame then does nothing else.
bool MenuFade() {
    if (lightLevel <= 0 || lightLevel >= 200 || InGameScene()) return false;
    const int step = lightFadeIn ? 1 : -1;
    lightLevel += step;
    if (lightLevel > 100) lightLevel += step;
    ApplyLight();
    return true;
}

void GameFade() {
    if (!InGameScene() || lightLevel <= 50 || lightLevel >= 200) return;
    lightLevel += lightFadeIn ? 2 : -2;
    ApplyLight();
}

void PrintPauseText() {
    if (gameState != gsPaused) return;
    iPrintColorSet(0.65f, 0.2f, 0.6f, 1);
    const Vec2 position{2, 0};
    const Vec2 scale{2, 2};
    iPrintCentered("P A U S E", &position, &scale, 1, firstFont, 0);
    iPrintColorSet(1, 1, 1, 1);
}

}  // namespace

void FrameDispatch() {
    // A frame runs only while the window is shown: back from the boss key.
    EndBossKeySilence();
    ApplySubmissionOutcome();
    MeasureFrame();
    if (MenuFade()) return;

    KeyboardInput();
    if (silencedByBossKey) iSoundStop(gameView.hero.stepSound, 0);
    PointerHover();
    PointerClick();

    PanelStateFrame();

    std::optional<FrameInput> gameFrame;
    bool levelStarted = false;
    if (gameState == gsWatching) {
        if (!replayWatch.Frame()) EndWatching();
    } else if (InGameScene()) {
        gameFrame = LiveFrameInput();
        levelStarted = RunGameFrame(*gameFrame);
    }

    // The frame a level starts in keeps the light as it is.
    if (!levelStarted) GameFade();

    ShowStartedGame();
    if (gameFrame) AfterGameFrame(*gameFrame);

    if (inMainMenu) AnimateDecorations();

    PanelsFrame();

    PrintPauseText();
    if (gameState == gsWatching) replayWatch.DrawBanner();

    if (InGameScene() && gameView.isSetUp && !game.gameOver) DrawHud();
    DrawNotice();
}
