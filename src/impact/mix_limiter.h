// The limiter on the final mix: the mix is raised by a fixed gain to a level
// that sits with other programs, and the few peaks that would then pass the
// ceiling are taken down smoothly, a moment before they come, instead of
// being clipped.
#pragma once

#include <cstdint>
#include <vector>

namespace impact {

class TMixLimiter {
public:
    // gain and ceiling as linear factors (ceiling of full scale); look-ahead
    // and release in frames of the mix.
    TMixLimiter(float gain, float ceiling, int lookAheadFrames, int releaseFrames);

    // Interleaved frames of `channels` samples, full scale ±1, in place. The
    // output lags the input by Delay() frames.
    void Process(float* samples, int frames, int channels);
    // The same on 16-bit samples, as the mixer hands them over.
    void Process(std::int16_t* samples, int frames, int channels);
    int Delay() const { return lookAhead_ - 1; }
    void Reset();

private:
    float gain_, ceiling_, releaseStep_;
    int lookAhead_;
    int channels_ = 0;
    // Rings of look-ahead length: the gain each frame needs, the gain after
    // the release, and the frames themselves (delayed).
    std::vector<float> needed_, released_, delayed_;
    int at_ = 0;
    float release_ = 1;
    std::vector<float> scratch_;
};

// The limiter of the game's mix at 44100 Hz: +4 dB, a ceiling 2 dB
// under full scale (true peaks land under -1 dBTP), 1.5 ms of look-ahead.
TMixLimiter GameMixLimiter();

}  // namespace impact
