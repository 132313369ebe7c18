// Sounds: the engine's own header check, then, for what it accepts, the WAV
// loader the mixer hands a RIFF file to.
#include <SDL.h>

#include "fuzz_support.h"
#include "impact/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto length = impact::ProbeWav(data, size);
    if (!length) return 0;
    FUZZ_CHECK(*length >= 0 && *length <= double(size));
    SDL_AudioSpec spec;
    Uint8* samples = nullptr;
    Uint32 bytes = 0;
    if (SDL_LoadWAV_RW(SDL_RWFromConstMem(data, int(size)), 1, &spec, &samples, &bytes))
        SDL_FreeWAV(samples);
    return 0;
}
