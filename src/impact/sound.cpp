// Sounds through SDL2_mixer; silent (but still checked and tracked) when there
// is no audio device.
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "impact/core.h"

namespace impact {
namespace {

constexpr std::size_t kMaxSoundFile = 256u << 20;
constexpr int kChannels = 32;

SoundRes* Find(EngineHandle h) {
    auto it = E().sounds.find(h);
    return it == E().sounds.end() ? nullptr : &it->second;
}

bool IsPlaying(const SoundRes& s) {
    if (s.chunk) return s.channel >= 0 && Mix_Playing(s.channel) && Mix_GetChunk(s.channel) == s.chunk;
    return s.silentEnd >= 0 && ClockSeconds() < s.silentEnd;
}

void Start(SoundRes& s, int loops) {
    loops = std::max(loops, -1);
    if (s.chunk) {
        s.channel = Mix_PlayChannel(-1, s.chunk, loops);
    } else {
        s.silentEnd = loops < 0 ? std::numeric_limits<double>::infinity()
                                : ClockSeconds() + s.length * (double(loops) + 1.0);
    }
    RecordEvent(EventKind::SoundStarted, s.path);
}

void Stop(SoundRes& s) {
    if (!IsPlaying(s)) return;
    if (s.chunk) Mix_HaltChannel(s.channel);
    s.channel = -1;
    s.silentEnd = -1;
    RecordEvent(EventKind::SoundStopped, s.path);
}

}  // namespace

void OpenAudio() {
    Engine& e = E();
    e.audio = false;
    if (plat::IsHeadless()) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(kChannels);
    e.audio = true;
}

void CloseAudio() {
    Engine& e = E();
    if (e.audio) Mix_HaltChannel(-1);
    for (auto& [h, s] : e.sounds) {
        if (s.chunk) Mix_FreeChunk(s.chunk);
        s.chunk = nullptr;
    }
    e.sounds.clear();
    if (e.audio) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    e.audio = false;
}

}  // namespace impact

using namespace impact;

EngineHandle iSoundCreate(const char* rawPath, int /*flags*/) {
    if (!E().open || !rawPath) return 0;
    const std::string path = NormalisePath(rawPath);
    auto bytes = LoadEngineFile(path, kMaxSoundFile);
    if (!bytes) return 0;
    const auto sound = ReadWav(bytes->data(), bytes->size());
    Mix_Chunk* chunk = nullptr;
    if (sound && E().audio) {
        const auto wav = CanonicalWav(*sound);
        chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), int(wav.size())), 1);
    }
    if (!sound || (E().audio && !chunk)) {
        RecordEvent(EventKind::BadFile, path);
        return 0;
    }
    const EngineHandle h = NewHandle();
    SoundRes& s = E().sounds[h];
    s.path = path;
    s.chunk = chunk;
    s.length = sound->seconds;
    return h;
}

void iSoundPlay(EngineHandle sound, int loops) {
    if (SoundRes* s = Find(sound); s && !IsPlaying(*s)) Start(*s, loops);
}

void iSoundPlayNow(EngineHandle sound, int loops) {
    if (SoundRes* s = Find(sound)) {
        if (IsPlaying(*s)) {
            if (s->chunk) Mix_HaltChannel(s->channel);
            s->channel = -1;
            s->silentEnd = -1;
        }
        Start(*s, loops);
    }
}

void iSoundStop(EngineHandle sound, int /*flags*/) {
    if (SoundRes* s = Find(sound)) Stop(*s);
}

void iSoundVolumeSet(EngineHandle sound, float volume) {
    SoundRes* s = Find(sound);
    if (!s || !std::isfinite(volume)) return;
    s->volume = std::clamp(volume, 0.f, 1.f);
    if (s->chunk) Mix_VolumeChunk(s->chunk, int(std::lround(s->volume * MIX_MAX_VOLUME)));
}

void iSoundDestroy(EngineHandle sound) {
    SoundRes* s = Find(sound);
    if (!s) return;
    Stop(*s);
    if (s->chunk) Mix_FreeChunk(s->chunk);
    E().sounds.erase(sound);
}
