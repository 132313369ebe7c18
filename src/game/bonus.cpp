/*
 * Builds bonuses from a table indexed by kind and applies their effects to the shared game state.
 * Init sets the kind and has Restore make the sprite and sound; Restore can run again later, since
 * it leaves position, phase and the collected flag alone. PickUpBonus tests the hero's box against
 * the bonuses still lying and hands a touched one to Collect, which changes the counters and hides
 * the sprite.
 */
#include "game/bonus.h"

#include <cmath>
#include <numbers>

#include "common/random.h"
#include "game/game.h"
#include "storage/player_files.h"

namespace {

struct BonusData {
    const char* name;
    float width, height;
    const char* sound;
};

// Indexed by BonusKind.
constexpr BonusData kBonuses[kBonusKinds] = {
    {"TScore10Plus", 102, 75, "sound/money.wav"},
    {"TScore50Plus", 102, 75, "sound/money.wav"},
    {"TScore100Plus", 102, 75, "sound/money.wav"},
    {"TAMMOPlus", 68, 66, "sound/AMMO.wav"},
    {"THPPlus", 53, 48, "sound/HPPlus.wav"},
    {"THugeHpPlus", 75, 66, "sound/HugeHPPlus.wav"},
    {"TLifePlus", 87, 86, "sound/LifePlus.wav"},
    {"TSuperCord", 102, 75, "sound/supercord.wav"},
};

const BonusData& Data(BonusKind kind) { return kBonuses[static_cast<int>(kind)]; }

void PlaySound(EngineHandle sound) {
    if (settings.soundOn && sound != 0) iSoundPlay(sound, 0);
}

}  // namespace

const char* BonusKindName(BonusKind kind) { return Data(kind).name; }

void TBonus::Init(BonusKind k) {
    kind = k;
    // Restore looks up size, picture and sound by kind, so kind must be set first.
    Restore();
    halfWidth = 0.4;
    halfHeight = 0.4;
    phase = Random(30) / 10.0;
}

void TBonus::Restore() {
    const BonusData& data = Data(kind);
    sprite.CreateEmpty(16);
    ScaleMesh(sprite.mesh, data.width, data.height);
    // The picture belongs to the game and is shared by bonuses of one kind; sprite.texture stays
    // 0.
    iMeshTextureSet(sprite.mesh, game.bonusTextures[static_cast<int>(kind)]);
    sound = iSoundCreate(data.sound, 0);
}

void TBonus::Place() { PlaceMesh(sprite.mesh, ScreenX(x), ScreenY(y)); }

void TBonus::Release() {
    sprite.Release();
    iSoundDestroy(sound);
    sound = 0;
}

void TBonus::Pulse() {
    phase += 0.1;
    if (phase > 2 * std::numbers::pi) phase -= 2 * std::numbers::pi;
    ShowPulseAlpha();
}

// The cosine keeps the opacity within 0.2..1.0: phase 0 gives 1.0, phase pi gives 0.2.
void TBonus::ShowPulseAlpha() { sprite.SetAlpha(static_cast<float>(std::cos(phase) * 0.4 + 0.6)); }

void TBonus::Collect() {
    PlaySound(sound);
    THero& hero = game.hero;
    switch (kind) {
        case BonusKind::Score10Plus: game.AddScore(10); break;
        case BonusKind::Score50Plus: game.AddScore(50); break;
        case BonusKind::Score100Plus: game.AddScore(100); break;
        case BonusKind::AmmoPlus: game.SetAmmo(game.GetAmmo() + 3); break;
        case BonusKind::HpPlus:
            // At 5 health the bonus has no effect but is still used up, as with the other capped
            // kinds below.
            if (game.GetHealth() < 5) {
                const std::int32_t health = game.GetHealth();
                game.ChangeHealthPicture(health, health + 1);
                game.SetHealth(health + 1);
            }
            break;
        case BonusKind::HugeHpPlus:
            if (game.GetHealth() < 5) {
                game.ChangeHealthPicture(game.GetHealth(), 5);
                game.SetHealth(5);
            }
            break;
        case BonusKind::LifePlus:
            if (game.GetLives() < 3) game.SetLives(game.GetLives() + 1);
            break;
        case BonusKind::SuperCord:
            // While the strong cord is on, another one neither restarts nor extends the 15.0 on
            // the timer.
            if (!game.strongWeapon) {
                ReplacePicture(hero.cordSprite.mesh, hero.cordTex[hero.facing][hero.cordFrame],
                               hero.cordTex[hero.facing][3]);
                hero.cordFrame = 3;
                game.strongWeapon = true;
                game.strongWeaponTimer = 15.0;
            }
            break;
    }
    // The pick-up sound is asked for a second time; a playing sound is not
    // restarted, so it is heard once.
    PlaySound(sound);
    collected = true;
    sprite.Hide();
}

void PickUpBonus(const CollisionBox& heroBox) {
    for (auto& bonus : game.bonuses) {
        if (bonus->collected || !BoxesOverlap(heroBox, bonus->Box())) continue;
        bonus->Collect();
        // One bonus at most per call; a second one under the hero waits for the next call.
        return;
    }
}
