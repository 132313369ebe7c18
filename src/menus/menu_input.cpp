#include "menus/menu_input.h"

#include <cmath>

#include "common/boss_key.h"
#include "common/switches.h"
#include "menus/exit_menu.h"
#include "menus/help_menu.h"
#include "menus/main_menu.h"
#include "menus/opt_menu.h"
#include "menus/record_input_menu.h"
#include "menus/records_menu.h"
#include "menus/start_game_menu.h"
#include "storage/player_files.h"

double lastPointerX = 0;
double lastPointerY = 0;

namespace {

bool IsOptionsState(std::uint8_t state) {
    return state == gsOptions || state == gsOptionsTextEntry || state == gsOptionsBossKey;
}

// The main menu's buttons answer the pointer beside any panel, but not under
// the two dialogs that belong to the menus.
bool MainMenuTakesPointer() {
    return inMainMenu && gameState != gsConfirmExitGame && gameState != gsConfirmClearRecords;
}

char LetterOf(int scanCode) {
    static constexpr char kRow1[] = "qwertyuiop";  // 16..25
    static constexpr char kRow2[] = "asdfghjkl";   // 30..38
    static constexpr char kRow3[] = "zxcvbnm";     // 44..50
    if (scanCode >= 16 && scanCode <= 25) return kRow1[scanCode - 16];
    if (scanCode >= 30 && scanCode <= 38) return kRow2[scanCode - 30];
    if (scanCode >= 44 && scanCode <= 50) return kRow3[scanCode - 44];
    return 0;
}

}  // namespace

bool ShiftHeld() { return iKeyDown(keys::LeftShift) || iKeyDown(keys::RightShift); }
bool AltHeld() { return iKeyDown(keys::LeftAlt) || iKeyDown(keys::RightAlt); }
bool CtrlHeld() { return iKeyDown(keys::LeftCtrl) || iKeyDown(keys::RightCtrl); }

void PlayMoveSound() {
    if (settings.soundOn) iSoundPlayNow(menuMoveSound, 0);
}
void PlayMoveSoundGently() {
    if (settings.soundOn) iSoundPlay(menuMoveSound, 0);
}
void PlayClickSound() {
    if (settings.soundOn) iSoundPlayNow(menuClickSound, 0);
}

void PanelFadeOpen(bool& open, std::int32_t& fade) {
    open = true;
    fade = 1;
}

void PanelFadeClose(bool& open, std::int32_t& fade) {
    open = false;
    if (fade == 100) fade = 99;
}

bool PanelFadeStep(bool open, std::int32_t& fade) {
    if (fade <= 0 || fade >= 100) return false;
    fade += open ? 2 : -2;
    if (fade < 0) fade = 0;
    if (fade > 100) fade = 100;
    return true;
}

int EditShortText(std::uint8_t& length, char (&chars)[10], bool clickSound) {
    int found = 0;
    for (int s = 1; s <= 255; ++s) {
        if (iKeyClick(s)) {
            found = s;
            break;
        }
    }
    if (found == 0) return 0;
    if (length > 10) length = 10;
    if (const char letter = LetterOf(found)) {
        if (length < 10) {
            chars[length] = ShiftHeld() ? static_cast<char>(letter - 'a' + 'A') : letter;
            ++length;
        }
        if (clickSound) PlayClickSound();
    } else if (found == keys::Backspace && length > 0) {
        --length;
    }
    return found;
}

ScreenPoint ToScreenPixels(double x, double y) {
    // Truncation towards zero, as the hit tests of every menu expect.
    return {static_cast<int>(std::trunc((x + 16) / 32 * 800)),
            static_cast<int>(std::trunc(-(y - 12) / 24 * 600))};
}

