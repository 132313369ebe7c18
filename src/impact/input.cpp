// Keyboard, mouse and gamepad state as DirectInput scan codes, with clicks
// latched from the press so a short tap between two run phases is still seen.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "impact/core.h"
#include "impact/headless.h"

namespace impact {
namespace {

struct InputState {
    std::array<bool, 256> down{};
    std::array<bool, 256> clicked{};
    std::array<bool, 3> mouseClicked{};
    float mouseX = 0.5f, mouseY = 0.5f;
    bool mouseOver = false;  // over the picture, by the window's last pointer event
    // Text typed since the previous run phase, Latin-1, with the key of each byte.
    std::string typed;
    std::vector<int> typedKeys;
    int lastKeyDown = 0;  // the key whose text the layout sends next
    bool headlessCapsLock = false;  // the headless keyboard's Caps Lock light
    int textInput = -1;   // -1: not yet told, so the first setting reaches SDL
    std::map<int, std::string> headlessKeyTexts;  // a layout other than US, for tests
    std::array<bool, kPadButtonCount> padClicked{};
};
InputState input;

// One open pad: its buttons as SDL reports them and its left stick.
struct Pad {
    SDL_GameController* controller = nullptr;
    std::array<bool, kPadButtonCount> buttons{};
    int stickX = 0, stickY = 0;

    // The button as the game sees it: the d-pad also held by the stick.
    bool Held(int b) const {
        switch (b) {
            case kPadUp: return buttons[kPadUp] || stickY < -kPadStickDeadZone;
            case kPadDown: return buttons[kPadDown] || stickY > kPadStickDeadZone;
            case kPadLeft: return buttons[kPadLeft] || stickX < -kPadStickDeadZone;
            case kPadRight: return buttons[kPadRight] || stickX > kPadStickDeadZone;
            default: return buttons[std::size_t(b)];
        }
    }
};
std::map<SDL_JoystickID, Pad> pads;

static_assert(kPadSouth == int(SDL_CONTROLLER_BUTTON_A) && kPadBack == int(SDL_CONTROLLER_BUTTON_BACK) &&
              kPadStart == int(SDL_CONTROLLER_BUTTON_START) &&
              kPadRight == int(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
              "pad buttons are numbered as SDL numbers the controller's");

constexpr int kEscape = 1;
constexpr int kBackspace = 14;
constexpr int kCapsLock = 58;

std::string Latin1FromUtf8(const char* utf8) {
    std::string out;
    if (!utf8) return out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        const unsigned char lead = *p++;
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            continue;
        }
        // Length and first bits of the sequence; a stray byte is skipped.
        int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        if (extra == 0 || lead >= 0xF8) continue;
        unsigned long point = lead & (0x3F >> extra);
        bool whole = true;
        for (; extra > 0; --extra) {
            if ((*p & 0xC0) != 0x80) {
                whole = false;
                break;
            }
            point = (point << 6) | (*p++ & 0x3F);
        }
        if (whole && point >= 0x80 && point <= 0xFF) out += static_cast<char>(point);
    }
    return out;
}

void AddTyped(const std::string& latin1, int key) {
    input.typed += latin1;
    input.typedKeys.insert(input.typedKeys.end(), latin1.size(), key);
}

// A Latin-1 letter as a capital (ß and ÿ have none).
char Capital(char c) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) return static_cast<char>(u - 0x20);
    return c;
}

// Without a window there is no layout: the headless keyboard is a US one,
// typing the letter of a letter key whenever it goes down.
char UsLetter(int code) {
    static constexpr char kRow1[] = "qwertyuiop";  // 16..25
    static constexpr char kRow2[] = "asdfghjkl";   // 30..38
    static constexpr char kRow3[] = "zxcvbnm";     // 44..50
    if (code >= 16 && code <= 25) return kRow1[code - 16];
    if (code >= 30 && code <= 38) return kRow2[code - 30];
    if (code >= 44 && code <= 50) return kRow3[code - 44];
    return 0;
}

