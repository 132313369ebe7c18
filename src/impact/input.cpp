// Keyboard, mouse and gamepad state as DirectInput scan codes, with clicks
// latched from the press so a short tap between two run phases is still seen.
#include <algorithm>
#include <array>
#include <cmath>

#include "impact/core.h"
#include "impact/headless.h"

namespace impact {
namespace {

struct InputState {
    std::array<bool, 256> down{};
    std::array<bool, 256> clicked{};
    std::array<bool, 3> mouseClicked{};
    float mouseX = 0.5f, mouseY = 0.5f;
    int axisX = 0, axisY = 0;  // left stick as arrow keys: -1, 0, 1
};
InputState input;

constexpr int kEscape = 1;
constexpr int kUp = 200, kDown = 208, kLeft = 203, kRight = 205;

void Key(int code, bool down) {
    if (code <= 0 || code > 255) return;
    if (down && !input.down[code]) {
        input.clicked[code] = true;
        if (code == kEscape && E().escEnabled) E().rendering = false;
    }
    input.down[code] = down;
}

float Fraction(float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.5f; }

int ControllerKey(int button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return kUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return kDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return kLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return kRight;
        case SDL_CONTROLLER_BUTTON_A: return 57;       // Space: jump
        case SDL_CONTROLLER_BUTTON_B: return 29;       // left Ctrl: fire
        case SDL_CONTROLLER_BUTTON_X: return 28;       // Enter: choose in menus
        case SDL_CONTROLLER_BUTTON_START: return kEscape;
        case SDL_CONTROLLER_BUTTON_BACK: return 197;   // Pause
        default: return 0;
    }
}

void Axis(int& state, int value, int negative, int positive) {
    constexpr int kThreshold = 16000;
    const int now = value < -kThreshold ? -1 : value > kThreshold ? 1 : 0;
    if (now == state) return;
    if (state) Key(state < 0 ? negative : positive, false);
    if (now) Key(now < 0 ? negative : positive, true);
    state = now;
}

}  // namespace

void ResetInput() { input = InputState{}; }

void ClearLatches() {
    input.clicked.fill(false);
    input.mouseClicked.fill(false);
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
    if (!nativeEvent || !E().backend) return;
    const SDL_Event& ev = *static_cast<const SDL_Event*>(nativeEvent);
    switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (!ev.key.repeat) Key(DirectInputCode(ev.key.keysym.scancode), ev.type == SDL_KEYDOWN);
            break;
        case SDL_MOUSEMOTION:
            E().backend->PointerToPicture(float(ev.motion.x), float(ev.motion.y), input.mouseX, input.mouseY);
            break;
        case SDL_MOUSEBUTTONDOWN: {
            E().backend->PointerToPicture(float(ev.button.x), float(ev.button.y), input.mouseX, input.mouseY);
            const int b = ev.button.button == SDL_BUTTON_LEFT    ? 0
                          : ev.button.button == SDL_BUTTON_RIGHT ? 1
                          : ev.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
            if (b >= 0) input.mouseClicked[b] = true;
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            Key(ControllerKey(ev.cbutton.button), ev.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) Axis(input.axisX, ev.caxis.value, kLeft, kRight);
            if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) Axis(input.axisY, ev.caxis.value, kUp, kDown);
            break;
        case SDL_WINDOWEVENT:
            // Keys released while another window had the focus would stay held.
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input.down.fill(false);
            break;
        default:
            break;
    }
}

namespace headless {
void SetKey(int scanCode, bool down) { Key(scanCode, down); }
void SetMouse(float fx, float fy) {
    input.mouseX = Fraction(fx);
    input.mouseY = Fraction(fy);
}
void ClickMouse(int button) {
    if (button >= 0 && button < 3) input.mouseClicked[std::size_t(button)] = true;
}
}  // namespace headless

}  // namespace impact

using namespace impact;

int iKeyDown(int code) { return code > 0 && code < 256 && input.down[std::size_t(code)]; }
int iKeyClick(int code) { return code > 0 && code < 256 && input.clicked[std::size_t(code)]; }
float iMouseX() { return input.mouseX; }
float iMouseY() { return input.mouseY; }
int iMouseButtonClick(int button) {
    return button >= 0 && button < 3 && input.mouseClicked[std::size_t(button)];
}
void iMouseResolutionSet(int) {}
void iMouseReset(const Vec2* fraction) {
    if (!fraction) return;
    input.mouseX = Fraction(fraction->x);
    input.mouseY = Fraction(fraction->y);
    if (E().open) E().backend->WarpPointer(input.mouseX, input.mouseY);
}
