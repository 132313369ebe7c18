/*
 * Turns the player's controls into text and back, and changes bindings while keeping two rules: an
 * action has at least one key, held in keys[0], and a key or pad button belongs to one action.
 * BindKey and BindPadButton keep them by swapping. ParseControls first collects what the entries
 * ask for as claims, then Settle resolves conflicts and fills gaps, so a hand-edited file ends in
 * the same state. LoadControls falls back to defaults and reports on standard error; SaveControls
 * formats the controls and writes them through WriteFileAtomically.
 */
#include "storage/controls_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <utility>

#include "impact/impact.h"
#include "storage/player_files.h"

namespace {

// Indexed by the value of Action, so the order must follow the enum. These words are also what the
// file stores: renaming one turns existing entries into unknown actions.
constexpr std::array<const char*, kActionCount> kActionIds = {
    "left", "right", "jump", "cut-jump", "cord", "missile", "pause", "leave"};
constexpr std::array<const char*, kActionCount> kActionTitles = {
    "Left", "Right", "Jump", "Cut jump short", "Cord", "Missile", "Pause", "Leave"};

// Every key the engine reports, by scan code.
constexpr std::pair<int, const char*> kKeyLabels[] = {
    {1, "Escape"},       {2, "1"},           {3, "2"},           {4, "3"},
    {5, "4"},            {6, "5"},           {7, "6"},           {8, "7"},
    {9, "8"},            {10, "9"},          {11, "0"},          {12, "Minus"},
    {13, "Equals"},      {14, "Backspace"},  {15, "Tab"},        {16, "Q"},
    {17, "W"},           {18, "E"},          {19, "R"},          {20, "T"},
    {21, "Y"},           {22, "U"},          {23, "I"},          {24, "O"},
    {25, "P"},           {26, "LeftBracket"}, {27, "RightBracket"}, {28, "Enter"},
    {29, "LeftCtrl"},    {30, "A"},          {31, "S"},          {32, "D"},
    {33, "F"},           {34, "G"},          {35, "H"},          {36, "J"},
    {37, "K"},           {38, "L"},          {39, "Semicolon"},  {40, "Apostrophe"},
    {41, "Grave"},       {42, "LeftShift"},  {43, "Backslash"},  {44, "Z"},
    {45, "X"},           {46, "C"},          {47, "V"},          {48, "B"},
    {49, "N"},           {50, "M"},          {51, "Comma"},      {52, "Period"},
    {53, "Slash"},       {54, "RightShift"}, {55, "PadMultiply"}, {56, "LeftAlt"},
    {57, "Space"},       {58, "CapsLock"},   {59, "F1"},         {60, "F2"},
    {61, "F3"},          {62, "F4"},         {63, "F5"},         {64, "F6"},
    {65, "F7"},          {66, "F8"},         {67, "F9"},         {68, "F10"},
    {69, "NumLock"},     {70, "ScrollLock"}, {71, "Pad7"},       {72, "Pad8"},
    {73, "Pad9"},        {74, "PadMinus"},   {75, "Pad4"},       {76, "Pad5"},
    {77, "Pad6"},        {78, "PadPlus"},    {79, "Pad1"},       {80, "Pad2"},
    {81, "Pad3"},        {82, "Pad0"},       {83, "PadPeriod"},  {86, "LessThan"},
    {87, "F11"},         {88, "F12"},        {156, "PadEnter"},  {157, "RightCtrl"},
    {181, "PadDivide"},  {183, "PrintScreen"}, {184, "RightAlt"}, {197, "Pause"},
    {199, "Home"},       {200, "Up"},        {201, "PageUp"},    {203, "Left"},
    {205, "Right"},      {207, "End"},       {208, "Down"},      {209, "PageDown"},
    {210, "Insert"},     {211, "Delete"},    {219, "LeftWindows"}, {220, "RightWindows"},
    {221, "Menu"},       {223, "Sleep"},
};

// The index is the button number that PadButtonLabel and PadButtonFromLabel translate, so the
// order matters.
constexpr std::array<const char*, kPadButtonCount> kPadLabels = {
    "South",      "East",       "West",         "North",         "Back",
    "Guide",      "Start",      "LeftStick",    "RightStick",    "LeftShoulder",
    "RightShoulder", "DpadUp",  "DpadDown",     "DpadLeft",      "DpadRight"};

// The casts are needed because tolower is undefined for a negative char, which a non-ASCII byte in
// the file can be.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Stripping '\r' lets files with Windows line ends parse, since lines are split at '\n' alone. The
// result is a view into the caller's text, not a copy.
std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The action and slot holding a key, if any.
bool FindKey(const Controls& c, int key, Action& action, int& slot) {
    // Searches in action order and leaves both outputs untouched when the key is free. Callers
    // never look for 0, which would match an empty second slot.
    for (int a = 0; a < kActionCount; ++a)
        for (int s = 0; s < 2; ++s)
            if (c.actions[std::size_t(a)].keys[std::size_t(s)] == key) {
                action = Action(a);
                slot = s;
                return true;
            }
    return false;
}

// Keeps the rule that keys[0] is the one that is set: {0, 57} becomes {57, 0}.
void Normalise(ActionBinding& b) {
    if (b.keys[0] == 0) std::swap(b.keys[0], b.keys[1]);
}

// The cut at 40 characters keeps a long line in the file from flooding the message.
std::string Quoted(std::string_view s) { return "\"" + std::string(s.substr(0, 40)) + "\""; }

// What one "[keys]" entry asks for: one or two distinct named keys.
bool ParseKeys(std::string_view value, std::array<int, 2>& keys, std::string& problem) {
    keys = {};
    int count = 0;
    // One name is taken per round. "LeftCtrl, RightCtrl" gives 29, then 157, and ends when no
    // comma is left; substr with npos then takes the whole rest. A trailing comma leads to one
    // more round with an empty name, reported as a missing key.
    while (true) {
        const auto comma = value.find(',');
        const std::string_view name = Trim(value.substr(0, comma));
        // Tested before the name is looked up, so a third name is reported as one too many even
        // when it is also unknown.
        if (count == 2) {
            problem = "more than two keys";
            return false;
        }
        const int key = KeyFromLabel(name);
        if (key == 0) {
            problem = name.empty() ? "a key is missing" : "unknown key " + Quoted(name);
            return false;
        }
        if (count == 1 && keys[0] == key) {
            problem = "the same key twice";
            return false;
        }
        keys[std::size_t(count++)] = key;
        if (comma == std::string_view::npos) return true;
        value.remove_prefix(comma + 1);
    }
}

bool ParseVolume(std::string_view value, int& volume) {
    // At most two digits reach stoi, so it can neither throw nor overflow. "07" reads as 7; "11"
    // passes here and fails the range test below, with volume already changed, so the caller must
    // use it only on true.
    if (value.empty() || value.size() > 2 || value.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    volume = std::stoi(std::string(value));
    return volume <= kMaxVolume;
}

int ActionFromId(std::string_view id) {
    for (int a = 0; a < kActionCount; ++a)
        if (SameText(id, kActionIds[std::size_t(a)])) return a;
    return -1;
}

}  // namespace

// The labels have to exist in kKeyLabels, because a misspelt one would silently become key 0. No
// key or button may appear twice here either: ParseControls starts from these bindings and hands
// them out again as spares.
Controls DefaultControls() {
    auto bind = [](const char* first, const char* second, int button) {
        return ActionBinding{{KeyFromLabel(first), second ? KeyFromLabel(second) : 0}, button};
    };
    Controls c;
    c[Action::Left] = bind("Left", nullptr, kPadLeft);
    c[Action::Right] = bind("Right", nullptr, kPadRight);
    c[Action::Jump] = bind("Up", nullptr, kPadSouth);
    c[Action::CutJump] = bind("Down", nullptr, kPadDown);
    c[Action::Cord] = bind("LeftCtrl", "RightCtrl", kPadWest);
    c[Action::Missile] = bind("Space", nullptr, kPadNorth);
    c[Action::Pause] = bind("P", "Pause", kPadStart);
    c[Action::Leave] = bind("Escape", nullptr, kPadEast);
    return c;
}

const char* ActionId(Action action) { return kActionIds[std::size_t(action)]; }
const char* ActionTitle(Action action) { return kActionTitles[std::size_t(action)]; }

const char* KeyLabel(int scanCode) {
    for (const auto& [code, label] : kKeyLabels)
        if (code == scanCode) return label;
    return "";
}

int KeyFromLabel(std::string_view label) {
    for (const auto& [code, name] : kKeyLabels)
        if (SameText(label, name)) return code;
    return 0;
}

const char* PadButtonLabel(int button) {
    return button >= 0 && button < kPadButtonCount ? kPadLabels[std::size_t(button)] : "";
}

int PadButtonFromLabel(std::string_view label) {
    for (int b = 0; b < kPadButtonCount; ++b)
        if (SameText(label, kPadLabels[std::size_t(b)])) return b;
    return -1;
}

BindOutcome BindKey(Controls& c, Action action, int slot, int scanCode) {
    // Key 0 has no label, so it is refused here too; emptying a slot is the job of ClearSecondKey.
    if (slot < 0 || slot > 1 || *KeyLabel(scanCode) == '\0') return BindOutcome::Refused;
    ActionBinding& own = c[action];
    const int given = own.keys[std::size_t(slot)];
    if (given == scanCode) return BindOutcome::Bound;
    Action holder{};
    int holderSlot = 0;
    if (!FindKey(c, scanCode, holder, holderSlot)) {
        own.keys[std::size_t(slot)] = scanCode;
        Normalise(own);
        return BindOutcome::Bound;
    }
    // The action's own other key: the two trade places, nothing changes.
    if (holder == action) return BindOutcome::Bound;
    ActionBinding& other = c[holder];
    // With the defaults, putting Up (200) into Left's empty second slot would take Jump's only key
    // and give nothing back, so it is refused before anything is changed.
    if (given == 0 && other.keys[std::size_t(1 - holderSlot)] == 0) return BindOutcome::Refused;
    // Putting RightCtrl (157) into Left's first slot makes Cord {29, 203} and Left {157, 0}.
    // Putting LeftCtrl (29) into Left's empty second slot makes Cord {0, 157}, which Normalise
    // turns into {157, 0}.
    other.keys[std::size_t(holderSlot)] = given;
    own.keys[std::size_t(slot)] = scanCode;
    Normalise(other);
    Normalise(own);
    return BindOutcome::Swapped;
}

// The first key is left alone, so the action cannot end up without one.
void ClearSecondKey(Controls& c, Action action) { c[action].keys[1] = 0; }

// An action has exactly one button, so a swap always has something to give back and, unlike with
// keys, no refusal is needed for a taken button.
BindOutcome BindPadButton(Controls& c, Action action, int button) {
    if (button < 0 || button >= kPadButtonCount) return BindOutcome::Refused;
    ActionBinding& own = c[action];
    if (own.padButton == button) return BindOutcome::Bound;
    // The loop passes over `own` as well, but the test above has already ruled out a match there.
    for (ActionBinding& other : c.actions) {
        if (other.padButton == button) {
            other.padButton = own.padButton;
            own.padButton = button;
            return BindOutcome::Swapped;
        }
    }
    own.padButton = button;
    return BindOutcome::Bound;
}

// Writes the ids and labels that ParseControls looks up, so bindings made of named keys and
// buttons read back unchanged. Comments a player added to the file are not carried over.
std::string FormatControls(const Controls& c) {
    std::string out =
        "# Brimhollow controls. Each action of play has one or two keys and one pad\n"
        "# button; the volumes of music and sound run from 0 (silent) to 10.\n"
        "# The game rewrites this file when a control is changed in its options.\n"
        "\n[keys]\n";
    for (int a = 0; a < kActionCount; ++a) {
        const ActionBinding& b = c.actions[std::size_t(a)];
        out += std::string(kActionIds[std::size_t(a)]) + " = " + KeyLabel(b.keys[0]);
        // An empty second slot must be left out together with its comma, which ParseKeys would
        // report as a missing key.
        if (b.keys[1]) out += std::string(", ") + KeyLabel(b.keys[1]);
        out += "\n";
    }
    out += "\n[pad]\n";
    for (int a = 0; a < kActionCount; ++a) {
        out += std::string(kActionIds[std::size_t(a)]) + " = " +
               PadButtonLabel(c.actions[std::size_t(a)].padButton) + "\n";
    }
    out += "\n[volume]\nmusic = " + std::to_string(c.musicVolume) +
           "\nsound = " + std::to_string(c.soundVolume) + "\n";
    return out;
}

namespace {

// Per action: the values it holds (keys, or its one pad button) and the line
// of the entry that asked for them (0: the default).
struct Claims {
    // Up to two values for keys, one for the pad. The order within a list matters: the first key
    // becomes keys[0].
    std::array<std::vector<int>, kActionCount> values;
    std::array<int, kActionCount> lines{};
};

// Gives every value to one action: an entry beats a default and a later entry
// an earlier one. An action left with nothing takes the first value of
// `spares(action)` that nobody holds. Calls `lost(line)` for an entry that
// lost a value.
template <typename Spares, typename Lost>
void Settle(Claims& c, Spares spares, Lost lost) {
    std::array<int, kActionCount> order{};
    for (int a = 0; a < kActionCount; ++a) order[std::size_t(a)] = a;
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return c.lines[std::size_t(x)] < c.lines[std::size_t(y)]; });
    // Reads c.values at the time of the call, so the filling loop below also sees the spares it
    // has just handed out.
    auto holder = [&](int value) {
        for (int a = 0; a < kActionCount; ++a) {
            const auto& v = c.values[std::size_t(a)];
            if (std::find(v.begin(), v.end(), value) != v.end()) return a;
        }
        return -1;
    };
    std::array<std::vector<int>, kActionCount> settled;
    for (int a : order) {
        // Take a file whose one entry is "jump = Space". Missile settles 57 as a default, then
        // Jump takes it away. Missile's line is 0, so nothing is reported, and it is left empty
        // for the loop below.
        for (int value : c.values[std::size_t(a)]) {
            for (auto& earlier : settled) {
                auto it = std::find(earlier.begin(), earlier.end(), value);
                if (it == earlier.end()) continue;
                earlier.erase(it);
                const int from = int(&earlier - settled.data());
                if (c.lines[std::size_t(from)]) lost(c.lines[std::size_t(from)], from);
            }
            settled[std::size_t(a)].push_back(value);
        }
    }
    c.values = settled;
    for (int a = 0; a < kActionCount; ++a) {
        if (!c.values[std::size_t(a)].empty()) continue;
        // In the same example Missile's own default 57 is held by Jump, Left's 203 and Right's 205
        // are held too, and Jump's old 200 is free. Missile gets Up, just as BindKey would have
        // swapped them.
        for (int value : spares(a)) {
            if (holder(value) < 0) {
                c.values[std::size_t(a)].push_back(value);
                break;
            }
        }
    }
}

}  // namespace

