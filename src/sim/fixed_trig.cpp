#include "sim/fixed_trig.h"

#include <cstdint>

namespace {

// pi/2 split in two parts (Cody and Waite), so x - k pi/2 loses little for
// the small angles the game uses.
constexpr double kTwoOverPi = 0.63661977236758134308;
constexpr double kHalfPiHigh = 1.57079632673412561417;
constexpr double kHalfPiLow = 6.07710050650619224932e-11;

// Taylor series on |r| <= pi/4, enough terms for an error under 1e-16.
double SinKernel(double r) {
    const double r2 = r * r;
    double p = -1.0 / 1307674368000.0;             // -1/15!
    p = p * r2 + 1.0 / 6227020800.0;               // 1/13!
    p = p * r2 - 1.0 / 39916800.0;                 // -1/11!
    p = p * r2 + 1.0 / 362880.0;                   // 1/9!
    p = p * r2 - 1.0 / 5040.0;                     // -1/7!
    p = p * r2 + 1.0 / 120.0;                      // 1/5!
    p = p * r2 - 1.0 / 6.0;                        // -1/3!
    return r + r * r2 * p;
}

double CosKernel(double r) {
    const double r2 = r * r;
    double p = 1.0 / 20922789888000.0;             // 1/16!
    p = p * r2 - 1.0 / 87178291200.0;              // -1/14!
    p = p * r2 + 1.0 / 479001600.0;                // 1/12!
    p = p * r2 - 1.0 / 3628800.0;                  // -1/10!
    p = p * r2 + 1.0 / 40320.0;                    // 1/8!
    p = p * r2 - 1.0 / 720.0;                      // -1/6!
    p = p * r2 + 1.0 / 24.0;                       // 1/4!
    return 1.0 - 0.5 * r2 + r2 * r2 * p;
}

// x = k pi/2 + r; the quadrant k mod 4 picks the kernel and the sign.
double Reduce(double x, std::int64_t& quadrant) {
    const double scaled = x * kTwoOverPi;
    // Round to nearest without the C library: truncate after adding a half.
    const double k = static_cast<double>(static_cast<std::int64_t>(scaled + (scaled < 0 ? -0.5 : 0.5)));
    quadrant = static_cast<std::int64_t>(k);
    return (x - k * kHalfPiHigh) - k * kHalfPiLow;
}

}  // namespace

double FixedSin(double x) {
    std::int64_t q = 0;
    const double r = Reduce(x, q);
    switch (q & 3) {
        case 0: return SinKernel(r);
        case 1: return CosKernel(r);
        case 2: return -SinKernel(r);
        default: return -CosKernel(r);
    }
}

double FixedCos(double x) {
    std::int64_t q = 0;
    const double r = Reduce(x, q);
    switch (q & 3) {
        case 0: return CosKernel(r);
        case 1: return -SinKernel(r);
        case 2: return -CosKernel(r);
        default: return SinKernel(r);
    }
}
