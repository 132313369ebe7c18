#include "menus/play_keys.h"

#include "common/controls.h"
#include "common/light.h"
#include "common/music.h"
#include "common/switches.h"
#include "game/game.h"
#include "menus/menu_kit.h"
#include "menus/screen_flow.h"

namespace {

void AskToLeave() {
    iSpriteShow(cursorSprite);
    Ask(gsConfirmExitToMenu);
}

// Out of the pause the scene brightens again from just above the dimmed level.
void BrightenAfterPause() {
    if (lightLevel < 50) lightLevel = 51;
    lightFadeIn = true;
}

bool PauseKey() { return ActionClick(Action::Pause); }
bool LeaveKey() { return ActionClick(Action::Leave); }

// Once a key has changed the state, the frame's other keys are ignored: leave
// and pause together ask to leave, without pausing underneath the question.
void PlayingKeys() {
    if (LeaveKey()) {
        AskToLeave();
        iSoundStop(gameView.hero.stepSound, 0);
        SetGameMusicVolume(0);
        return;
    }
    if (PauseKey()) {
        SwitchState(gsPaused);
        iSoundStop(gameView.hero.stepSound, 0);
        lightLevel = 129;
        lightFadeIn = false;
        SetGameMusicVolume(0);
    }
}

void WatchingKeys() {
    if (MenuBack()) {
        EndWatching();
        return;
    }
    if (ActionClick(Action::Pause)) replayWatch.paused = !replayWatch.paused;
    if (MenuRight()) replayWatch.NextSpeed(1);
    if (MenuLeft()) replayWatch.NextSpeed(-1);
}

void PausedKeys() {
    if (PauseKey()) {
        SwitchState(gsPlaying);
        BrightenAfterPause();
        SetGameMusicVolume(1.0f);
        return;
    }
    if (LeaveKey()) {
        AskToLeave();
        BrightenAfterPause();
    }
}

}  // namespace

TPlayKeys playKeys;

void TPlayKeys::Keys() {
    if (gameState == gsPlaying) {
        PlayingKeys();
    } else if (gameState == gsPaused) {
        PausedKeys();
    } else if (gameState == gsWatching) {
        WatchingKeys();
    }
}
