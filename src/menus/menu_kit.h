// What every menu uses and no menu owns: the panel interface the router
// calls, the pointer and the game's own cursor, the panel frame, the text
// colours and print, menu sounds, the panel fade, short-text entry and its
// caret, held modifiers, and handing a link to the desktop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/keys.h"
#include "engine/mesh_sprite.h"

// Pointer position (world units) at the end of the previous hover handling.
extern double lastPointerX;
extern double lastPointerY;

struct PointerReading {
    double x = 0, y = 0;  // world units
    bool valid = false;   // false: outside the picture; nothing reacts
};
// Reads the pointer, shows the system cursor exactly while it is outside the
// picture (windowed: beside the letterboxed picture or off the window), and
// places the game's cursor for a valid reading. The game's cursor is veiled
// while the pointer is outside, and from a key or pad press until the mouse
// moves or clicks.
PointerReading ReadPointer();

struct ScreenPoint {
    int px = 0, py = 0;
};
ScreenPoint ToScreenPixels(double x, double y);

// A menu's fixed key clicked this frame: the arrows, Enter and Esc answer
// to the pad as well (d-pad or left stick, south chooses, east goes back);
// any other key is the key alone.
bool MenuKeyClick(int key);

// The menus' text colours: the focused row, the other rows, plain text.
constexpr Color4 kYellow{1, 1, 0, 1};
constexpr Color4 kRed{1, 0.2f, 0.2f, 1};
constexpr Color4 kWhite{1, 1, 1, 1};
// One line of text in the first font: world position of its top-left
// corner, `size` both ways, `spacing` added to each advance.
void PrintLine(const std::string& text, float x, float y, float size, float spacing, const Color4& colour);

// The width of such a line, world units.
float LineWidth(const std::string& text, float size, float spacing);
// A line that may not be wider than `widest`: a longer one is narrowed to
// that width, so it never runs out of its column or panel.
void PrintLineWithin(const std::string& text, float x, float y, float widest, float size, float spacing,
                     const Color4& colour);
// The same with the line's right end at `right`.
void PrintLineRightAligned(const std::string& text, float right, float y, float widest, float size,
                           float spacing, const Color4& colour);
// Text broken at spaces into lines no wider than `width` (a word wider than
// that on its own line).
std::vector<std::string> WrapText(const std::string& text, float width, float size, float spacing);

// The big picture behind a panel beside the main menu, from the forms pack,
// where every such panel has it.
void CreatePanelFrame(TMeshSprite& frame, int entry, int textureId, int priority);

// Menu sounds, silent unless the sound setting is on.
void PlayMoveSound();        // restarts the sound
void PlayMoveSoundGently();  // does not restart a playing move sound
void PlayClickSound();

// Panel fade: an open flag and a level 0..100 that steps by 2 a frame.
void PanelFadeOpen(bool& open, std::int32_t& fade);
void PanelFadeClose(bool& open, std::int32_t& fade);
// One frame's step; true when the level moved and the panel's alpha must be set.
bool PanelFadeStep(bool open, std::int32_t& fade);

// What the router asks of every panel (the menus, the dialog, the record
// entry, the keys of play): the input of the states it owns, its steps of the
// frame and its part of the state dump. The defaults do nothing.
class TPanel {
public:
    virtual ~TPanel() = default;
    virtual void Keys() {}
    virtual void Hover(const PointerReading&, ScreenPoint) {}
    virtual void Click(const PointerReading&, ScreenPoint) {}
    // While one of its states is current, before the game's step: its texts.
    virtual void StateFrame() {}
    // Every frame, after the game's step: fades, glows and highlights.
    virtual void Frame() {}
    virtual void Dump(nlohmann::json& menus) const;
};

// A panel beside the main menu (start game, help, options, records): opened
// and closed by a fade of all its pictures.
class TMenuPanel : public TPanel {
public:
    bool open = false;
    std::int32_t fade = 0;  // 0..100

protected:
    // A (re)built panel starts closed and transparent.
    void ResetFade() {
        open = false;
        fade = 0;
    }
    void OpenFade() { PanelFadeOpen(open, fade); }
    void CloseFade() { PanelFadeClose(open, fade); }
    // One frame of the fade, the alpha following; true while it runs.
    bool FadeStep() {
        if (!PanelFadeStep(open, fade)) return false;
        SetPanelAlpha(static_cast<float>(fade) / 100.0f);
        return true;
    }
    virtual void SetPanelAlpha(float alpha) = 0;
};

// Longest name or country, in bytes (Latin-1: one byte a character).
constexpr int kShortTextMax = 10;
// Shared text entry on a short string. Takes every character typed this
// frame in order, as the keyboard layout made it (its case included):
// letters are appended while there is room, Backspace removes the last one,
// the rest is ignored. Returns the frame's key, the lowest scan code clicked
// that is no modifier (Shift, Ctrl, Alt, Caps Lock), for the caller to act
// on; kTypedWithoutKey when only text came (an input method, a script); 0
// when nothing did.
constexpr int kTypedWithoutKey = 256;
int EditShortText(std::uint8_t& length, char (&chars)[kShortTextMax], bool clickSound);
// The states in which a text field is being edited (text input on).
bool IsTextEntryState(std::uint8_t state);

// Hands a web or mail address to the desktop's opener. When nothing opens
// it, says so on screen for a few seconds and returns false.
bool OpenWebTarget(const std::string& target);
// The line of an open that failed, while it lasts; drawn after every menu.
void DrawNotice();

// The caret's blink: flips `visible` once `interval` seconds have passed
// since `caretTime`, whatever the frame rate. True when it flipped.
bool CaretStep(double& caretTime, double interval, bool& visible);

// Held modifier keys.
bool ShiftHeld();
bool AltHeld();
bool CtrlHeld();
