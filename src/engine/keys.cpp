/*
 * Translates between scan codes and key names, using the fact that letters, digits and F1 to F10
 * lie in unbroken runs of codes. KeyName and KeyCode are not exact inverses: "-", "=", "[" and "]"
 * have a name but KeyCode returns 0 for them, while ENTER and the arrows have a code but no
 * KeyName.
 */
#include "engine/keys.h"

#include <cctype>
#include <cstdlib>
#include <map>

bool IsModifierKey(int scanCode) {
    switch (scanCode) {
        case keys::LeftCtrl:
        case keys::RightCtrl:
        case keys::LeftShift:
        case keys::RightShift:
        case keys::LeftAlt:
        case keys::RightAlt:
        case keys::CapsLock:
        case 219:  // the Windows keys
        case 220:
            return true;
        default:
            return false;
    }
}

const char* KeyName(int scanCode) {
    static constexpr const char* kRowQ[] = {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"};
    static constexpr const char* kRowA[] = {"A", "S", "D", "F", "G", "H", "J", "K", "L"};
    static constexpr const char* kRowZ[] = {"Z", "X", "C", "V", "B", "N", "M"};
    // "0" stands last because its code, 11, follows that of 9.
    static constexpr const char* kDigits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    static constexpr const char* kFunction[] = {"F1", "F2", "F3", "F4", "F5",
                                                "F6", "F7", "F8", "F9", "F10"};
    switch (scanCode) {
        case 1: return "ESCAPE";
        case 12: return "-";
        case 13: return "=";
        case 14: return "BACKSPACE";
        case 15: return "TAB";
        case 26: return "[";
        case 27: return "]";
        case 87: return "F11";
        case 88: return "F12";
        default: break;
    }
    if (scanCode >= 2 && scanCode <= 11) return kDigits[scanCode - 2];
    if (scanCode >= 16 && scanCode <= 25) return kRowQ[scanCode - 16];
    // Code 33 gives index 3, "F". The bounds must match the array's length, as nothing else guards
    // the index.
    if (scanCode >= 30 && scanCode <= 38) return kRowA[scanCode - 30];
    if (scanCode >= 44 && scanCode <= 50) return kRowZ[scanCode - 44];
    if (scanCode >= 59 && scanCode <= 68) return kFunction[scanCode - 59];
    return "";
}

int KeyCode(const std::string& name) {
    static const std::map<std::string, int> named = {
        {"ESCAPE", 1},     {"ENTER", 28},    {"UP", 200},    {"DOWN", 208},   {"LEFT", 203},
        {"RIGHT", 205},    {"SPACE", 57},    {"LCTRL", 29},  {"RCTRL", 157},  {"LSHIFT", 42},
        {"RSHIFT", 54},    {"LALT", 56},     {"RALT", 184},  {"PAUSE", 197},  {"BACKSPACE", 14},
        {"TAB", 15},       {"F11", 87},      {"F12", 88},    {"CAPSLOCK", 58},
    };
    if (auto it = named.find(name); it != named.end()) return it->second;
    // A lone "F" has no digit after it and goes on to the letter rows below.
    if (name.size() >= 2 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1]))) {
        const int n = std::atoi(name.c_str() + 1);
        // F11 and F12 were already found in the map: their codes 87 and 88 do not continue the run
        // from 59 to 68.
        if (name.size() <= 3 && n >= 1 && n <= 10) return 58 + n;
        return 0;
    }
    // A single digit means the key, not a scan code: "5" gives 6, while "05" reaches the number
    // branch and gives 5.
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= '1' && c <= '9') return 2 + (c - '1');
        if (c == '0') return 11;
        static const std::string rows[3] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
        static const int firsts[3] = {16, 30, 44};
        // "S" is at index 1 of the second row: 30 + 1 = 31. Lower-case letters match no row and
        // give 0.
        for (int r = 0; r < 3; ++r)
            if (auto p = rows[r].find(c); p != std::string::npos) return firsts[r] + static_cast<int>(p);
        return 0;
    }
    // At most three digits, so atoi cannot overflow; "256" is still refused by the range test.
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos &&
        name.size() <= 3) {
        const int n = std::atoi(name.c_str());
        return n >= 1 && n <= 255 ? n : 0;
    }
    return 0;
}
