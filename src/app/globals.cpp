/*
 * Gives the shared switches and engine handles their storage and starting values, set before main
 * runs; the handles stay zero until assigned.
 */
#include "app/globals.h"

std::uint8_t gameState = 0;
bool inMainMenu = false;
std::uint8_t difficulty = 1;

std::int32_t reopenRequested = 0;
bool minimizedByUser = false;
bool handleMessages = true;
bool restartNeeded = false;
plat::WindowHandle gameWindow = 0;

EngineHandle camera = 0;
EngineHandle firstFont = 0;
EngineHandle secondFont = 0;
EngineHandle cursorSprite = 0;
EngineHandle menuMoveSound = 0;
EngineHandle menuClickSound = 0;
EngineHandle menuMusic = 0;
EngineHandle gameMusic = 0;