void Key(int code, bool down) {
    if (code <= 0 || code > 255) return;
    if (down && !input.down[code]) {
        input.clicked[code] = true;
        input.lastKeyDown = code;
        // Backspace types no text, yet takes back what was typed before it:
        // it joins the text in its place, so a field applies both in order.
        if (code == kBackspace) AddTyped("\b", code);
        if (plat::IsHeadless()) {
            // As a layout does: Shift or Caps Lock (not both) make capitals.
            if (code == kCapsLock) input.headlessCapsLock = !input.headlessCapsLock;
            const bool capitals = (input.down[42] || input.down[54]) != input.headlessCapsLock;
            const auto other = input.headlessKeyTexts.find(code);
            std::string text;
            if (other != input.headlessKeyTexts.end()) {
                text = Latin1FromUtf8(other->second.c_str());
            } else if (const char letter = UsLetter(code)) {
                text.assign(1, letter);
            }
            if (capitals) {
                for (char& c : text) c = Capital(c);
            }
            AddTyped(text, code);
        }
        if (code == kEscape && E().escEnabled) E().rendering = false;
    }
    input.down[code] = down;
}

float Fraction(float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.5f; }

// Applies one change to a pad and latches a click for every button it made go down.
template <typename Change>
void ChangePad(SDL_JoystickID id, Change change) {
    auto it = pads.find(id);
    if (it == pads.end()) return;
    Pad& pad = it->second;
    std::array<bool, kPadButtonCount> before{};
    for (int b = 0; b < kPadButtonCount; ++b) before[std::size_t(b)] = pad.Held(b);
    change(pad);
    for (int b = 0; b < kPadButtonCount; ++b)
        if (pad.Held(b) && !before[std::size_t(b)]) input.padClicked[std::size_t(b)] = true;
}

// Headless runs see only virtual pads, so a pad on the test machine changes nothing.
void OpenPad(int deviceIndex) {
    if (plat::IsHeadless() && !SDL_JoystickIsVirtual(deviceIndex)) return;
    if (!SDL_IsGameController(deviceIndex)) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (id < 0 || pads.count(id)) return;
    if (SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex))
        pads[id].controller = controller;
}

void ClosePad(SDL_JoystickID id) {
    auto it = pads.find(id);
    if (it == pads.end()) return;
    SDL_GameControllerClose(it->second.controller);
    pads.erase(it);
}

void ReleaseHeld() {
    input.down.fill(false);
    for (auto& [id, pad] : pads) {
        pad.buttons.fill(false);
        pad.stickX = pad.stickY = 0;
    }
}

}  // namespace

void ResetInput() { input = InputState{}; }

void OpenPads() {
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) OpenPad(i);
}

void ClosePads() {
    while (!pads.empty()) ClosePad(pads.begin()->first);
}

void ClearLatches() {
    input.clicked.fill(false);
    input.mouseClicked.fill(false);
    input.typed.clear();
    input.typedKeys.clear();
    input.lastKeyDown = 0;
    input.padClicked.fill(false);
}


