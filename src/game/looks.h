// What the level's things look like: the pack entries, texture identifiers
// and drawn sizes (pixels of the 800 x 600 picture) of the hero, the
// enemies, platforms, graves and bonuses, and the sounds that go with them.
// Plain data: the game's view draws the scene with it, and so does the
// browser's watch page, so the two cannot drift apart.
#pragma once

#include <cstdint>

#include "sim/level_objects.h"  // kBonusKinds

struct PictureSize {
    float width, height;
};

// The hero's pictures in data/Hero.dat: texture identifier = base + entry.
// Pack entries by facing (0 left, 1 right) and 1-based picture number.
constexpr int kHeroTextureBase = 1001000;
constexpr std::uint16_t kStandEntry[2] = {13, 0};
constexpr std::uint16_t kWalkEntry[2][5] = {{0, 14, 15, 16, 17}, {0, 1, 2, 3, 4}};
constexpr std::uint16_t kAttackEntry[2][3] = {{0, 18, 19}, {0, 5, 6}};
constexpr std::uint16_t kJumpEntry[2][3] = {{0, 20, 21}, {0, 7, 8}};
constexpr std::uint16_t kHurtEntry[2][5] = {{0, 22, 23, 24, 25}, {0, 9, 10, 11, 12}};
// Normal cord 1..2, then the strong cord 3..4, which comes later in the pack.
constexpr std::uint16_t kCordEntry[2][5] = {{0, 29, 30, 34, 35}, {0, 26, 27, 32, 33}};
// A missile by facing.
constexpr std::uint16_t kMissileEntry[2] = {31, 28};

// The hero's body by HeroSize; his cord and a missile.
constexpr PictureSize kHeroSizes[5] = {{97, 123}, {135, 114}, {110, 108}, {104, 116}, {144, 118}};
constexpr PictureSize kCordSize{124, 50};
constexpr PictureSize kMissileSize{53, 17};

struct EnemyLookData {
    const char* pack;  // the kind's frame pack
    int entries;
    int textureIdBase;  // texture identifier = base + entry
    PictureSize sizes[3];  // by EnemySize
    const char* attackSound;
    const char* deathSound;
};
// By EnemyKind.
constexpr EnemyLookData kEnemyLooks[3] = {
    {"data\\Zombie.dat", 18, 1001700, {{92, 126}, {140, 132}, {122, 130}}, "sound/zombie_hit.wav",
     "sound/zombie_die.wav"},
    {"data\\Witch.dat", 12, 1001850, {{170, 140}, {254, 150}, {142, 140}}, "sound/witch_hit.wav",
     "sound/witch_die.wav"},
    {"data\\Skelet.dat", 20, 1001920, {{84, 146}, {160, 130}, {134, 130}}, "sound/skelet_hit.wav",
     "sound/skelet_die.wav"},
};

struct PlatformLook {
    float width, height;  // picture, pixels
    float hangPixels;     // the picture's centre below the platform's y
    std::uint16_t entry;  // in data/Platforms.dat
    int textureId;
};
// By kind; [0] unused.
constexpr PlatformLook kPlatformLooks[3] = {{0, 0, 0, 0, 0}, {189, 75, 30, 0, 1001800}, {482, 435, 100, 1, 1001801}};

struct GraveLook {
    float width, height;
    std::uint16_t entry;  // in data/Graves.dat
    int textureId;
};
// By kind; [0] unused.
constexpr GraveLook kGraveLooks[3] = {{0, 0, 0, 0}, {103, 127, 0, 1002005}, {1055, 132, 1, 1002006}};

struct BonusLook {
    float width, height;  // picture, pixels
    const char* sound;
    std::uint16_t entry;  // in data/Bonuses.dat
    int textureId;
};
// By BonusKind.
constexpr BonusLook kBonusLooks[kBonusKinds] = {
    {102, 75, "sound/money.wav", 0, 1001900},     {102, 75, "sound/money.wav", 1, 1001901},
    {102, 75, "sound/money.wav", 2, 1001902},     {68, 66, "sound/AMMO.wav", 5, 1001903},
    {53, 48, "sound/HPPlus.wav", 3, 1001916},     {75, 66, "sound/HugeHPPlus.wav", 4, 1001917},
    {87, 86, "sound/LifePlus.wav", 6, 1001270},   {102, 75, "sound/supercord.wav", 7, 1002000},
};
