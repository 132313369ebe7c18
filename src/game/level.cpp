// Starting a level: the random rows of graves, platforms and bonuses, and
// the enemies, built behind the loading screen.
#include <algorithm>

#include "common/frame_clock.h"
#include "common/loading_bar.h"
#include "common/music.h"
#include "common/random.h"
#include "common/switches.h"
#include "game/game.h"
#include "game/game_clock.h"
#include "game/particle_pool.h"
#include "game/skeleton.h"
#include "game/witch.h"
#include "game/zombie.h"

void TGame::StartLevel() {
    ShowLoadingScreen();
    SetLevel(GetLevel() + 1);
    AdvanceBar();
    for (int slot = 1; slot <= THero::kDustPuffs; ++slot) hero.dustPuffs[slot].life = -1;
    FreeEnemyParticlePools();
    BuildLevel();
    for (int step = 0; step < 5; ++step) AdvanceBar();
    PlaceEnemies();
    AdvanceBar();
    // Back to the first picture for the next time, without a frame.
    ResetBar();

    plat::Sleep(1000);
    // The hold counts on the game clock too, as it did on the tick count,
    // without being a frame a game records.
    AdvanceGameClock(kFrameTimeUnitsPerSecond);

    hero.bodySprite.SetAlpha(1);
    HideLoadingScreen();
    ShowGameScene();
    // The hero stands at the start from the first frame on.
    hero.Place();

    clock = LevelClock(GetLevel(), difficulty);
    gameOver = false;
    timeOver = false;
    timeOverBanner.shown = -1;
    levelComplete = false;
    levelCompleteBanner.shown = -1;
    deathTimer = -1;
    strongWeapon = false;
    StartMusic(2);
    // The second behind the loading screen is not a frame of play.
    lastTick = plat::TickCount();
}

void TGame::BuildLevel() {
    // Graves, 30 to 49.8 units apart.
    for (double x = Random(10) / 2.0 - 10; x < 600; x += Random(100) / 5.0 + 30) {
        auto grave = std::make_unique<TGrave>();
        grave->Init(static_cast<std::uint8_t>(1 + Random(2)));
        grave->x = x;
        grave->y = -6;
        grave->Place();
        graves.push_back(std::move(grave));
    }
    AdvanceBar();

    auto addPlatform = [this](std::uint8_t kind, double x, double y) {
        auto platform = std::make_unique<TPlatform>();
        platform->Init(kind);
        platform->x = x;
        platform->y = y;
        platform->Place();
        platforms.push_back(std::move(platform));
    };
    for (double x = Random(20) / 5.0; x < 580;) {
        switch (Random(3)) {
            case 0:
                addPlatform(1, x, -4.5);
                x += 26 + Random(10);
                break;
            case 1:
                addPlatform(1, x, -4.5);
                addPlatform(1, x + 5, 1.0);
                x += 31 + Random(10);
                break;
            default:
                addPlatform(1, x, -4.5);
                addPlatform(2, x + 16, 2.5);
                x += 40 + Random(10);
                break;
        }
    }
    AdvanceBar();

    static constexpr BonusKind kPicked[kBonusKinds] = {
        BonusKind::Score10Plus, BonusKind::AmmoPlus,   BonusKind::Score50Plus,
        BonusKind::Score100Plus, BonusKind::HpPlus,    BonusKind::HugeHpPlus,
        BonusKind::LifePlus,    BonusKind::SuperCord,
    };
    for (double x = Random(20) / 5.0; x < 580; x += Random(30) + 10 + 5 * difficulty) {
        auto bonus = std::make_unique<TBonus>();
        bonus->Init(kPicked[Random(kBonusKinds)]);
        bonus->x = x;
        bonus->y = -10;
        bonus->Place();
        bonuses.push_back(std::move(bonus));
    }
}

namespace {

enum class EnemyKind { Zombie, Witch, Skeleton };

// Level 1 zombies only, level 2 zombies and witches, level 3 witches and
// skeletons, from level 4 on all three.
EnemyKind PickEnemyKind(std::int32_t level) {
    if (level <= 1) return EnemyKind::Zombie;
    if (level == 2) return Random(2) == 0 ? EnemyKind::Zombie : EnemyKind::Witch;
    if (level == 3) return Random(2) == 0 ? EnemyKind::Witch : EnemyKind::Skeleton;
    return static_cast<EnemyKind>(Random(3));
}

std::unique_ptr<TEnemy> MakeEnemy(EnemyKind kind) {
    switch (kind) {
        case EnemyKind::Zombie: return std::make_unique<TZombie>();
        case EnemyKind::Witch: return std::make_unique<TWitch>();
        default: return std::make_unique<TSkelet>();
    }
}

}  // namespace

void TGame::PlaceEnemies() {
    const std::int32_t level = std::max(GetLevel(), 1);
    const int chosen = std::clamp<int>(difficulty, 1, 3);
    // Gaps of 45 / (difficulty * level) plus 0 to 4.5 units.
    const double gap = 45.0 / (chosen * static_cast<double>(level));
    for (double x = Random(20) / 5.0 + 10; x < 580; x += Random(10) / 2.0 + gap) {
        const EnemyKind kind = PickEnemyKind(level);
        std::unique_ptr<TEnemy> enemy = MakeEnemy(kind);
        enemy->Init();
        enemy->x = x;
        enemy->y = enemy->Data().startY;
        // Where it stands from the first frame, not stacked mid-screen until
        // the world first scrolls.
        enemy->Place();
        enemies.push_back(std::move(enemy));
    }
}
