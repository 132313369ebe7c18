#include "menus/menu_kit.h"

#include <algorithm>
#include <cmath>

#include "common/controls.h"
#include "common/sound_effects.h"
#include "common/switches.h"
#include "storage/player_files.h"

double lastPointerX = 0;
double lastPointerY = 0;

namespace {

// The game's arrow rests (is veiled) from a key or pad press until the mouse
// moves or clicks, so it does not sit over what the keys are working on.
bool arrowResting = false;
float restingAtX = 0, restingAtY = 0;

bool KeyOrPadPressed() {
    for (int s = 1; s <= 255; ++s)
        if (iKeyClick(s)) return true;
    for (int b = 0; b < kPadButtonCount; ++b)
        if (iPadButtonClick(b)) return true;
    return false;
}

// The same answer however often a frame asks.
void UpdateArrowRest() {
    if (KeyOrPadPressed()) {
        arrowResting = true;
        restingAtX = iMouseX();
        restingAtY = iMouseY();
    } else if (arrowResting && (iMouseX() != restingAtX || iMouseY() != restingAtY ||
                                iMouseButtonClick(0) || iMouseButtonClick(1) || iMouseButtonClick(2))) {
        arrowResting = false;
    }
}

constexpr int kNoticeFrames = 3 * 75;
const char* const kOpenFailed = "No program could open the link";
int noticeFramesLeft = 0;

// Letters of Latin-1, the characters a name or a country may hold.
bool IsLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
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
    // The frame's key is what the caller acts on (Enter, Up, Down); Shift and
    // the like only change the letter they come with.
    int found = 0;
    for (int s = 1; s <= 255 && found == 0; ++s)
        if (iKeyClick(s) && !IsModifierKey(s)) found = s;
    if (length > kShortTextMax) length = kShortTextMax;
    // Every character of the frame, in order: a fast typist or an input
    // method sends several, and each one counts.
    bool anyText = false, anyLetter = false;
    for (const char* typed = iTextTyped(); *typed != '\0'; ++typed) {
        const auto c = static_cast<unsigned char>(*typed);
        anyText = true;
        if (c == '\b') {
            if (length > 0) --length;
        } else if (IsLetter(c)) {
            anyLetter = true;
            if (length < kShortTextMax) chars[length++] = static_cast<char>(c);
        }
    }
    if (anyLetter && clickSound) PlayClickSound();
    if (found == 0 && anyText) found = kTypedWithoutKey;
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

float LineWidth(const std::string& text, float size, float spacing) {
    const Vec2 scale{size, size};
    return iPrintWidth(text.c_str(), &scale, spacing, firstFont);
}

namespace {
// The line at `left`, its glyphs narrowed (the spacing kept) when it is
// wider than `widest`, so that it fills that width exactly.
void PrintNarrowed(const std::string& text, float left, float y, float width, float widest, float size,
                   float spacing, const Color4& colour) {
    Vec2 scale{size, size};
    if (width > widest) {
        const float gaps = spacing * static_cast<float>(text.size() - 1);
        scale.x = size * std::max(widest - gaps, 0.0f) / std::max(width - gaps, 1e-3f);
    }
    iPrintColorSet(colour.r, colour.g, colour.b, colour.a);
    const Vec2 at{left, y};
    iPrint(text.c_str(), &at, &scale, spacing, firstFont);
}
}  // namespace

void PrintLineWithin(const std::string& text, float x, float y, float widest, float size, float spacing,
                     const Color4& colour) {
    PrintNarrowed(text, x, y, LineWidth(text, size, spacing), widest, size, spacing, colour);
}

void PrintLineRightAligned(const std::string& text, float right, float y, float widest, float size,
                           float spacing, const Color4& colour) {
    const float width = LineWidth(text, size, spacing);
    PrintNarrowed(text, right - std::min(width, widest), y, width, widest, size, spacing, colour);
}

std::vector<std::string> WrapText(const std::string& text, float width, float size, float spacing) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        const std::string longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && LineWidth(longer, size, spacing) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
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
    UpdateArrowRest();
    // The window's own pointer events, mapped through the letterbox the
    // picture is drawn in: the desktop's pointer position may lag behind
    // them, and the client area is not the picture once the window is sized.
    if (settings.windowed == 1) {
        if (!iMouseOverPicture()) {
            // Outside the picture only the system's cursor shows.
            plat::ShowSystemCursor(true);
            iSpriteVeilSet(cursorSprite, 1);
            return reading;
        }
        plat::ShowSystemCursor(false);
    }
    reading.x = 32.0 * iMouseX() - 16;
    reading.y = 12 - 24.0 * iMouseY();
    reading.valid = true;
    const Vec2 location{static_cast<float>(reading.x), static_cast<float>(reading.y)};
    iSpriteLocationSet(cursorSprite, &location);
    iSpriteVeilSet(cursorSprite, arrowResting ? 1 : 0);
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
