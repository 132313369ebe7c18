// Our own sine and cosine against the C library's, over the angles the
// witch's flight uses and well beyond them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sim/fixed_trig.h"

namespace {

TEST(FixedTrigTest, AgreesWithTheLibraryToTheLastFewBits) {
    double worst = 0;
    for (double x = -40; x <= 40; x += 0.0007) {
        worst = std::max(worst, std::fabs(FixedSin(x) - std::sin(x)));
        worst = std::max(worst, std::fabs(FixedCos(x) - std::cos(x)));
    }
    EXPECT_LT(worst, 4e-16 * 40);
}

TEST(FixedTrigTest, QuadrantEdgesAndSymmetry) {
    constexpr double pi = std::numbers::pi;
    struct Case { double x, sin, cos; };
    for (const Case c : {Case{0, 0, 1}, Case{pi / 2, 1, 0}, Case{pi, 0, -1}, Case{3 * pi / 2, -1, 0},
                         Case{2 * pi, 0, 1}, Case{-pi / 2, -1, 0}, Case{pi / 4, std::sqrt(0.5), std::sqrt(0.5)}}) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(FixedSin(c.x), c.sin, 1e-15);
        EXPECT_NEAR(FixedCos(c.x), c.cos, 1e-15);
    }
    EXPECT_EQ(FixedSin(0.0), 0.0);
    for (double x = 0.05; x < 7; x += 0.05) EXPECT_EQ(FixedSin(-x), -FixedSin(x));
}

}  // namespace