int DirectInputCode(int sc) {
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return 2 + (sc - SDL_SCANCODE_1);
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return 59 + (sc - SDL_SCANCODE_F1);
    static const std::array<std::uint8_t, 26> letters = {
        30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A..M
        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};  // N..Z
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return letters[sc - SDL_SCANCODE_A];
    switch (sc) {
        case SDL_SCANCODE_ESCAPE: return 1;
        case SDL_SCANCODE_0: return 11;
        case SDL_SCANCODE_MINUS: return 12;
        case SDL_SCANCODE_EQUALS: return 13;
        case SDL_SCANCODE_BACKSPACE: return 14;
        case SDL_SCANCODE_TAB: return 15;
        case SDL_SCANCODE_LEFTBRACKET: return 26;
        case SDL_SCANCODE_RIGHTBRACKET: return 27;
        case SDL_SCANCODE_RETURN: return 28;
        case SDL_SCANCODE_LCTRL: return 29;
        case SDL_SCANCODE_SEMICOLON: return 39;
        case SDL_SCANCODE_APOSTROPHE: return 40;
        case SDL_SCANCODE_GRAVE: return 41;
        case SDL_SCANCODE_LSHIFT: return 42;
        case SDL_SCANCODE_BACKSLASH: return 43;
        case SDL_SCANCODE_COMMA: return 51;
        case SDL_SCANCODE_PERIOD: return 52;
        case SDL_SCANCODE_SLASH: return 53;
        case SDL_SCANCODE_RSHIFT: return 54;
        case SDL_SCANCODE_KP_MULTIPLY: return 55;
        case SDL_SCANCODE_LALT: return 56;
        case SDL_SCANCODE_SPACE: return 57;
        case SDL_SCANCODE_CAPSLOCK: return 58;
        case SDL_SCANCODE_NUMLOCKCLEAR: return 69;
        case SDL_SCANCODE_SCROLLLOCK: return 70;
        case SDL_SCANCODE_KP_7: return 71;
        case SDL_SCANCODE_KP_8: return 72;
        case SDL_SCANCODE_KP_9: return 73;
        case SDL_SCANCODE_KP_MINUS: return 74;
        case SDL_SCANCODE_KP_4: return 75;
        case SDL_SCANCODE_KP_5: return 76;
        case SDL_SCANCODE_KP_6: return 77;
        case SDL_SCANCODE_KP_PLUS: return 78;
        case SDL_SCANCODE_KP_1: return 79;
        case SDL_SCANCODE_KP_2: return 80;
        case SDL_SCANCODE_KP_3: return 81;
        case SDL_SCANCODE_KP_0: return 82;
        case SDL_SCANCODE_KP_PERIOD: return 83;
        case SDL_SCANCODE_NONUSBACKSLASH: return 86;
        case SDL_SCANCODE_F11: return 87;
        case SDL_SCANCODE_F12: return 88;
        case SDL_SCANCODE_KP_ENTER: return 156;
        case SDL_SCANCODE_RCTRL: return 157;
        case SDL_SCANCODE_KP_DIVIDE: return 181;
        case SDL_SCANCODE_PRINTSCREEN: return 183;
        case SDL_SCANCODE_RALT: return 184;
        case SDL_SCANCODE_PAUSE: return 197;
        case SDL_SCANCODE_HOME: return 199;
        case SDL_SCANCODE_UP: return 200;
        case SDL_SCANCODE_PAGEUP: return 201;
        case SDL_SCANCODE_LEFT: return 203;
        case SDL_SCANCODE_RIGHT: return 205;
        case SDL_SCANCODE_END: return 207;
        case SDL_SCANCODE_DOWN: return 208;
        case SDL_SCANCODE_PAGEDOWN: return 209;
        case SDL_SCANCODE_INSERT: return 210;
        case SDL_SCANCODE_DELETE: return 211;
        case SDL_SCANCODE_LGUI: return 219;
        case SDL_SCANCODE_RGUI: return 220;
        case SDL_SCANCODE_APPLICATION: return 221;
        case SDL_SCANCODE_SLEEP: return 223;
        default: return 0;
    }
}

void HandleSdlEvent(const void* nativeEvent) {
    // Headless runs get only the virtual pads' events this way.
    if (!nativeEvent || !E().backend) return;
    const SDL_Event& ev = *static_cast<const SDL_Event*>(nativeEvent);
    switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (!ev.key.repeat) Key(DirectInputCode(ev.key.keysym.scancode), ev.type == SDL_KEYDOWN);
            break;
        case SDL_TEXTINPUT:
            // The layout's text comes right after the key that typed it.
            if (input.textInput == 1) AddTyped(Latin1FromUtf8(ev.text.text), input.lastKeyDown);
            break;
        case SDL_MOUSEMOTION:
            input.mouseOver = E().backend->PointerToPicture(float(ev.motion.x), float(ev.motion.y),
                                                            input.mouseX, input.mouseY);
            break;
        case SDL_MOUSEBUTTONDOWN: {
            input.mouseOver = E().backend->PointerToPicture(float(ev.button.x), float(ev.button.y),
                                                            input.mouseX, input.mouseY);
            const int b = ev.button.button == SDL_BUTTON_LEFT    ? 0
                          : ev.button.button == SDL_BUTTON_RIGHT ? 1
                          : ev.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
            if (b >= 0) input.mouseClicked[b] = true;
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            OpenPad(ev.cdevice.which);  // a device index here
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            ClosePad(ev.cdevice.which);  // an instance id here
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (ev.cbutton.button < kPadButtonCount) {
                ChangePad(ev.cbutton.which, [&](Pad& pad) {
                    pad.buttons[ev.cbutton.button] = ev.type == SDL_CONTROLLERBUTTONDOWN;
                });
            }
            break;
        case SDL_CONTROLLERAXISMOTION:
            ChangePad(ev.caxis.which, [&](Pad& pad) {
                if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) pad.stickX = ev.caxis.value;
                if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) pad.stickY = ev.caxis.value;
            });
            break;
        case SDL_WINDOWEVENT:
            // Keys and buttons released while another window had the focus would stay held.
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseHeld();
            if (ev.window.event == SDL_WINDOWEVENT_LEAVE) input.mouseOver = false;
            break;
        default:
            break;
    }
}

