#include "common/sound_effects.h"

#include "impact/impact.h"
#include "storage/player_files.h"

namespace {
bool Audible(std::uint32_t sound) { return settings.soundOn != 0 && sound != 0; }
}  // namespace

void PlayEffect(std::uint32_t sound) {
    if (Audible(sound)) iSoundPlay(sound, 0);
}

void RestartEffect(std::uint32_t sound) {
    if (Audible(sound)) iSoundPlayNow(sound, 0);
}
