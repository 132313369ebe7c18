// Every file the game reads, with the pixel size each picture is drawn at.
// The generator writes exactly these; the asset tests check them.
#pragma once

#include <span>

namespace assets {

struct Size {
    int w, h;
};

// A pack: data/<name>.dat, one PNG per entry, entries in this order.
struct PackSpec {
    const char* path;
    std::span<const Size> entries;
};

// A picture file outside the packs.
struct PictureSpec {
    const char* path;
    Size size;
};

namespace detail {
inline constexpr Size kBar{465, 57};
inline constexpr Size kScreen{800, 600};
inline constexpr Size kMenuItem{366, 133};
inline constexpr Size kMenuSmall{256, 128};

inline constexpr Size kProgressBar[] = {kBar, kBar, kBar, kBar, kBar, kBar, kBar, kBar, kBar, kBar};
// 0-2 the main menu's decorations, 3 its background.
inline constexpr Size kBackground[] = {{115, 100}, {304, 92}, {212, 47}, kScreen};
inline constexpr Size kNumbers[] = {{25, 25}, {25, 25}, {25, 25}, {25, 25}, {25, 25},
                                    {25, 25}, {25, 25}, {25, 25}, {25, 25}, {25, 25}};
// Base, glow pairs: start, options, records, help, home page, exit, mail, subscribe.
inline constexpr Size kMainMenu[] = {kMenuItem, kMenuItem, kMenuItem, kMenuItem, kMenuItem,
                                     kMenuItem, kMenuItem, kMenuItem, kMenuItem, kMenuItem,
                                     kMenuItem, kMenuItem, kMenuSmall, kMenuSmall, kMenuSmall,
                                     kMenuSmall};
inline constexpr Size kForms[] = {
    {500, 400}, {500, 400}, {500, 400}, {512, 256},  // 0-3 options, general, records panels; dialog
    {200, 100}, {200, 100}, {200, 100}, {200, 100},  // 4-7 yes, no
    {200, 50},  {200, 50},  {200, 50},  {200, 50},   // 8-11 windowed, full screen
    {100, 50},  {100, 50},  {100, 50},  {100, 50},   // 12-15 on, off
    {300, 200}, {300, 200}, {300, 200}, {300, 200},  // 16-19 previous, next page
    {250, 150}, {250, 150}, {250, 150}, {250, 150},  // 20-23 clear, world page
    {300, 200}, {300, 200}, {300, 200}, {300, 200},  // 24-29 tables 1-3
    {300, 200}, {300, 200},
    {200, 100}, {200, 100},                          // 30-31 start
    {200, 100}, {200, 100}, {200, 100}, {200, 100},  // 32-37 difficulties 3, 2, 1
    {200, 100}, {200, 100},
    {400, 100}, {400, 100}, {400, 100}, {400, 100},  // 38 caption, 39-42 titles
    {400, 100},
    {450, 80},  {450, 80},  {450, 80},  {450, 80},   // 43-47 row marks
    {450, 80},
    {200, 100}, {200, 100}, {200, 100}, {200, 100},  // 48-51 ok, cancel
    {450, 80},  {450, 80},                           // 52-53 row marks
    {500, 400},                                      // 54 record entry panel
    {450, 200},                                      // 55 start-game picture
    {200, 50},  {200, 50},                           // 56-57 controls
    {400, 100},                                      // 58 controls title
};
inline constexpr Size kGameBack[] = {kScreen, kScreen, kScreen, kScreen};
// 0 the panel, then health 5 down to 1.
inline constexpr Size kInterface[] = {{814, 110}, {61, 63}, {61, 63}, {61, 63}, {61, 63}, {61, 63}};
inline constexpr Size kLifes[] = {{100, 100}, {100, 100}, {100, 100}};
inline constexpr Size kPlatforms[] = {{189, 75}, {482, 435}};
// 10, 50, 100 points, health, all health, ammunition, life, strong cord.
inline constexpr Size kBonuses[] = {{102, 75}, {102, 75}, {102, 75}, {53, 48},
                                    {75, 66},  {68, 66},  {87, 86},  {102, 75}};
inline constexpr Size kGraves[] = {{103, 127}, {1055, 132}};

inline constexpr Size kZombieMove{92, 126}, kZombieAttack{140, 132}, kZombieDeath{122, 130};
// Facing left 0-8, facing right 9-17: move 1-4, attack 1-2, death 1-3.
inline constexpr Size kZombie[] = {
    kZombieMove, kZombieMove, kZombieMove, kZombieMove, kZombieAttack, kZombieAttack,
    kZombieDeath, kZombieDeath, kZombieDeath,
    kZombieMove, kZombieMove, kZombieMove, kZombieMove, kZombieAttack, kZombieAttack,
    kZombieDeath, kZombieDeath, kZombieDeath};
inline constexpr Size kWitchMove{170, 140}, kWitchAttack{254, 150}, kWitchDeath{142, 140};
// Facing left 0-5, facing right 6-11: move, attack 1-2, death 1-3.
inline constexpr Size kWitch[] = {kWitchMove,  kWitchAttack, kWitchAttack, kWitchDeath,
                                  kWitchDeath, kWitchDeath,  kWitchMove,   kWitchAttack,
                                  kWitchAttack, kWitchDeath, kWitchDeath,  kWitchDeath};
inline constexpr Size kSkelMove{84, 146}, kSkelAttack{160, 130}, kSkelDeath{134, 130};
// Facing left 0-9, facing right 10-19: move 1-4, attack 1-2, death 1-4.
inline constexpr Size kSkelet[] = {
    kSkelMove, kSkelMove, kSkelMove, kSkelMove, kSkelAttack, kSkelAttack,
    kSkelDeath, kSkelDeath, kSkelDeath, kSkelDeath,
    kSkelMove, kSkelMove, kSkelMove, kSkelMove, kSkelAttack, kSkelAttack,
    kSkelDeath, kSkelDeath, kSkelDeath, kSkelDeath};
inline constexpr Size kHeroStand{97, 123}, kHeroAttack{135, 114}, kHeroHurt{104, 116},
    kHeroDying{144, 118}, kCord{124, 50}, kMissile{53, 17};
// Facing right 0-12, facing left 13-25: stand, walk 1-4, attack 1-2, rise, fall,
// hurt, dying 1-3. Then cord right 26-27, missile right 28, cord left 29-30,
// missile left 31, strong cord right 32-33, strong cord left 34-35.
inline constexpr Size kHero[] = {
    kHeroStand, kHeroStand, kHeroStand, kHeroStand, kHeroStand, kHeroAttack, kHeroAttack,
    kHeroStand, kHeroStand, kHeroHurt, kHeroDying, kHeroDying, kHeroDying,
    kHeroStand, kHeroStand, kHeroStand, kHeroStand, kHeroStand, kHeroAttack, kHeroAttack,
    kHeroStand, kHeroStand, kHeroHurt, kHeroDying, kHeroDying, kHeroDying,
    kCord, kCord, kMissile, kCord, kCord, kMissile, kCord, kCord, kCord, kCord};
}  // namespace detail

inline constexpr PackSpec kPacks[] = {
    {"data/ProgressBar.dat", detail::kProgressBar},
    {"data/Background.dat", detail::kBackground},
    {"data/Numbers.dat", detail::kNumbers},
    {"data/MainMenu.dat", detail::kMainMenu},
    {"data/Forms.dat", detail::kForms},
    {"data/GameBack.dat", detail::kGameBack},
    {"data/Interface.dat", detail::kInterface},
    {"data/Lifes.dat", detail::kLifes},
    {"data/Platforms.dat", detail::kPlatforms},
    {"data/Bonuses.dat", detail::kBonuses},
    {"data/Graves.dat", detail::kGraves},
    {"data/Zombie.dat", detail::kZombie},
    {"data/Witch.dat", detail::kWitch},
    {"data/Skelet.dat", detail::kSkelet},
    {"data/Hero.dat", detail::kHero},
};

inline constexpr PictureSpec kPictures[] = {
    {"data/loading.jpg", {800, 600}},
    {"data/GameOver.png", {793, 425}},
    {"data/cursor.png", {32, 32}},
    {"data/splash.png", {800, 600}},
    {"data/Over1.png", {323, 241}},
    {"data/Over2.png", {323, 241}},
    {"data/Over3.png", {323, 241}},
    {"data/Over4.png", {323, 241}},
    {"data/Over5.png", {350, 250}},
    {"data/icon.png", {64, 64}},
};

inline constexpr const char* kFirstFont = "data/_fontw/Lezvie KK.wid";
inline constexpr const char* kSecondFont = "data/_fontg/DS CenturyCapitals.wid";
inline constexpr const char* kFonts[] = {kFirstFont, kSecondFont};
inline constexpr const char* kMesh = "data/sprite.x";
inline constexpr const char* kParticle = "data/particle_clot.dds";
inline constexpr Size kParticleSize{32, 32};

inline constexpr const char* kMenuMusic = "sound/musmenu.wav";
inline constexpr const char* kGameMusic = "sound/musgame.wav";
inline constexpr const char* kMusic[] = {kMenuMusic, kGameMusic};

// Short effects.
inline constexpr const char* kEffects[] = {
    "sound/mainmenuchg.WAV", "sound/btn_clk.wav",      "sound/level_complete.wav",
    "sound/game_over.wav",   "sound/out_time.wav",     "sound/step.wav",
    "sound/hero_jump.wav",   "sound/damage.wav",       "sound/hero_die.wav",
    "sound/kol.wav",         "sound/cord.wav",         "sound/money.wav",
    "sound/AMMO.wav",        "sound/HPPlus.wav",       "sound/HugeHPPlus.wav",
    "sound/LifePlus.wav",    "sound/supercord.wav",    "sound/monster_step.wav",
    "sound/kol_hit.wav",     "sound/zombie_hit.wav",   "sound/zombie_die.wav",
    "sound/witch_hit.wav",   "sound/witch_die.wav",    "sound/skelet_hit.wav",
    "sound/skelet_die.wav",
};

}  // namespace assets
