// Sounds: the engine's own header check, then, for what it accepts, the WAV
// loader the mixer hands the rewritten file to.
#include <SDL.h>

#include "fuzz_support.h"
#include "impact/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto sound = impact::ReadWav(data, size);
    if (!sound) return 0;
    FUZZ_CHECK(sound->samples >= data && sound->samples + sound->samplesSize <= data + size);
    FUZZ_CHECK(sound->seconds >= 0 && sound->seconds <= double(size));
    const auto wav = impact::CanonicalWav(*sound);
    FUZZ_CHECK(wav.size() == 44 + sound->samplesSize);
    SDL_AudioSpec format;
    Uint8* samples = nullptr;
    Uint32 bytes = 0;
    if (SDL_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), int(wav.size())), 1, &format, &samples, &bytes)) {
        FUZZ_CHECK(bytes <= sound->samplesSize);
        SDL_FreeWAV(samples);
    }
    return 0;
}
