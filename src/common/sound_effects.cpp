/*
 * Places and plays effects through the engine. The two calls that take a position set the pan and
 * then hand over to the plain ones, which set the volume at each start, so a changed volume is
 * heard from the next effect on.
 */
#include "common/sound_effects.h"

#include "common/controls.h"
#include "impact/impact.h"
#include "storage/player_files.h"

#include <algorithm>
#include <cmath>

namespace {
bool Audible(std::uint32_t sound) { return settings.soundOn != 0 && sound != 0; }

// How far to the side a source at the screen's edge is placed.
constexpr double kStereoWidth = 0.75;
}  // namespace

float StereoPan(double worldX) {
    // std::clamp would let a NaN through to the engine.
    if (!std::isfinite(worldX)) return 0;
    // World x 8 gives 0.5 * 0.75 = 0.375; from 16 on it stays at 0.75.
    return static_cast<float>(std::clamp(worldX / 16.0, -1.0, 1.0) * kStereoWidth);
}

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

void PlayEffectAt(std::uint32_t sound, double worldX) {
    if (!Audible(sound)) return;
    iSoundPanSet(sound, StereoPan(worldX));
    PlayEffect(sound);
}

void RestartEffectAt(std::uint32_t sound, double worldX) {
    if (!Audible(sound)) return;
    iSoundPanSet(sound, StereoPan(worldX));
    RestartEffect(sound);
}
