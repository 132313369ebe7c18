// The shell's pieces that can be checked alone: frame timing, the key table,
// the window position, the random generator and the boss key.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "app/frame_dispatch.h"
#include "common/boss_key.h"
#include "menus/menu_input.h"
#include "common/frame_clock.h"
#include "common/switches.h"
#include "app/main_loop.h"
#include "common/random.h"
#include "impact/headless.h"
#include "impact/impact.h"
#include "impact/scene_view.h"
#include "app/window_proc.h"
#include "platform/headless.h"
#include "storage/player_files.h"

namespace {

// Checks the shell's small parts, first as plain functions and then against a headless platform.
// Frame timing, the scan code table and the random generator need no window. The tests on
// ShellTest share global settings, window and engine state, which the fixture sets up before and
// closes after each of them. The boss key test goes through a table of cases, running one engine
// phase with simulated keys for each and comparing window and game state afterwards.
TEST(FrameTiming, ImplausibleCounterReadingsFallBackToTheTickCount) {
    const double perCount = 1e-9;  // nanosecond counter
    // Apart from the last case, counter and ticks give different times, so the result shows which
    // of them was believed.
    struct Case {
        std::int64_t counterDelta;
        std::uint32_t tickDelta;
        double seconds;
    };
    for (const Case c : {
             Case{13'333'333, 999, 0.013333333},  // a normal frame: the counter
             Case{1'000'000'000, 999, 1.0},       // exactly a second is still believed
             Case{1'000'000'001, 1500, 1.5},      // over a second: ticks
             Case{-2'000'000'000, 20, 0.020},     // backwards, and large: ticks
             Case{999, 16, 0.016},                // under a microsecond: ticks
             Case{0, 0, 0.0},
         }) {
        SCOPED_TRACE(c.counterDelta);
        EXPECT_NEAR(FrameSeconds(c.counterDelta, perCount, c.tickDelta), c.seconds, 1e-9);
    }
    // The first frame compares with a tick count of 0: a very long frame.
    EXPECT_NEAR(FrameSeconds(0, perCount, 1'000'000) / 0.013333, 75001.9, 0.1);
}

TEST(FrameTiming, DisplayRatesQuantiseToWholeUnitsThatKeepRealTime) {
    // A nanosecond clock at each rate, as the headless backend's and most
    // machines' counters read it: 13,333,333 or 13,333,334 ns at 75 Hz.
    for (const double hz : {75.0, 60.0, 144.0, 240.0}) {
        SCOPED_TRACE(hz);
        // Passed by reference through the whole run: it takes the fraction of a unit one frame
        // leaves over to the next. At 144 Hz a frame is 66.67 units, so whole steps alone would
        // drift.
        double carry = 0;
        std::uint64_t units = 0;
        std::int64_t previous = 0;
        // At 75 Hz a frame should be exactly 128 units, but 13,333,333 ns is 127.9999968, which
        // plain truncation would make 127.
        bool every75HzStepWhole = true;
        for (int k = 1; k <= 3000; ++k) {
            // Computed from k each time rather than added up, so the rounding to nanoseconds does
            // not accumulate.
            const std::int64_t now = std::llround(k * 1e9 / hz);
            const std::uint32_t step = QuantiseFrame(static_cast<double>(now - previous) * 1e-9, carry);
            previous = now;
            units += step;
            if (hz == 75.0 && step != kFrameTimeStep) every75HzStepWhole = false;
            // Checks the running total after each frame, not just at the end: it may be at most
            // one unit away from real time.
            ASSERT_LE(std::llabs(static_cast<long long>(units) - std::llround(k * 9600.0 / hz)), 1) << "frame " << k;
        }
        EXPECT_TRUE(every75HzStepWhole);
    }
    EXPECT_NEAR(FrameScaleOf(kFrameTimeStep), (1.0 / 75) / 0.013333, 1e-12);
    EXPECT_NEAR(FrameScaleOf(kFrameTimeUnitsPerSecond), 1.0 / 0.013333, 1e-9);

    // Starts with a remainder to show that a time running backwards gives no step and also drops
    // what was carried.
    double carry = 0.4;
    EXPECT_EQ(QuantiseFrame(-0.5, carry), 0u);
    EXPECT_EQ(carry, 0);
    carry = 0.4;
    // A million seconds would be 9.6 billion units, more than 32 bits hold, so the step has to be
    // capped before it is converted.
    EXPECT_EQ(QuantiseFrame(1e6, carry), kLongestFrameTime);  // after a long suspension
    EXPECT_EQ(carry, 0);
}

TEST(ScanCodes, EveryRangeOfTheKeyTableEndsOnTheRightKey) {
    FillScanToVirtualKey();
    // Scan code first, virtual key second. The pairs sit at the ends of runs, such as 16 (Q) and
    // 25 (P), where a range off by one would show. Codes without a key, such as 84 or 222, must
    // read 0 although their neighbours are filled.
    const std::vector<std::pair<int, int>> pairs = {
        {1, 27},    {2, 49},    {10, 57},   {11, 48},   {14, 8},    {15, 9},    {16, 81},
        {25, 80},   {28, 13},   {29, 162},  {30, 65},   {38, 76},   {42, 160},  {43, 220},
        {44, 90},   {50, 77},   {54, 161},  {56, 164},  {57, 32},   {58, 20},   {59, 112},
        {62, 115},  {68, 121},  {70, 145},  {71, 103},  {83, 110},  {87, 122},  {88, 123},
        {156, 13},  {157, 163}, {181, 111}, {183, 42},  {184, 165}, {197, 19},  {199, 36},
        {201, 33},  {203, 37},  {205, 39},  {207, 35},  {211, 46},  {219, 91},  {221, 93},
        {223, 95},  {0, 0},     {84, 0},    {86, 0},    {202, 0},   {222, 0},   {255, 0}};
    for (auto [scan, key] : pairs) EXPECT_EQ(scanToVirtualKey[scan], key) << "scan " << scan;
}

TEST(Random, RepeatableInRangeAndSafeForEmptyRanges) {
    SeedRandom(1234);
    std::vector<int> first;
    for (int i = 0; i < 200; ++i) first.push_back(Random(7));
    SeedRandom(1234);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(Random(7), first[i]);
    std::vector<int> seen(7, 0);
    for (int v : first) {
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
        ++seen[v];
    }
    // With 200 draws from seven values, a missing one would point to a generator that does not
    // cover its range. The fixed seed makes the outcome the same on each run.
    for (int count : seen) EXPECT_GT(count, 0);
    // An empty or negative range gives 0 instead of dividing by it or returning something out of
    // range.
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-3), 0);
    EXPECT_EQ(Random(1), 0);
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::Init(plat::Backend::Headless);
        plat::headless::Reset();
        // settings is a global, so it is put back to the defaults before each test; the boss key
        // itself, scan code 88, comes from here.
        settings = DefaultSettings();
    }
    void TearDown() override {
        // Runs even after a failed ASSERT in the body, so an engine left open there is still
        // closed. The window test opens none, hence the check.
        if (impact::IsOpen()) i3ImpactClose();
        plat::headless::Reset();
    }
};

TEST_F(ShellTest, WindowIsCentredWithRoomForItsCaption) {
    plat::headless::SetDisplay({800, 600, 60});
    WindowConfig config;
    settings.windowed = 2;  // anything but 1 is full screen
    FillWindowConfig(config);
    EXPECT_EQ(config.left, 0);
    EXPECT_EQ(config.top, 0);
    EXPECT_EQ(config.right, 800);
    EXPECT_EQ(config.bottom, 600 + plat::CaptionHeight());
    EXPECT_EQ(config.fullScreen, -1);
    EXPECT_EQ(config.bossKey, 88);
    const EngineModeRecord mode = MakeEngineModeRecord(config);
    EXPECT_EQ(std::vector<std::int32_t>(mode.values, mode.values + 6),
              (std::vector<std::int32_t>{0, 0, 15360000, 0, -1, -1}));

    plat::headless::SetDisplay({1025, 769, 60});
    settings.windowed = 1;
    FillWindowConfig(config);
    // The odd display size shows the rounding: (1025 - 800) / 2 = 112.5 becomes 112, and (769 -
    // 600) / 2 = 84.5 becomes 84. The caption's height does not enter into the centring.
    EXPECT_EQ(config.left, 112);
    EXPECT_EQ(config.top, 84);
    EXPECT_EQ(config.fullScreen, 0);
}

// One run phase with `keys` held, the boss-key check inside it, as the
// keyboard handler runs it.
void RunPhaseWithKeys(const std::vector<int>& keys) {
    // The keys go down before the phase starts and are released after it ends, so the next case
    // begins with none held.
    for (int k : keys) impact::headless::SetKey(k, true);
    i3ImpactMain();
    i3ImpactRunBegin();
    BossKeyCheck();
    i3ImpactRunEnd();
    for (int k : keys) impact::headless::SetKey(k, false);
}

TEST_F(ShellTest, BossKeyNeedsExactlyItsModifiers) {
    // The order matters: the class before the window, the window before the engine that opens on
    // it.
    plat::RegisterWindowClass({"Game", GameWindowProc, "MAINICON"});
    gameWindow = plat::CreateGameWindow("Game", "Brimhollow", 0, 0, 800, 623);
    ASSERT_TRUE(i3ImpactOpen(gameWindow, 0));
    const std::int32_t mode[6] = {0, 0, 15360000, 0, 0, -1};
    ASSERT_TRUE(i3ImpactSettings(mode));

    struct Case {
        const char* name;
        std::uint8_t windowed, shift, alt, ctrl;
        std::uint8_t stateBefore;
        std::vector<int> keys;
        bool minimised;
        std::uint8_t stateAfter;
    };
    // Scan codes: 88 is F12, 87 F11, 29 Ctrl, 42 and 54 the left and right Shift, 184 the right
    // Alt. A modifier too many refuses the key just as one too few does, and either side's key
    // counts.
    const Case cases[] = {
        {"F12 alone", 1, 0, 0, 0, gsMainMenu, {88}, true, gsMainMenu},
        {"Ctrl+F12 is not F12", 1, 0, 0, 0, gsMainMenu, {29, 88}, false, gsMainMenu},
        {"a running game pauses", 1, 0, 0, 0, gsPlaying, {88}, true, gsPaused},
        {"the pause stays", 1, 0, 0, 0, gsPaused, {88}, true, gsPaused},
        {"capturing a new key: back to options", 1, 0, 0, 0, gsOptionsBossKey, {88}, false,
         gsOptions},
        {"Shift+Alt wanted, right Shift and right Alt held", 1, 1, 1, 0, gsMainMenu,
         {54, 184, 88}, true, gsMainMenu},
        {"Shift+Alt wanted, only Shift held", 1, 1, 1, 0, gsMainMenu, {42, 88}, false,
         gsMainMenu},
        {"another key", 1, 0, 0, 0, gsMainMenu, {87}, false, gsMainMenu},
        {"full screen", 0, 0, 0, 0, gsPlaying, {88}, true, gsPaused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.windowed = c.windowed;
        settings.bossKeyShift = c.shift;
        settings.bossKeyAlt = c.alt;
        settings.bossKeyCtrl = c.ctrl;
        gameState = c.stateBefore;
        // BossKeyCheck() may change these globals and the window, so each case sets them afresh;
        // otherwise a window minimised by one case would pass for the result of the next.
        reopenRequested = 0;
        minimizedByUser = false;
        plat::ShowWindow(gameWindow, plat::ShowMode::Normal);

        RunPhaseWithKeys(c.keys);

        EXPECT_EQ(plat::IsWindowMinimized(gameWindow), c.minimised);
        EXPECT_EQ(gameState, c.stateAfter);
        // Only a full screen game that was minimised is marked for reopening. In this table that
        // is the last case; the windowed ones must leave both flags alone.
        const bool putAway = c.minimised && c.windowed == 0;
        EXPECT_EQ(minimizedByUser, putAway);
        EXPECT_EQ(reopenRequested, putAway ? -1 : 0);
    }
    // The fixture does not reset these two, so the last case's values are cleared here.
    reopenRequested = 0;
    minimizedByUser = false;
}

}  // namespace
