// The player's controls: the keys and the pad button that stand for each
// action of play, and the music and sound volumes. They live in controls.ini
// in the data folder, plain text a player can read and edit; the file is
// written only when the player changes something, so a file the game could
// not fully use stays as the player left it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

enum class Action : int { Left, Right, Jump, CutJump, Cord, Missile, Pause, Leave };
constexpr int kActionCount = 8;
constexpr int kMaxVolume = 10;

struct ActionBinding {
    std::array<int, 2> keys{};  // scan codes; keys[0] is always set, keys[1] is 0 for none
    int padButton = 0;          // the engine's pad button (kPadSouth ...)
    bool operator==(const ActionBinding&) const = default;
};

struct Controls {
    std::array<ActionBinding, kActionCount> actions{};
    int musicVolume = kMaxVolume;  // 0..10
    int soundVolume = kMaxVolume;
    bool operator==(const Controls&) const = default;

    ActionBinding& operator[](Action a) { return actions[std::size_t(a)]; }
    const ActionBinding& operator[](Action a) const { return actions[std::size_t(a)]; }
};

// Today's keys and the usual pad layout: south jumps, west strikes with the
// cord, north throws, east leaves, Start pauses; the d-pad (and the left
// stick) walks and cuts a jump short.
Controls DefaultControls();

// The action's name in the file ("left", "cut-jump", ...) and on screen
// ("Left", "Cut jump short", ...).
const char* ActionId(Action action);
const char* ActionTitle(Action action);

// Names of keys and pad buttons, for the file and for the screen ("LeftCtrl",
// "Space", "F5"; "South", "DpadLeft"). "" for a code without one: such a key
// cannot be bound. The readers ignore case; unknown names give 0 and -1.
const char* KeyLabel(int scanCode);
int KeyFromLabel(std::string_view label);
const char* PadButtonLabel(int button);
int PadButtonFromLabel(std::string_view label);

// Binding changes. A key or button that another action uses is swapped: that
// action takes the one given up, so nothing is lost. Refused when the key has
// no name, or when it would leave the other action without any key (the slot
// given up was empty and it was that action's only key).
enum class BindOutcome { Bound, Swapped, Refused };
BindOutcome BindKey(Controls& controls, Action action, int slot, int scanCode);
void ClearSecondKey(Controls& controls, Action action);
BindOutcome BindPadButton(Controls& controls, Action action, int button);

// The file's text, and its reading: what cannot be used keeps its default,
// each problem described with its line.
std::string FormatControls(const Controls& controls);
struct ControlsReading {
    Controls controls;
    std::vector<std::string> problems;
};
ControlsReading ParseControls(std::string_view text);

constexpr const char* kControlsName = "controls.ini";
std::string ControlsPath();  // DataFolder() / controls.ini

// Reads controls.ini; a missing file gives the defaults without a word. A
// file that cannot be read or has problems gives the defaults for what it
// cannot use and says so in one message on standard error; it is not
// rewritten.
Controls LoadControls();
// Replaces controls.ini atomically; false, with a message on standard error,
// when that fails (the old file is then left whole).
bool SaveControls(const Controls& controls);