PointerReading ReadPointer() {
    PointerReading reading;
    if (settings.windowed == 1) {
        int cursorX = 0, cursorY = 0;
        plat::Rect rect;
        if (!plat::GetCursorPos(cursorX, cursorY) || !plat::GetWindowRect(gameWindow, rect)) {
            plat::ShowSystemCursor(true);
            return reading;
        }
        const int top = rect.top + plat::CaptionHeight();
        if (cursorX < rect.left || cursorX > rect.right || cursorY < top || cursorY > rect.bottom) {
            plat::ShowSystemCursor(true);
            return reading;
        }
        const double width = std::abs(rect.right - rect.left);
        const double height = std::abs(rect.bottom - top);
        if (width <= 0 || height <= 0) {
            // A window without a client area has no place for the pointer.
            plat::ShowSystemCursor(true);
            return reading;
        }
        plat::ShowSystemCursor(false);
        reading.x = -16 + 32 * (cursorX - rect.left) / width;
        reading.y = 12 - 24 * (cursorY - top) / height;
    } else {
        reading.x = 32.0 * iMouseX() - 16;
        reading.y = 12 - 24.0 * iMouseY();
    }
    reading.valid = true;
    const Vec2 location{static_cast<float>(reading.x), static_cast<float>(reading.y)};
    iSpriteLocationSet(cursorSprite, &location);
    return reading;
}

void KeyboardInput() {
    BossKeyCheck();
    switch (gameState) {
        case gsMainMenu:
            mainMenu.Keys();
            break;
        case gsOptions:
        case gsOptionsTextEntry:
        case gsOptionsBossKey:
            optMenu.Keys();
            break;
        case gsHelp:
            helpMenu.Keys();
            break;
        case gsRecords:
            recordsMenu.Keys();
            break;
        case gsStartGameMenu:
            startGameMenu.Keys();
            break;
        case gsPlaying:
            PlayingKeys();
            break;
        case gsPaused:
            PausedKeys();
            break;
        case gsRecordInput:
        case gsRecordInputName:
        case gsRecordInputCountry:
            recordInputMenu.Keys();
            break;
        default:
            if (IsQuestionState(gameState)) exitMenu.Keys();
            break;
    }
}

void PointerHover() {
    const PointerReading pointer = ReadPointer();
    if (!pointer.valid) return;
    // Focus follows the pointer only when it moves, so a still pointer does
    // not take the focus back from the keyboard.
    if (pointer.x != lastPointerX || pointer.y != lastPointerY) {
        const ScreenPoint at = ToScreenPixels(pointer.x, pointer.y);
        if (MainMenuTakesPointer()) mainMenu.Hover(at.px, at.py);
        if (IsOptionsState(gameState)) {
            optMenu.Hover(at.px, at.py);
        } else if (gameState == gsStartGameMenu) {
            startGameMenu.Hover(at.px, at.py);
        } else if (IsRecordInputState(gameState)) {
            recordInputMenu.Hover(pointer.x, pointer.y, at.px, at.py);
        } else if (gameState == gsHelp) {
            helpMenu.Hover(at.px, at.py);
        } else if (gameState == gsRecords) {
            recordsMenu.Hover(at.px, at.py);
        } else if (IsQuestionState(gameState)) {
            exitMenu.Hover(at.px, at.py);
        }
    }
    lastPointerX = pointer.x;
    lastPointerY = pointer.y;
}

void PointerClick() {
    const PointerReading pointer = ReadPointer();
    if (!pointer.valid) return;
    if (!iMouseButtonClick(0)) return;
    const ScreenPoint at = ToScreenPixels(pointer.x, pointer.y);
    if (MainMenuTakesPointer()) mainMenu.Click(at.px, at.py);
    // The state the main menu left decides who else hears the click.
    if (IsOptionsState(gameState)) {
        optMenu.Click(at.px, at.py);
    } else if (gameState == gsStartGameMenu) {
        startGameMenu.Click(at.px, at.py);
    } else if (IsRecordInputState(gameState)) {
        recordInputMenu.Click(pointer.x, pointer.y, at.px, at.py);
    } else if (gameState == gsHelp) {
        helpMenu.Click(at.px, at.py);
    } else if (gameState == gsRecords) {
        recordsMenu.Click(at.px, at.py);
    } else if (IsQuestionState(gameState)) {
        exitMenu.Click(at.px, at.py);
    }
}
