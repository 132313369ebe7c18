// Control of the headless platform backend, for tests and the scenario runner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace plat::headless {

// Queues a message for the most recently created window (e.g. kMsgClose).
void InjectMessage(std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
// How the next message boxes are answered (default Yes when none is queued).
void QueueBoxAnswer(BoxAnswer answer);
struct BoxShown {
    std::string text, caption;
    BoxAnswer answer;
    bool dismissed = false;  // ended by a quit signal, not by its buttons
};
std::vector<BoxShown> TakeBoxesShown();  // ShowError boxes too, answered Yes
std::vector<std::string> TakeShellOpens();  // targets as passed to ShellOpen
void SetCursorPos(int x, int y);            // desktop pixels
bool SystemCursorVisible();
void SetDisplay(const DisplaySettings& display);  // default 1024 x 768 at 60 Hz
// Makes the next GetMessage report failure (-1), once.
void FailNextGetMessage();
// Makes the next ShellOpen report that nothing opened (still recorded), once.
void FailNextShellOpen();
// Boxes stay up as a real one would: the idle hook has its turn, then the box
// waits (in real time, a minute at most) until a quit signal dismisses it.
void HoldBoxes(bool hold);
// The virtual clock; starts at 1000 s so the tick count is never 0.
void AdvanceTime(double seconds);
double Now();
// Called by GetMessage when the queue is empty, so a script can inject the
// next message; if the queue is still empty afterwards GetMessage returns 0.
using IdleHook = void (*)(void* context);
void SetIdleHook(IdleHook hook, void* context);
// Virtual game pads 1..kMaxVirtualPads: SDL's virtual joysticks, so SDL's
// controller mapping and its device events carry them to the engine's input
// hook as a real pad's would. Each change is pumped to the hook at once.
// Buttons are numbered as the engine's pad buttons (kPadSouth ...); the stick
// is the left one, -32768..32767 each way (y grows downwards).
constexpr int kMaxVirtualPads = 4;
bool PlugPad(int n);  // false when n is out of range or SDL cannot make it
void UnplugPad(int n);
void SetPadButton(int n, int button, bool down);
void SetPadStick(int n, int x, int y);
// Back to a fresh state (windows, queue, clock, records).
void Reset();

}  // namespace plat::headless
