/*
 * Plays effects by handle when sound is on and the handle is not 0, setting the volume before each
 * start so a changed setting reaches the next play.
 */
#include "common/sound_effects.h"

#include "common/controls.h"
#include "impact/impact.h"
#include "storage/player_files.h"

namespace {
bool Audible(std::uint32_t sound) { return settings.soundOn != 0 && sound != 0; }
}  // namespace

void PlayEffect(std::uint32_t sound) {
    if (!Audible(sound)) return;
    iSoundVolumeSet(sound, EffectVolume());
    iSoundPlay(sound, 0);
}

void RestartEffect(std::uint32_t sound) {
    if (!Audible(sound)) return;
    iSoundVolumeSet(sound, EffectVolume());
    iSoundPlayNow(sound, 0);
}