ControlsReading ParseControls(std::string_view text) {
    const Controls defaults = DefaultControls();
    // Starting from the defaults means a volume that is absent or malformed needs no further
    // handling.
    ControlsReading r{defaults, {}};
    Claims keys, pad;
    for (int a = 0; a < kActionCount; ++a) {
        for (int key : defaults.actions[std::size_t(a)].keys)
            if (key) keys.values[std::size_t(a)].push_back(key);
        pad.values[std::size_t(a)] = {defaults.actions[std::size_t(a)].padButton};
    }
    std::string section;
    int line = 0;
    auto problem = [&](const std::string& what) {
        r.problems.push_back("line " + std::to_string(line) + ": " + what);
    };
    while (!text.empty()) {
        ++line;
        const auto end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        // The last line may lack a '\n'; the rest is then removed whole, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::string_view entry = Trim(raw);
        if (entry.empty() || entry[0] == '#' || entry[0] == ';') continue;
        if (entry.front() == '[' && entry.back() == ']') {
            section = std::string(Trim(entry.substr(1, entry.size() - 2)));
            // Lower-cased once, so "[Keys]" works and the plain comparisons further down are
            // enough.
            for (char& ch : section) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            if (section != "keys" && section != "pad" && section != "volume")
                problem("unknown section " + Quoted(section));
            continue;
        }
        const auto equals = entry.find('=');
        if (equals == std::string_view::npos) {
            problem("not a \"name = value\" line");
            continue;
        }
        const std::string_view name = Trim(entry.substr(0, equals));
        const std::string_view value = Trim(entry.substr(equals + 1));
        if (section == "volume") {
            int volume = 0;
            const bool music = SameText(name, "music"), sound = SameText(name, "sound");
            // A valid volume takes effect at once, so when a name is repeated the last usable line
            // wins.
            if (!music && !sound) problem("unknown volume " + Quoted(name));
            else if (!ParseVolume(value, volume)) problem("a volume is a number from 0 to 10");
            else (music ? r.controls.musicVolume : r.controls.soundVolume) = volume;
            continue;
        }
        if (section != "keys" && section != "pad") {
            if (section.empty()) problem("an entry before any section");
            continue;  // an unknown section was reported at its heading
        }
        const int a = ActionFromId(name);
        if (a < 0) {
            problem("unknown action " + Quoted(name));
            continue;
        }
        if (section == "keys") {
            std::array<int, 2> asked{};
            std::string why;
            // One bad name drops the whole entry: "left = A, Foo" does not bind A, and the action
            // keeps what it claimed before.
            if (!ParseKeys(value, asked, why)) {
                problem(why);
                continue;
            }
            // The entry replaces the claim instead of adding to it: "cord = A" drops both Ctrl
            // keys. A second entry for the same action likewise replaces the first, without a
            // message.
            keys.values[std::size_t(a)] = {asked[0]};
            if (asked[1]) keys.values[std::size_t(a)].push_back(asked[1]);
            keys.lines[std::size_t(a)] = line;
        } else {
            const int button = PadButtonFromLabel(value);
            if (button < 0) {
                problem("unknown pad button " + Quoted(value));
                continue;
            }
            pad.values[std::size_t(a)] = {button};
            pad.lines[std::size_t(a)] = line;
        }
    }
    // Builds the callback for Settle. It needs the line of the losing entry, passed as `at`,
    // because `line` has stayed at the last line of the file by now.
    auto lost = [&](const char* what) {
        return [&r, what](int at, int action) {
            r.problems.push_back("line " + std::to_string(at) + ": a later entry took " + what +
                                 " of " + ActionId(Action(action)));
        };
    };
    // A key given up goes to an action left without one, as a swap would.
    Settle(
        keys,
        [&](int a) {
            std::vector<int> spares;
            auto add = [&](const ActionBinding& b) {
                for (int key : b.keys)
                    if (key) spares.push_back(key);
            };
            // The order is the preference: the action's own defaults, then keys other actions have
            // by default, then whatever key has a name. Repeats do no harm, since Settle takes the
            // first one nobody holds.
            add(defaults.actions[std::size_t(a)]);
            for (const ActionBinding& b : defaults.actions) add(b);
            for (const auto& [code, label] : kKeyLabels) spares.push_back(code);
            return spares;
        },
        lost("a key"));
    Settle(
        pad,
        [&](int a) {
            std::vector<int> spares{defaults.actions[std::size_t(a)].padButton};
            for (const ActionBinding& b : defaults.actions) spares.push_back(b.padButton);
            // Eight actions hold at most one button each and there are at least fifteen, so a free
            // one is always found and front() below never meets an empty list.
            for (int b = 0; b < kPadButtonCount; ++b) spares.push_back(b);
            return spares;
        },
        lost("the pad button"));
    for (int a = 0; a < kActionCount; ++a) {
        ActionBinding& b = r.controls.actions[std::size_t(a)];
        const auto& k = keys.values[std::size_t(a)];
        // If a later entry took the first of two keys, the remaining one has moved to the front,
        // so keys[0] is still set.
        b.keys = {k.empty() ? 0 : k[0], k.size() > 1 ? k[1] : 0};
        b.padButton = pad.values[std::size_t(a)].front();
    }
    // An entry that loses both its keys yields the same text twice. Only neighbouring duplicates
    // are removed, so the order of the messages stays as it was.
    r.problems.erase(std::unique(r.problems.begin(), r.problems.end()), r.problems.end());
    return r;
}