namespace {

// The US label of a key that types a character: what the headless keyboard
// shows, having no layout of its own.
const char* UsKeyLabel(int code) {
    static constexpr std::pair<int, const char*> kLabels[] = {
        {2, "1"},  {3, "2"},  {4, "3"},  {5, "4"},  {6, "5"},  {7, "6"},  {8, "7"},  {9, "8"},
        {10, "9"}, {11, "0"}, {12, "-"}, {13, "="}, {26, "["}, {27, "]"}, {39, ";"}, {40, "'"},
        {41, "`"}, {43, "\\"}, {51, ","}, {52, "."}, {53, "/"}};
    static char letter[2] = {};
    if (const char l = UsLetter(code)) {
        letter[0] = static_cast<char>(l - 'a' + 'A');
        return letter;
    }
    for (const auto& [c, label] : kLabels)
        if (c == code) return label;
    return "";
}

// Key caps show capitals: "Z", "\xDC" (SDL names only a..z in capitals).
std::string Capitals(std::string latin1) {
    for (char& c : latin1) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) c = static_cast<char>(u - 0x20);
    }
    return latin1;
}

// What the layout prints on a key: the name SDL gives the key's character,
// for keys that type one and that Latin-1 can show.
std::string LayoutKeyLabel(int code) {
    if (plat::IsHeadless()) {
        const auto other = input.headlessKeyTexts.find(code);
        if (other == input.headlessKeyTexts.end()) return UsKeyLabel(code);
        return Capitals(Latin1FromUtf8(other->second.c_str()));
    }
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        if (DirectInputCode(sc) != code) continue;
        const SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc));
        // Keys without a character (Shift, F1, the arrows) and the control
        // characters (Enter, Tab, Esc, Delete) keep the game's own names.
        if ((key & SDLK_SCANCODE_MASK) != 0 || key <= SDLK_SPACE || key == SDLK_DELETE) return "";
        return Capitals(Latin1FromUtf8(SDL_GetKeyName(key)));
    }
    return "";
}

}  // namespace

namespace headless {
void SetKey(int scanCode, bool down) { Key(scanCode, down); }
void SetMouse(float fx, float fy) {
    input.mouseX = Fraction(fx);
    input.mouseY = Fraction(fy);
    input.mouseOver = fx >= 0.f && fx <= 1.f && fy >= 0.f && fy <= 1.f;
}
void TypeText(const char* utf8) { AddTyped(Latin1FromUtf8(utf8), 0); }
void SetKeyText(int scanCode, const char* utf8) { input.headlessKeyTexts[scanCode] = utf8 ? utf8 : ""; }
void ClickMouse(int button) {
    if (button >= 0 && button < 3) input.mouseClicked[std::size_t(button)] = true;
}
}  // namespace headless

}  // namespace impact

using namespace impact;

int iKeyDown(int code) { return code > 0 && code < 256 && input.down[std::size_t(code)]; }
int iKeyClick(int code) { return code > 0 && code < 256 && input.clicked[std::size_t(code)]; }
const char* iKeyLabel(int code) {
    static std::string label;
    label = code > 0 && code < 256 ? LayoutKeyLabel(code) : "";
    return label.c_str();
}
float iMouseX() { return input.mouseX; }
float iMouseY() { return input.mouseY; }
int iMouseOverPicture() { return input.mouseOver; }
int iPadCount() { return int(pads.size()); }
int iPadButtonDown(int button) {
    if (button < 0 || button >= kPadButtonCount) return 0;
    for (const auto& [id, pad] : pads)
        if (pad.Held(button)) return 1;
    return 0;
}
int iPadButtonClick(int button) {
    return button >= 0 && button < kPadButtonCount && input.padClicked[std::size_t(button)];
}
int iMouseButtonClick(int button) {
    return button >= 0 && button < 3 && input.mouseClicked[std::size_t(button)];
}
const char* iTextTyped() { return input.typed.c_str(); }
int iTextTypedKey(int index) {
    return index >= 0 && std::size_t(index) < input.typedKeys.size() ? input.typedKeys[std::size_t(index)] : 0;
}
void iTextInputSet(int on) {
    on = on ? 1 : 0;
    if (on == input.textInput) return;
    input.textInput = on;
    if (plat::IsHeadless() || !E().open) return;
    if (on) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}
int iTextInputOn() { return input.textInput == 1; }
void iMouseResolutionSet(int) {}
void iMouseReset(const Vec2* fraction) {
    if (!fraction) return;
    input.mouseX = Fraction(fraction->x);
    input.mouseY = Fraction(fraction->y);
    // A real window hears of the warp through its own motion event.
    if (plat::IsHeadless()) input.mouseOver = true;
    if (E().open) E().backend->WarpPointer(input.mouseX, input.mouseY);
}
