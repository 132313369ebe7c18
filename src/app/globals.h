// The program's single objects and switches, shared by the shell, the menus
// and the game.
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
extern EngineHandle menuMusic;  // sound/musmenu.wav
extern EngineHandle gameMusic;  // sound/musgame.wav

// Seconds of this frame / 0.013333: 1 at 75 frames a second.
extern double frameScale;

// The scene light. lightLevel / 100 is the light's colour; the menu fade and
// the game fade (frame_dispatch.cpp) move it one or two steps a frame towards
// 200 (lightFadeIn) or 0.
extern std::int32_t lightLevel;
extern bool lightFadeIn;
extern Vec3 lightDirection;
extern Color4 lightColour;
void ApplyLight();                     // colour (L, L, L, 0.3) with L = lightLevel / 100
void ApplyLightColour(float colour);   // the same with a given L, lightLevel unchanged

// Put the game away (boss key, web links); see window_proc.cpp.
void MinimizeGame();
void BossKeyCheck();