std::string ControlsPath() { return (DataFolder() / kControlsName).string(); }

Controls LoadControls() {
    const std::string path = ControlsPath();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // The error_code overload keeps exists from throwing. A file that is simply absent falls
        // through to the defaults without a message.
        std::error_code ec;
        if (std::filesystem::exists(path, ec))
            std::cerr << "Brimhollow: " << path << " cannot be read; the default controls are used.\n";
        return DefaultControls();
    }
    // Far more than any controls file: a larger one is not ours.
    constexpr std::size_t kLimit = 64 * 1024;
    // One byte more than the limit is asked for: if it arrives, the file is too large, and its
    // size never has to be queried. A shorter file ends the read early, so gcount gives the true
    // length.
    std::string text(kLimit + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(in.gcount()));
    if (text.size() > kLimit) {
        std::cerr << "Brimhollow: " << path
                  << " is too large to be a controls file; the default controls are used and the "
                     "file is left as it is.\n";
        return DefaultControls();
    }
    ControlsReading reading = ParseControls(text);
    if (!reading.problems.empty()) {
        constexpr std::size_t kShown = 5;
        std::string list;
        for (std::size_t i = 0; i < reading.problems.size() && i < kShown; ++i)
            list += (i ? "; " : "") + reading.problems[i];
        // With eight problems the first five are listed, followed by "; and 3 more".
        if (reading.problems.size() > kShown)
            list += "; and " + std::to_string(reading.problems.size() - kShown) + " more";
        std::cerr << "Brimhollow: " << path << ": " << list
                  << ". The defaults stand in for what could not be used; the file is left as it "
                     "is until a control is changed.\n";
    }
    return reading.controls;
}

bool SaveControls(const Controls& controls) {
    const std::string path = ControlsPath();
    const std::string text = FormatControls(controls);
    std::error_code ec;
    // The result is not checked here: if the folder is still missing, the write below fails and
    // reports it.
    std::filesystem::create_directories(DataFolder(), ec);
    if (WriteFileAtomically(path.c_str(), text.data(), text.size())) return true;
    std::cerr << "Brimhollow: " << path << " cannot be written: " << Reason(errno) << "\n";
    return false;
}
