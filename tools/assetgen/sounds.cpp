// Sounds, synthesized: short effects that fit their names and two music
// loops. A loop is a whole number of bars rendered into a ring, so the tails
// of the last notes run on into its start and the loop point has no click.
#include <cmath>
#include <functional>
#include <stdexcept>

#include "assetgen/art.h"
#include "assetgen/formats.h"
#include "assetgen/manifest.h"

namespace assets {

namespace {

// Times in seconds become sample positions through this rate, but the beats of both tunes are
// given in samples, so changing it changes their tempo as well.
constexpr int kRate = 22050;
constexpr double kTau = 2 * M_PI;

using Buf = std::vector<float>;

// The generator wraps around at 32 bits, which is defined for unsigned numbers. The lowest eight
// bits, the least random in this kind of generator, are dropped; the other 24 are mapped to -1 up
// to just below 1. The caller owns the state, so the same seed always gives the same noise.
double Noise(std::uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return static_cast<double>(s >> 8) / 8388608.0 - 1.0;
}

// MIDI note 69 is 440 Hz and 12 steps double the pitch: note 57 gives 220 Hz.
double Note(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// State-variable filter, one sample at a time.
struct Svf {
    // These carry the filter's state from sample to sample, so each sound needs its own fresh Svf.
    double low = 0, band = 0;
    double Step(double in, double cutoff, double q) {
        // The cutoff is capped at 0.45 of the rate, 9922 Hz. The updates below build on each other
        // in this order: low uses the previous band, high uses the new low. A larger q damps more,
        // because it is subtracted from the input.
        double f = 2 * std::sin(M_PI * std::min(cutoff, kRate * 0.45) / kRate);
        low += f * band;
        double high = in - low - q * band;
        band += f * high;
        return band;
    }
    double Low() const { return low; }
};

Buf Make(double seconds) { return Buf(static_cast<size_t>(seconds * kRate), 0.f); }

// Adds a sound made by `f(t, i)` over [start, start + len) seconds with a
// short attack and an exponential decay.
void Add(Buf& b, double start, double len, double attack, double decay,
         const std::function<double(double)>& f, double gain = 1.0) {
    // The function f gets the time since this sound's own start, not the buffer's. Samples past
    // the end of the buffer are dropped, and overlapping sounds add up.
    size_t i0 = static_cast<size_t>(start * kRate), n = static_cast<size_t>(len * kRate);
    for (size_t k = 0; k < n && i0 + k < b.size(); ++k) {
        double t = static_cast<double>(k) / kRate;
        double env = (t < attack ? t / attack : 1.0) * std::exp(-t / decay);
        double tail = std::min(1.0, (len - t) / 0.01);  // no click at the end
        b[i0 + k] += static_cast<float>(f(t) * env * tail * gain);
    }
}

// Both waves take a phase in cycles, not radians, and repeat at every whole number. Tri starts at
// its lowest point: 0 gives -1, 0.25 gives 0 and 0.5 gives 1. Saw starts at 0 and jumps from 1 to
// -1 at half a cycle.
double Tri(double ph) { return 2 * std::fabs(2 * (ph - std::floor(ph + 0.5))) - 1; }
double Saw(double ph) { return 2 * (ph - std::floor(ph + 0.5)); }

// A tone whose frequency glides from f0 to f1 over `len`.
std::function<double(double)> Sweep(double f0, double f1, double len, double (*wave)(double)) {
    return [=](double t) {
        // The pitch moves by equal ratios in equal times, and the phase is the integral of that
        // curve. Equal ends make k zero and would divide by zero, hence the plain f0 * t. Both
        // frequencies must be above zero for the logarithm.
        double k = std::log(f1 / f0) / len;
        double ph = std::fabs(k) < 1e-9 ? f0 * t : f0 * (std::exp(k * t) - 1) / k;
        return wave(ph);
    };
}
double SinWave(double ph) { return std::sin(kTau * ph); }

void Normalize(Buf& b, double peak) {
    // The tiny starting value keeps a silent buffer from dividing by zero; it just stays silent.
    double m = 1e-9;
    for (float v : b) m = std::max(m, static_cast<double>(std::fabs(v)));
    for (float& v : b) v = static_cast<float>(v * peak / m);
}

Buf NoiseBurst(double len, double cutoff, double q, double decay, std::uint32_t seed,
               double cutoffEnd = -1) {
    Buf b = Make(len);
    Svf f;
    std::uint32_t s = seed;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        // With an end cutoff the filter glides by equal ratios: from 600 to 3000 Hz it passes 1342
        // Hz halfway. The default of -1 keeps the cutoff fixed.
        double c = cutoffEnd > 0 ? cutoff * std::pow(cutoffEnd / cutoff, t / len) : cutoff;
        double v = f.Step(Noise(s), c, q);
        double env = std::min(1.0, t / 0.003) * std::exp(-t / decay) * std::min(1.0, (len - t) / 0.01);
        b[i] = static_cast<float>(v * env);
    }
    return b;
}

void Mix(Buf& into, const Buf& b, double at, double gain) {
    size_t i0 = static_cast<size_t>(at * kRate);
    for (size_t k = 0; k < b.size() && i0 + k < into.size(); ++k) into[i0 + k] += static_cast<float>(b[k] * gain);
}

// Levels of the mix. The music and three effects at their peaks together
// stay below full scale (0.4 + 3 x 0.18 = 0.94), so the mixer never clips;
// footsteps, which every enemy on screen repeats several times a second, sit
// well under the music.
constexpr double kMusicPeak = 0.4;
// The menu's music is denser than the game's: at the same peak it sounds
// about 2 dB louder, so it peaks that much lower and the two screens meet at
// one loudness.
constexpr double kMenuMusicPeak = 0.32;
constexpr double kEffectPeak = 0.18;
constexpr double kFootstepPeak = 0.05;

double EffectPeak(const std::string& name) {
    return name == "sound/step.wav" || name == "sound/monster_step.wav" ? kFootstepPeak
                                                                         : kEffectPeak;
}

// Each branch makes its own buffer, and names must match exactly, upper and lower case included.
// Gains within a branch only set the balance between its parts, since Normalize fixes the final
// peak. A new entry in kEffects needs a branch here.
Buf Effect(const std::string& name) {
    Buf b;
    if (name == "sound/mainmenuchg.WAV") {
        b = Make(0.09);
        Add(b, 0, 0.09, 0.002, 0.03, Sweep(880, 1320, 0.09, SinWave));
    } else if (name == "sound/btn_clk.wav") {
        b = Make(0.12);
        Mix(b, NoiseBurst(0.04, 3000, 0.5, 0.01, 3), 0, 0.8);
        Add(b, 0, 0.12, 0.001, 0.04, Sweep(320, 160, 0.12, SinWave), 0.8);
    } else if (name == "sound/level_complete.wav") {
        b = Make(1.6);
        const int notes[] = {72, 76, 79, 84};
        // Each note starts 0.14 s after the one before and lasts to the end of the buffer, with a
        // longer decay each time, so the four pile up into a chord.
        for (int i = 0; i < 4; ++i)
            Add(b, i * 0.14, 1.6 - i * 0.14, 0.005, 0.35 + i * 0.15,
                [f = Note(notes[i])](double t) { return Tri(f * t) * 0.7 + std::sin(kTau * 2 * f * t) * 0.2; });
    } else if (name == "sound/game_over.wav") {
        b = Make(2.6);
        const int notes[] = {64, 60, 57, 52};
        for (int i = 0; i < 4; ++i)
            Add(b, i * 0.42, 2.6 - i * 0.42, 0.01, 0.5 + i * 0.25,
                [f = Note(notes[i])](double t) { return Tri(f * t) + 0.3 * std::sin(kTau * f * 0.5 * t); });
    } else if (name == "sound/out_time.wav") {
        b = Make(1.4);
        // Four ticks, 0.15 s apart and each with its own seed, lead up to the bell at 0.6 s.
        for (int i = 0; i < 4; ++i) Mix(b, NoiseBurst(0.03, 4000, 0.3, 0.008, 9 + i), i * 0.15, 0.6);
        Add(b, 0.6, 0.8, 0.002, 0.3, [](double t) {
            return std::sin(kTau * 880 * t) + 0.5 * std::sin(kTau * 2093 * t) + 0.3 * std::sin(kTau * 3150 * t);
        });
    } else if (name == "sound/step.wav" || name == "sound/monster_step.wav") {
        bool heavy = name == "sound/monster_step.wav";
        b = Make(heavy ? 0.16 : 0.1);
        Mix(b, NoiseBurst(heavy ? 0.16 : 0.1, heavy ? 300 : 700, 0.7, heavy ? 0.05 : 0.03, 21), 0, 1);
        // The glide is set for 0.1 s in both cases. The heavy step lasts 0.16 s, so its pitch runs
        // on below 60 Hz, to about 47.
        Add(b, 0, heavy ? 0.16 : 0.1, 0.002, 0.04, Sweep(heavy ? 90 : 140, 60, 0.1, SinWave), 0.8);
    } else if (name == "sound/hero_jump.wav") {
        b = Make(0.28);
        Add(b, 0, 0.28, 0.01, 0.12, Sweep(220, 560, 0.28, SinWave), 0.7);
        Mix(b, NoiseBurst(0.28, 600, 0.4, 0.12, 5, 3000), 0, 0.5);
    } else if (name == "sound/damage.wav") {
        b = Make(0.3);
        Add(b, 0, 0.3, 0.005, 0.12, Sweep(190, 110, 0.3, Saw), 0.6);
        Mix(b, NoiseBurst(0.1, 1500, 0.5, 0.03, 8), 0, 0.7);
    } else if (name == "sound/hero_die.wav") {
        b = Make(1.1);
        Add(b, 0, 1.1, 0.02, 0.5, [](double t) {
            double f = 220 * std::exp(-t * 1.1) + 8 * std::sin(kTau * 6 * t);
            return Saw(f * t) * 0.6 + std::sin(kTau * f * t) * 0.4;
        });
    } else if (name == "sound/kol.wav") {
        b = Make(0.22);
        Mix(b, NoiseBurst(0.22, 900, 0.3, 0.08, 13, 4000), 0, 1);
    } else if (name == "sound/cord.wav") {
        b = Make(0.3);
        Mix(b, NoiseBurst(0.16, 500, 0.5, 0.08, 17, 2500), 0, 0.6);
        Mix(b, NoiseBurst(0.06, 5000, 0.2, 0.012, 19), 0.15, 1.0);
    } else if (name == "sound/money.wav") {
        b = Make(0.5);
        Add(b, 0, 0.5, 0.001, 0.12, [](double t) { return std::sin(kTau * 1319 * t); });
        Add(b, 0.07, 0.43, 0.001, 0.18, [](double t) { return std::sin(kTau * 1760 * t) + 0.3 * std::sin(kTau * 3520 * t); });
    } else if (name == "sound/AMMO.wav") {
        b = Make(0.3);
        Mix(b, NoiseBurst(0.06, 900, 0.15, 0.015, 23), 0, 1);
        Mix(b, NoiseBurst(0.06, 1100, 0.15, 0.015, 29), 0.11, 0.9);
    } else if (name == "sound/HPPlus.wav") {
        b = Make(0.45);
        Add(b, 0, 0.45, 0.005, 0.15, [](double t) { return Tri(Note(76) * t); });
        Add(b, 0.1, 0.35, 0.005, 0.15, [](double t) { return Tri(Note(83) * t); });
    } else if (name == "sound/HugeHPPlus.wav") {
        b = Make(0.9);
        const int notes[] = {72, 76, 79, 83, 88};
        for (int i = 0; i < 5; ++i)
            Add(b, i * 0.08, 0.9 - i * 0.08, 0.004, 0.25, [f = Note(notes[i])](double t) { return Tri(f * t); });
    } else if (name == "sound/LifePlus.wav") {
        b = Make(1.0);
        const int notes[] = {67, 72, 79};
        const double at[] = {0, 0.12, 0.24};
        for (int i = 0; i < 3; ++i)
            Add(b, at[i], 1.0 - at[i], 0.005, i == 2 ? 0.4 : 0.1, [f = Note(notes[i])](double t) {
                return (std::sin(kTau * f * t) > 0 ? 0.5 : -0.5) * 0.6 + std::sin(kTau * f * t) * 0.4;
            });
    } else if (name == "sound/supercord.wav") {
        b = Make(0.7);
        Add(b, 0, 0.7, 0.01, 0.3, [](double t) {
            // The frequency is multiplied by t inside the sine, so the pitch heard is the slope of
            // 120t + 900t², which climbs from 120 to 1380 Hz over the 0.7 s.
            double f = 120 + 900 * t;
            return std::sin(kTau * f * t + 4 * std::sin(kTau * 37 * t));
        }, 0.7);
        Mix(b, NoiseBurst(0.7, 3000, 0.2, 0.2, 31), 0, 0.25);
    } else if (name == "sound/kol_hit.wav") {
        b = Make(0.2);
        Add(b, 0, 0.2, 0.001, 0.05, Sweep(160, 70, 0.2, SinWave), 1.0);
        Mix(b, NoiseBurst(0.08, 1800, 0.4, 0.02, 37), 0, 0.7);
    } else if (name == "sound/zombie_hit.wav" || name == "sound/zombie_die.wav") {
        bool die = name == "sound/zombie_die.wav";
        double len = die ? 0.9 : 0.45;
        b = Make(len);
        std::uint32_t s = die ? 41 : 43;
        // The noise state is captured by reference so that it moves on with every sample. That is
        // fine because Add calls the function only while s is alive. The noise makes the level
        // jitter between 0.4 and 1.0.
        Add(b, 0, len, 0.03, die ? 0.45 : 0.2, [&s, die](double t) {
            double f = (die ? 110 * std::exp(-t * 0.9) : 95) * (1 + 0.04 * std::sin(kTau * 9 * t));
            return Saw(f * t) * (0.7 + 0.3 * Noise(s));
        });
    } else if (name == "sound/witch_hit.wav") {
        b = Make(0.7);
        // Bursts of 0.1 s start every 0.12 s, which leaves short gaps, and each is 40 Hz lower
        // than the last.
        for (int i = 0; i < 5; ++i)
            Add(b, i * 0.12, 0.1, 0.005, 0.05, [i](double t) {
                double f = 700 - i * 40 + 60 * std::sin(kTau * 30 * t);
                return Saw(f * t) * 0.5 + std::sin(kTau * f * t) * 0.5;
            });
    } else if (name == "sound/witch_die.wav") {
        b = Make(1.0);
        Add(b, 0, 1.0, 0.02, 0.45, [](double t) {
            double f = 1200 * std::exp(-t * 1.5) + 30 * std::sin(kTau * 7 * t);
            return Saw(f * t) * 0.5 + std::sin(kTau * f * t) * 0.5;
        });
    } else if (name == "sound/skelet_hit.wav" || name == "sound/skelet_die.wav") {
        bool die = name == "sound/skelet_die.wav";
        double len = die ? 0.9 : 0.35;
        b = Make(len);
        std::uint32_t s = die ? 47 : 53;
        int clicks = die ? 14 : 5;
        double at = 0;
        for (int i = 0; i < clicks; ++i) {
            // Noise + 1 lies between 0 and 2, so the clicks are 0.02 to 0.08 s apart when dying
            // and 0.02 to 0.06 s otherwise. Should long gaps carry the last clicks past the
            // buffer, Mix drops them.
            double gap = 0.02 + (Noise(s) + 1) * (die ? 0.03 : 0.02);
            Mix(b, NoiseBurst(0.04, 2200 + 800 * Noise(s), 0.1, 0.008, 60 + i), at,
                die ? 1.0 - 0.6 * i / clicks : 1.0);
            at += gap;
        }
    }
    // An unknown name matches no branch and leaves the buffer empty, so it stops the run here
    // instead of giving a silent file.
    if (b.empty()) throw std::runtime_error("no sound made for " + name);
    Normalize(b, EffectPeak(name));
    return b;
}

// ---- Music ------------------------------------------------------------------

// Two rings, left and right; every voice has its place between them (`pan`
// -1 left .. 1 right), as a balance: the near side at the voice's full
// level, the far side less, so a voice in the middle sounds as it would alone.
struct Loop {
    explicit Loop(size_t samples) : left(samples, 0.f), right(samples, 0.f) {}
    Buf left, right;
    void Add(double start, double len, double attack, double decay,
             const std::function<double(double)>& f, double gain, double pan = 0) {
        const size_t n = left.size();
        const double gainLeft = gain * std::min(1.0, 1 - pan), gainRight = gain * std::min(1.0, 1 + pan);
        size_t i0 = static_cast<size_t>(start * kRate), m = static_cast<size_t>(len * kRate);
        for (size_t k = 0; k < m; ++k) {
            double t = static_cast<double>(k) / kRate;
            double env = (t < attack ? t / attack : 1.0) * std::exp(-t / decay) * std::min(1.0, (len - t) / 0.02);
            const double v = f(t) * env;
            left[(i0 + k) % n] += static_cast<float>(v * gainLeft);
            right[(i0 + k) % n] += static_cast<float>(v * gainRight);
        }
    }
    // Both channels to one peak, by one factor: the placing is kept.
    void Normalize(double peak) {
        double m = 1e-9;
        for (const Buf* b : {&left, &right})
            for (float v : *b) m = std::max(m, static_cast<double>(std::fabs(v)));
        for (Buf* b : {&left, &right})
            for (float& v : *b) v = static_cast<float>(v * peak / m);
    }
    Bytes Wav() const { return StereoWav(left, right, kRate); }
};

// Menu: slow A minor, pad, bass and a bell melody. 12 bars of 65536 samples.
// The pad's three voices spread across, the bass in the middle, the bells
// answering each other from the two sides.
Bytes MenuMusic() {
    const int beat = 16384;
    const double beatS = static_cast<double>(beat) / kRate;
    Loop L(static_cast<size_t>(beat) * 4 * 12);
    // Am F Dm E, three times; chord tones as MIDI notes.
    const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {50, 53, 57}, {52, 56, 59}};
    const int melody[3][8] = {{76, 72, 69, 72, 77, 72, 69, 72},
                              {74, 77, 74, 69, 71, 68, 64, 68},
                              {76, 79, 81, 79, 77, 74, 71, 68}};
    for (int bar = 0; bar < 12; ++bar) {
        const int* c = chords[bar % 4];
        double t0 = bar * 4 * beatS;
        for (int k = 0; k < 3; ++k) {
            double f = Note(c[k]);
            L.Add(t0, 4 * beatS + 0.4, 0.6, 3.0,
                  [f](double t) { return std::sin(kTau * f * t) + 0.3 * std::sin(kTau * f * 1.003 * 2 * t); }, 0.12,
                  (k - 1) * 0.5);
        }
        double bass = Note(c[0] - 12);
        for (int b = 0; b < 4; b += 2)
            L.Add(t0 + b * beatS, 2 * beatS, 0.01, 0.8, [bass](double t) { return Tri(bass * t); }, 0.35);
        // Bells: two notes per beat, from the phrase of this group of four bars.
        const int* m = melody[(bar / 4) % 3];
        for (int e = 0; e < 8; ++e) {
            int note = m[(e + (bar % 4) * 2) % 8];
            double f = Note(note);
            L.Add(t0 + e * beatS / 2, 1.6, 0.003, 0.45,
                  [f](double t) { return std::sin(kTau * f * t) + 0.25 * std::sin(kTau * f * 2.76 * t); }, 0.16,
                  e % 2 ? 0.35 : -0.35);
        }
    }
    L.Normalize(kMenuMusicPeak);
    return L.Wav();
}

// Game: D minor at 120 beats a minute, driving bass, drums and a lead. 16 bars.
// Bass, kick and snare in the middle, the hats to the right, the pad to the
// left, the lead a little right of the middle.
Bytes GameMusic() {
    const int beat = 11025;
    const double beatS = static_cast<double>(beat) / kRate;
    Loop L(static_cast<size_t>(beat) * 4 * 16);
    const int roots[4] = {50, 46, 48, 45};  // Dm Bb C A
    const int thirds[4] = {53, 50, 52, 49};
    const int lead[8] = {74, 77, 76, 74, 72, 74, 69, 72};
    std::uint32_t s = 99;
    for (int bar = 0; bar < 16; ++bar) {
        double t0 = bar * 4 * beatS;
        int r = roots[(bar / 2) % 4];
        for (int e = 0; e < 8; ++e) {  // eighth-note bass
            double f = Note(r - 12 + (e % 4 == 3 ? 7 : 0));
            L.Add(t0 + e * beatS / 2, beatS / 2, 0.005, 0.15, [f](double t) { return Saw(f * t) * 0.6 + Tri(f * t) * 0.4; }, 0.22);
        }
        for (int b = 0; b < 4; ++b) {  // kick on every beat, snare on 2 and 4
            L.Add(t0 + b * beatS, 0.25, 0.001, 0.07, Sweep(120, 45, 0.25, SinWave), 0.5);
            if (b % 2 == 1) {
                Buf sn = NoiseBurst(0.18, 1800, 0.6, 0.05, 200 + bar * 4 + b);
                L.Add(t0 + b * beatS, 0.18, 0.001, 10, [&sn](double t) {
                    size_t i = static_cast<size_t>(t * kRate);
                    return i < sn.size() ? sn[i] : 0.0;
                }, 0.5);
            }
            for (int h = 0; h < 2; ++h) {  // hats
                double n0 = Noise(s);
                L.Add(t0 + (b + h * 0.5) * beatS, 0.04, 0.001, 0.012, [n0, &s](double) { return Noise(s) * 0.8 + n0 * 0.2; }, 0.12,
                      0.45);
            }
        }
        double pad = Note(thirds[(bar / 2) % 4] + 12);
        L.Add(t0, 4 * beatS, 0.2, 2.0, [pad](double t) { return Tri(pad * t); }, 0.07, -0.45);
        if (bar >= 4) {  // the lead joins after four bars
            for (int q = 0; q < 4; ++q) {
                int note = lead[(bar * 4 + q) % 8] + ((bar / 8) % 2 ? 0 : -12 + 12);
                double f = Note(note);
                L.Add(t0 + q * beatS, beatS * 0.9, 0.01, 0.5, [f](double t) {
                    double v = 1 + 0.01 * std::sin(kTau * 5 * t);
                    return (Saw(f * v * t) * 0.4 + std::sin(kTau * f * v * t) * 0.6);
                }, 0.13, 0.2);
            }
        }
    }
    L.Normalize(kMusicPeak);
    return L.Wav();
}

}  // namespace

std::vector<std::pair<std::string, Bytes>> AllSounds() {
    std::vector<std::pair<std::string, Bytes>> out;
    out.emplace_back(kMenuMusic, MenuMusic());
    out.emplace_back(kGameMusic, GameMusic());
    for (const char* e : kEffects) out.emplace_back(e, Wav(Effect(e), kRate));
    return out;
}

}  // namespace assets
