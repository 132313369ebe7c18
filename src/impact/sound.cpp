// Sounds through SDL2_mixer; silent (but still checked and tracked) when there
// is no audio device. A file is decoded once and shared by all its handles;
// each handle keeps its own channel and volume.
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "impact/core.h"
#include "impact/mix_limiter.h"

namespace impact {

int SoundData::live = 0;
int SoundData::made = 0;

SoundData::SoundData(std::string p, Mix_Chunk* c, double l) : path(std::move(p)), chunk(c), length(l) {
    ++live;
    ++made;
}

SoundData::~SoundData() {
    if (chunk) Mix_FreeChunk(chunk);
    --live;
    auto& cache = E().soundCache;
    if (auto it = cache.find(path); it != cache.end() && it->second.expired()) cache.erase(it);
}

namespace {

constexpr std::size_t kMaxSoundFile = 256u << 20;
constexpr int kChannels = 32;

// Which handle a mixer channel was last started for: handles of one file
// share a chunk, so the chunk alone cannot tell whose sound is playing.
std::array<EngineHandle, kChannels> channelOwner{};

// The final mix goes through the limiter; the mixer's thread calls this.
TMixLimiter mixLimiter = GameMixLimiter();
int mixChannels = 2;

void LimitMix(void*, Uint8* stream, int bytes) {
    const int frames = bytes / int(sizeof(std::int16_t)) / mixChannels;
    mixLimiter.Process(reinterpret_cast<std::int16_t*>(stream), frames, mixChannels);
}

SoundRes* Find(EngineHandle h) {
    auto it = E().sounds.find(h);
    return it == E().sounds.end() ? nullptr : &it->second;
}

bool OnChannel(const SoundRes& s, EngineHandle h) {
    return s.channel >= 0 && s.channel < kChannels && channelOwner[std::size_t(s.channel)] == h;
}

bool IsPlaying(const SoundRes& s, EngineHandle h) {
    if (s.data->chunk) return OnChannel(s, h) && Mix_Playing(s.channel);
    return s.silentEnd >= 0 && ClockSeconds() < s.silentEnd;
}

int MixerVolume(float volume) { return int(std::lround(volume * MIX_MAX_VOLUME)); }

// A balance, not a constant-power pan: the near side stays at full level, so
// a sound in the middle is as loud as it was made and the mix's loudness is
// kept; the far side fades to nothing at either end.
void ApplyPan(int channel, float pan) {
    const auto side = [](float gain) { return Uint8(std::lround(std::clamp(gain, 0.f, 1.f) * 255)); };
    // Both at 255 takes the mixer's panning effect off the channel: a channel
    // keeps its effect from one chunk to the next.
    Mix_SetPanning(channel, side(1 - pan), side(1 + pan));
}

void Start(SoundRes& s, EngineHandle h, int loops) {
    loops = std::max(loops, -1);
    if (s.data->chunk) {
        // The channel is set up before it plays: the mixer's thread would
        // otherwise mix a first block at the channel's old volume and place.
        const int free = Mix_GroupAvailable(-1);
        if (free >= 0 && free < kChannels) {
            Mix_Volume(free, MixerVolume(s.volume));
            ApplyPan(free, s.pan);
        }
        s.channel = free < 0 ? -1 : Mix_PlayChannel(free, s.data->chunk, loops);
        if (s.channel >= 0 && s.channel < kChannels) channelOwner[std::size_t(s.channel)] = h;
    } else {
        s.silentEnd = loops < 0 ? std::numeric_limits<double>::infinity()
                                : ClockSeconds() + s.data->length * (double(loops) + 1.0);
    }
    RecordEvent(EventKind::SoundStarted, s.data->path, s.pan);
}

void Halt(SoundRes& s, EngineHandle h) {
    if (s.data->chunk && OnChannel(s, h)) {
        Mix_HaltChannel(s.channel);
        channelOwner[std::size_t(s.channel)] = 0;
    }
    s.channel = -1;
    s.silentEnd = -1;
}

void Stop(SoundRes& s, EngineHandle h) {
    if (!IsPlaying(s, h)) return;
    Halt(s, h);
    RecordEvent(EventKind::SoundStopped, s.data->path);
}

SoundDataPtr CachedSound(const std::string& path) {
    auto it = E().soundCache.find(path);
    return it == E().soundCache.end() ? nullptr : it->second.lock();
}

SoundDataPtr DecodeSound(const std::string& path) {
    auto bytes = LoadEngineFile(path, kMaxSoundFile);
    if (!bytes) return nullptr;
    const auto sound = ReadWav(bytes->data(), bytes->size());
    Mix_Chunk* chunk = nullptr;
    if (sound && E().audio) {
        // The mixer gets the samples rewritten with exact sizes, never the
        // file's own claims.
        const auto wav = CanonicalWav(*sound);
        chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), int(wav.size())), 1);
    }
    if (!sound || (E().audio && !chunk)) {
        RecordEvent(EventKind::BadFile, path);
        return nullptr;
    }
    auto data = std::make_shared<SoundData>(path, chunk, sound->seconds);
    E().soundCache[path] = data;
    return data;
}

}  // namespace

