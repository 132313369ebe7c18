// What the watch page draws of a running game: the game's view without an
// engine. It follows the rules' events (picture swaps, sizes, shown and
// hidden sprites, the scroll of the background band, the sequences'
// pictures and banners) as the game's own view does, and reads positions
// and counters from the sim. Out come the pictures in the engine's drawing
// order (layer, then creation order) and the texts it would print.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/game_sim.h"
#include "watch/watch_api.h"

// The packs a picture number names (pack * 256 + entry), in this order.
inline constexpr const char* kWatchPacks[] = {
    "GameBack.dat", "Hero.dat",      "Zombie.dat",    "Witch.dat", "Skelet.dat",   "Bonuses.dat",  "Graves.dat",
    "Platforms.dat", "Interface.dat", "Lifes.dat", "Numbers.dat", "GameOver.png", "splash.png",
};

class WatchScene {
public:
    // A new game: the band where a freshly started game has it.
    void Reset();
    // A step's (or the start's) events, in order, and the game after them.
    void Apply(const SimEvents& events, const GameSim& sim);
    // The picture and text lists of the game as it stands; `name` is the
    // player's, shown in the watching line as the game shows it.
    void Build(const GameSim& sim, const std::string& name, std::vector<BrimSprite>& sprites,
               std::vector<BrimText>& texts) const;

    // A picture number's texture as the engine's state dump names it ("id:N"
    // for the game's texture identifier N, or the file's path), empty for
    // none. For tests that hold the two views side by side.
    static std::string TextureName(int picture);

private:
    struct Shown {
        int picture = -1;  // sim_picture number, -1 none
        int size = 0;
        bool visible = false;
    };
    static void Swap(int& shown, int picture) { shown = shown == picture ? -1 : picture; }
    Shown& EnemyAt(std::int32_t index);

    Shown body_, cord_;
    bool missileShown_[THero::kMissiles + 1] = {};
    std::vector<Shown> enemies_;
    std::vector<bool> bonusHidden_;
    int healthShown_ = 5;  // the health icon's picture, 1..5, or -1
    double bandX_[5] = {0, 400, 1197, 1994, 2791};
    bool sceneShown_ = false;
    bool dimmer_ = false;
    bool gameOverPicture_ = false;
    struct BannerPrint {
        bool shown = false;
        double scale = 0, alpha = 0;
    } banners_[2];
    double clockPhase_ = 0;
};
