// Where the help pages leave room for a key: the asset generator draws an
// empty key cap there and the help panel prints the key the player has bound
// into it, so a rebound key is what the page shows. One table for both.
#pragma once

namespace help_keys {

// What a slot names: an action of play by its number (the order of the
// actions in controls.ini: left, right, jump, cut-jump, cord, missile, pause,
// leave), or the boss key.
inline constexpr int kBossKey = -1;

struct Slot {
    int page;                 // 1..5
    int x, y, width, height;  // in the page picture's pixels
    int action;
};

// The controls page's rows: a cap on the left, what it does beside it.
inline constexpr int kControlsRowTop = 40, kControlsRowStep = 20;
inline constexpr int kCapLeft = 10, kCapWidth = 100, kCapHeight = 17;
inline constexpr int ControlsRowY(int row) { return kControlsRowTop + row * kControlsRowStep; }

inline constexpr Slot kSlots[] = {
    {1, kCapLeft, ControlsRowY(0), kCapWidth, kCapHeight, 0},
    {1, kCapLeft, ControlsRowY(1), kCapWidth, kCapHeight, 1},
    {1, kCapLeft, ControlsRowY(2), kCapWidth, kCapHeight, 2},
    {1, kCapLeft, ControlsRowY(3), kCapWidth, kCapHeight, 3},
    {1, kCapLeft, ControlsRowY(4), kCapWidth, kCapHeight, 4},
    {1, kCapLeft, ControlsRowY(5), kCapWidth, kCapHeight, 5},
    {1, kCapLeft, ControlsRowY(6), kCapWidth, kCapHeight, 6},
    {1, kCapLeft, ControlsRowY(7), kCapWidth, kCapHeight, 7},
    {1, kCapLeft, ControlsRowY(8), kCapWidth, kCapHeight, kBossKey},
    // The weapons page: the cord's key and the stake's, each before its text.
    {2, 132, 38, kCapWidth, kCapHeight, 4},
    {2, 100, 106, kCapWidth, kCapHeight, 5},
};

}  // namespace help_keys
