#include "menus/menu_kit.h"

#include <cmath>

#include "common/controls.h"
#include "common/sound_effects.h"
#include "common/switches.h"
#include "storage/player_files.h"

double lastPointerX = 0;
double lastPointerY = 0;

namespace {

constexpr int kNoticeFrames = 3 * 75;
const char* const kOpenFailed = "No program could open the link";
int noticeFramesLeft = 0;

// Letters of Latin-1, the characters a name or a country may hold.
bool IsLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

// Shift decides the case, whatever the layout sent (ß and ÿ have no capital).
char WithCase(unsigned char c, bool capital) {
    const bool small = (c >= 'a' && c <= 'z') || (c >= 0xE0 && c != 0xF7 && c != 0xFF);
    const bool large = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
    if (capital && small) c = static_cast<unsigned char>(c - 0x20);
    if (!capital && large) c = static_cast<unsigned char>(c + 0x20);
    return static_cast<char>(c);
}

// The letter that `key` typed this frame (key 0: text that came without a key).
char LetterTypedBy(int key) {
    const char* typed = iTextTyped();
    for (int i = 0; typed[i] != '\0'; ++i) {
        if (iTextTypedKey(i) == key && IsLetter(static_cast<unsigned char>(typed[i]))) return typed[i];
    }
    return 0;
}

}  // namespace

bool ShiftHeld() { return iKeyDown(keys::LeftShift) || iKeyDown(keys::RightShift); }
bool AltHeld() { return iKeyDown(keys::LeftAlt) || iKeyDown(keys::RightAlt); }
bool CtrlHeld() { return iKeyDown(keys::LeftCtrl) || iKeyDown(keys::RightCtrl); }

bool MenuKeyClick(int key) {
    switch (key) {
        case keys::Up: return MenuUp();
        case keys::Down: return MenuDown();
        case keys::Left: return MenuLeft();
        case keys::Right: return MenuRight();
        case keys::Enter: return MenuChoose();
        case keys::Esc: return MenuBack();
        default: return iKeyClick(key) != 0;
    }
}

void PlayMoveSound() { RestartEffect(menuMoveSound); }
void PlayMoveSoundGently() { PlayEffect(menuMoveSound); }
void PlayClickSound() { RestartEffect(menuClickSound); }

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

int EditShortText(std::uint8_t& length, char (&chars)[kShortTextMax], bool clickSound) {
    int found = 0;
    for (int s = 1; s <= 255; ++s) {
        if (iKeyClick(s)) {
            found = s;
            break;
        }
    }
    // Text without a key (an input method, a script) counts only in a frame
    // without keys.
    const char letter = LetterTypedBy(found);
    if (found == 0 && letter == 0) return 0;
    const bool byKey = found != 0;
    if (!byKey) found = kTypedWithoutKey;
    if (length > kShortTextMax) length = kShortTextMax;
    if (letter != 0) {
        if (length < kShortTextMax) {
            chars[length] = byKey ? WithCase(static_cast<unsigned char>(letter), ShiftHeld()) : letter;
            ++length;
        }
        if (clickSound) PlayClickSound();
    } else if (found == keys::Backspace && length > 0) {
        --length;
    }
    return found;
}

bool IsTextEntryState(std::uint8_t state) {
    return state == gsOptionsTextEntry || state == gsRecordInputName || state == gsRecordInputCountry;
}

bool OpenWebTarget(const std::string& target) {
    if (plat::ShellOpen(target)) return true;
    noticeFramesLeft = kNoticeFrames;
    return false;
}

void DrawNotice() {
    if (noticeFramesLeft <= 0) return;
    --noticeFramesLeft;
    const std::string text = kOpenFailed;
    PrintLine(text, -0.25f * static_cast<float>(text.size()), -10.5f, 0.4f, 0.1f, kRed);
    iPrintColorSet(1, 1, 1, 1);
}

void PrintLine(const std::string& text, float x, float y, float size, float spacing, const Color4& colour) {
    iPrintColorSet(colour.r, colour.g, colour.b, colour.a);
    const Vec2 at{x, y};
    const Vec2 scale{size, size};
    iPrint(text.c_str(), &at, &scale, spacing, firstFont);
}

void CreatePanelFrame(TMeshSprite& frame, int entry, int textureId, int priority) {
    frame.CreateFromPack("data\\Forms.dat", entry, textureId, -20, 120, 500, 400, priority, 0);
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

bool CaretStep(double& caretTime, double interval, bool& visible) {
    const double now = iSystemTimer();
    if (now - caretTime <= interval) return false;
    caretTime = now;
    visible = !visible;
    return true;
}

void TPanel::Dump(nlohmann::json&) const {}
