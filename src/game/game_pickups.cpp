// Bonuses picked up: what each kind's data row does to the game.
#include <algorithm>

#include "common/sound_effects.h"
#include "game/game.h"

void TGame::PickUpBonus(const CollisionBox& heroBox) {
    for (auto& bonus : bonuses) {
        if (bonus->collected || !BoxesOverlap(heroBox, bonus->Box())) continue;
        CollectBonus(*bonus);
        return;  // at most one a step
    }
}

void TGame::CollectBonus(TBonus& bonus) {
    const BonusData& data = BonusKindData(bonus.kind);
    PlayEffectAt(bonus.sound, bonus.x);
    switch (data.effect) {
        case BonusEffect::Score: AddScore(data.amount); break;
        case BonusEffect::Ammo: SetAmmo(GetAmmo() + data.amount); break;
        case BonusEffect::Health:
            if (GetHealth() < 5) SetHealthShown(std::min(GetHealth() + data.amount, 5));
            break;
        case BonusEffect::Life:
            if (GetLives() < 3) SetLives(std::min(GetLives() + data.amount, 3));
            break;
        case BonusEffect::StrongCord:
            if (!strongWeapon) {
                hero.GiveStrongCord();
                strongWeapon = true;
                strongWeaponTimer = data.amount;
            }
            break;
    }
    // The pick-up sound is asked for a second time; a playing sound is not
    // restarted, so it is heard once.
    PlayEffectAt(bonus.sound, bonus.x);
    bonus.Remove();
}
