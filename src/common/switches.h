// The program's single switches and the handles every screen shares: the
// game state, the chosen difficulty, the main loop's flags, the camera, the
// two fonts, the cursor and the menu sounds.
#pragma once

#include <cstdint>

#include "impact/impact.h"
#include "platform/platform.h"

enum GameState : std::uint8_t {
    gsStartGameMenu = 1,
    gsPlaying = 3,
    gsMainMenu = 4,
    gsOptions = 5,
    gsHelp = 7,
    gsOptionsTextEntry = 8,
    gsOptionsBossKey = 9,
    gsConfirmExitGame = 10,
    gsRecords = 11,
    gsConfirmClearRecords = 12,
    gsPaused = 13,
    gsConfirmExitToMenu = 15,
    gsNextLevel = 16,
    gsRecordInput = 18,
    gsRecordInputName = 19,
    gsRecordInputCountry = 20,
    gsConfirmSendResult = 23,
    gsSending = 25,
    gsConnectFailed = 26,
    gsControls = 30,         // the controls panel over the options
    gsControlsCapture = 31,  // its focused action waits for a key or pad button
    gsWatching = 40,         // a recorded game plays in the game view
};
const char* GameStateName(std::uint8_t state);  // "gsMainMenu", or "" for other values

extern std::uint8_t gameState;  // 0 until the first loading phase
extern bool inMainMenu;
extern std::uint8_t difficulty;  // 1..3

// Main-loop flags.
extern std::int32_t reopenRequested;  // -1: close engine and window, start the next cycle
extern bool minimizedByUser;
extern bool handleMessages;
// Set by the options menu when a changed display mode is applied: the next
// cycle re-opens at once, without the hidden wait.
extern bool restartNeeded;
extern plat::WindowHandle gameWindow;  // the window of the current cycle

// Made by the loading phase.
extern EngineHandle camera;
extern EngineHandle firstFont;   // data/_fontw/Lezvie KK.wid
extern EngineHandle secondFont;  // data/_fontg/DS CenturyCapitals.wid
extern EngineHandle cursorSprite;
extern EngineHandle menuMoveSound;
extern EngineHandle menuClickSound;
