/*
 * Defines the shared switches with the values they hold before anything is loaded, and gives the
 * game states their printable names. The variables are plain globals with no checks on writing, so
 * whoever sets one must keep to its range.
 */
#include "common/switches.h"

std::uint8_t gameState = 0;
bool inMainMenu = false;
std::uint8_t difficulty = 1;

std::int32_t reopenRequested = 0;
bool minimizedByUser = false;
bool handleMessages = true;
bool restartNeeded = false;
plat::WindowHandle gameWindow = 0;

// A handle of 0 means not yet made.
EngineHandle camera = 0;
EngineHandle firstFont = 0;
EngineHandle secondFont = 0;
EngineHandle cursorSprite = 0;
EngineHandle menuMoveSound = 0;
EngineHandle menuClickSound = 0;

// Returns string literals, so the pointer is never null and stays valid for the whole run. The
// state numbers have gaps: 2 or 6, like the starting 0, gives the empty string. A new state needs
// a case here as well as its enum entry.
const char* GameStateName(std::uint8_t state) {
    switch (state) {
        case gsStartGameMenu: return "gsStartGameMenu";
        case gsPlaying: return "gsPlaying";
        case gsMainMenu: return "gsMainMenu";
        case gsOptions: return "gsOptions";
        case gsHelp: return "gsHelp";
        case gsOptionsTextEntry: return "gsOptionsTextEntry";
        case gsOptionsBossKey: return "gsOptionsBossKey";
        case gsConfirmExitGame: return "gsConfirmExitGame";
        case gsRecords: return "gsRecords";
        case gsConfirmClearRecords: return "gsConfirmClearRecords";
        case gsPaused: return "gsPaused";
        case gsConfirmExitToMenu: return "gsConfirmExitToMenu";
        case gsNextLevel: return "gsNextLevel";
        case gsRecordInput: return "gsRecordInput";
        case gsRecordInputName: return "gsRecordInputName";
        case gsRecordInputCountry: return "gsRecordInputCountry";
        case gsConfirmSendResult: return "gsConfirmSendResult";
        case gsSending: return "gsSending";
        case gsConnectFailed: return "gsConnectFailed";
        case gsControls: return "gsControls";
        case gsControlsCapture: return "gsControlsCapture";
        case gsWatching: return "gsWatching";
        default: return "";
    }
}