void OpenAudio() {
    Engine& e = E();
    e.audio = false;
    if (!e.backend || !e.backend->Audio()) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(kChannels);
    int rate = 0, channels = 0;
    Uint16 format = 0;
    // The limiter works on 16-bit samples; another format (not asked for)
    // would go out as the mixer makes it.
    if (Mix_QuerySpec(&rate, &format, &channels) != 0 && format == AUDIO_S16SYS && channels > 0) {
        mixLimiter.Reset();
        mixChannels = channels;
        Mix_SetPostMix(LimitMix, nullptr);
    }
    e.audio = true;
}

void CloseAudio() {
    Engine& e = E();
    if (e.audio) Mix_HaltChannel(-1);
    channelOwner.fill(0);
    e.sounds.clear();  // the last handle of a file frees its chunk
    e.soundCache.clear();
    if (e.audio) {
        Mix_SetPostMix(nullptr, nullptr);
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
    SoundDataPtr data = CachedSound(path);
    if (!data) data = DecodeSound(path);
    if (!data) return 0;
    const EngineHandle h = NewHandle();
    E().sounds[h].data = std::move(data);
    return h;
}

void iSoundPlay(EngineHandle sound, int loops) {
    if (SoundRes* s = Find(sound); s && !IsPlaying(*s, sound)) Start(*s, sound, loops);
}

void iSoundPlayNow(EngineHandle sound, int loops) {
    if (SoundRes* s = Find(sound)) {
        if (IsPlaying(*s, sound)) Halt(*s, sound);
        Start(*s, sound, loops);
    }
}

void iSoundStop(EngineHandle sound, int /*flags*/) {
    if (SoundRes* s = Find(sound)) Stop(*s, sound);
}

void iSoundVolumeSet(EngineHandle sound, float volume) {
    SoundRes* s = Find(sound);
    if (!s || !std::isfinite(volume)) return;
    s->volume = std::clamp(volume, 0.f, 1.f);
    // Per handle: the chunk is shared with the file's other handles.
    if (s->data->chunk && OnChannel(*s, sound)) Mix_Volume(s->channel, MixerVolume(s->volume));
}

void iSoundPanSet(EngineHandle sound, float pan) {
    SoundRes* s = Find(sound);
    if (!s || !std::isfinite(pan)) return;
    s->pan = std::clamp(pan, -1.f, 1.f);
    if (s->data->chunk && OnChannel(*s, sound)) ApplyPan(s->channel, s->pan);
}

void iSoundDestroy(EngineHandle sound) {
    SoundRes* s = Find(sound);
    if (!s) return;
    Stop(*s, sound);
    E().sounds.erase(sound);
}

namespace impact {
SoundView Sound(EngineHandle sound) {
    const SoundRes* s = Find(sound);
    if (!s) return {};
    return SoundView{true, IsPlaying(*s, sound), s->volume, s->pan};
}
}  // namespace impact
