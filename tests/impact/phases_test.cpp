// Phases, pacing, input latching and sound state.
#include <cmath>

#include "fixture.h"
#include "impact/frame_pacer.h"
#include "impact/headless.h"
#include "impact/offscreen.h"

namespace impact_test {
namespace {

// Drives the engine through its public calls on the headless clock, and checks which phases come
// due, what a run phase sees of keys and mouse, and how sound handles behave. A pass begins with
// i3ImpactMain, after which the skipping predicates tell whether a run and a render phase are due;
// input set between passes is seen as a click by the next run phase. Sounds are followed through
// their state, the events taken from the engine and the counts of decoded data. Closing and
// reopening brings back the opening state, which lasts until i3ImpactInitEnd.
TEST_F(EngineTest, PhasePredicatesThroughAnOpening) {
    EXPECT_TRUE(i3ImpactIsRendering());
    EXPECT_TRUE(i3ImpactIsReady());
    EXPECT_TRUE(i3ImpactIsActive());
    EXPECT_FALSE(i3ImpactIsExecuting());
    EXPECT_TRUE(i3ImpactIsInitializing());
    i3ImpactMain();
    EXPECT_TRUE(i3ImpactIsExecuting());
    EXPECT_FALSE(i3ImpactIsSkippingRunPhase());
    EXPECT_FALSE(i3ImpactIsSkippingRenderPhase());
    i3ImpactInitBegin();
    i3ImpactInitEnd();
    EXPECT_FALSE(i3ImpactIsInitializing());
    iExit();
    EXPECT_FALSE(i3ImpactIsRendering());
    i3ImpactClose();
    ASSERT_EQ(i3ImpactOpen(0, 0), 1);
    EXPECT_TRUE(i3ImpactIsRendering());
    EXPECT_TRUE(i3ImpactIsInitializing());
}

// The window belongs to the test and outlives the engine, so the same handle is passed to both
// openings and carries its minimised state from one to the other.
TEST_F(EngineTest, ActiveFollowsTheWindowsMinimisedState) {
    i3ImpactClose();
    plat::WindowClass wc;
    wc.name = "Game";
    wc.procedure = &plat::DefWindowProc;
    ASSERT_TRUE(plat::RegisterWindowClass(wc));
    const plat::WindowHandle window = plat::CreateGameWindow("Game", "Brimhollow", 0, 0, 800, 630);
    ASSERT_EQ(i3ImpactOpen(window, 0), 1);
    const std::int32_t windowed[6] = {0, 0, 15360000, 0, 0, -1};
    ASSERT_EQ(i3ImpactSettings(windowed), 1);
    EXPECT_EQ(iDisplayMode(), 0);
    EXPECT_TRUE(i3ImpactIsActive());
    plat::ShowWindow(window, plat::ShowMode::Minimized);
    EXPECT_FALSE(i3ImpactIsActive());
    i3ImpactClose();
    ASSERT_EQ(i3ImpactOpen(window, 0), 1);
    // Differs from the windowed settings only in the fifth value, -1 instead of 0, and that is
    // what moves iDisplayMode from 0 to above 0.
    const std::int32_t full[6] = {0, 0, 15360000, 0, -1, -1};
    ASSERT_EQ(i3ImpactSettings(full), 1);  // shows the window again
    EXPECT_GT(iDisplayMode(), 0);
    EXPECT_TRUE(i3ImpactIsActive());
}

TEST_F(EngineTest, HeadlessStepIsOneSeventyFifthWithNothingSkipped) {
    const double start = iSystemTimer();
    for (int i = 0; i < 75; ++i) {
        i3ImpactMain();
        EXPECT_FALSE(i3ImpactIsSkippingRunPhase());
        EXPECT_FALSE(i3ImpactIsSkippingRenderPhase());
    }
    // 75 steps of 1/75 s make one second; the tolerance allows for the rounding gathered by adding
    // them up.
    EXPECT_NEAR(iSystemTimer() - start, 1.0, 1e-9);
}

// The main loop's pass, counting phases over the second after a warm-up one.
struct PassCounts {
    int runs = 0, renders = 0;
};
// Follows the order the engine needs: i3ImpactMain first, then a run phase and a render only where
// they are not skipped. Phases in the warm-up second are carried out too, so the counted second
// starts from a settled rhythm.
PassCounts CountOneSecond() {
    PassCounts counts;
    const double start = plat::headless::Now();
    // The guard ends the loop if the clock never gets to two seconds, so the test fails on its
    // counts instead of hanging.
    for (int guard = 0; guard < 100000; ++guard) {
        i3ImpactMain();
        const double now = plat::headless::Now() - start;
        // Both bounds sit a millionth of a second early, so the counted span is from 1.0 up to but
        // not including 2.0 even when the summed clock is a hair off. A phase at 1.0 counts and
        // one at 2.0 does not, which makes exactly 75 runs and not 76.
        if (now >= 2.0 - 1e-6) break;
        const bool counted = now >= 1.0 - 1e-6;
        if (!i3ImpactIsSkippingRunPhase()) {
            i3ImpactRunBegin();
            i3ImpactRunEnd();
            // Adds 1 in the counted second and 0 during the warm-up.
            counts.runs += counted;
        }
        if (!i3ImpactIsSkippingRenderPhase()) {
            i3ImpactRender();
            counts.renders += counted;
        }
    }
    return counts;
}

TEST_F(EngineTest, RunPhaseKeepsSeventyFiveHertzWhateverTheDisplay) {
    for (int hz : {60, 75, 144}) {
        SCOPED_TRACE(hz);
        i3ImpactClose();
        // Set while the engine is closed, so that the opening below already finds this refresh
        // rate.
        impact::headless::SetDisplayRefresh(hz);
        ASSERT_EQ(i3ImpactOpen(0, 0), 1);
        const PassCounts counts = CountOneSecond();
        EXPECT_EQ(counts.runs, 75);
        EXPECT_EQ(counts.renders, hz);  // rendering follows the display
    }
}

TEST(FramePacer, WaitsWhenNothingIsDueAndDropsALongStall) {
    impact::FramePacer pacer;
    pacer.SetRenderInterval(1.0 / 60);
    pacer.Start(10.0);
    // Both phases are due at the very start time. A millisecond later neither is: the run phase
    // comes next at 10.01333 and the render at 10.01667, so NextDueTime gives the run phase's
    // time.
    auto due = pacer.Decide(10.0);
    EXPECT_TRUE(due.run && due.render);
    due = pacer.Decide(10.001);
    EXPECT_FALSE(due.run || due.render);
    EXPECT_NEAR(pacer.NextDueTime(), 10.0 + 1.0 / 75, 1e-12);

    // Five seconds frozen: a few catch-up steps, not 375.
    int steps = 0;
    while (pacer.Decide(15.0).run && steps < 1000) ++steps;
    EXPECT_GE(steps, 1);
    EXPECT_LE(steps, impact::FramePacer::kMaxBacklog + 1);
    // Then back on the grid.
    EXPECT_FALSE(pacer.Decide(15.005).run);
    // 15.0 is itself on the grid, 375 steps of 1/75 s after the start at 10.0. The next step is
    // therefore due at 15.01333, and 15.005 is too early.
    EXPECT_TRUE(pacer.Decide(15.0 + 1.0 / 75).run);
}

TEST_F(EngineTest, ClickIsLatchedUntilTheEndOfTheNextRunPhase) {
    constexpr int kSpace = 57;
    impact::headless::SetKey(kSpace, true);  // tapped between two run phases
    impact::headless::SetKey(kSpace, false);
    RunPhase([&] {
        EXPECT_TRUE(iKeyClick(kSpace));
        EXPECT_TRUE(iKeyClick(kSpace));  // reading does not use it up
        EXPECT_FALSE(iKeyDown(kSpace));
    });
    RunPhase([&] { EXPECT_FALSE(iKeyClick(kSpace)); });

    impact::headless::SetKey(kSpace, true);  // held over several phases: one click
    RunPhase([&] { EXPECT_TRUE(iKeyClick(kSpace) && iKeyDown(kSpace)); });
    // A second key-down without a release between them is no new press, so the key stays down but
    // gives no click.
    impact::headless::SetKey(kSpace, true);
    RunPhase([&] { EXPECT_TRUE(!iKeyClick(kSpace) && iKeyDown(kSpace)); });

    impact::headless::SetMouse(0.25f, 2.f);
    impact::headless::ClickMouse(0);
    RunPhase([] {
        EXPECT_TRUE(iMouseButtonClick(0));
        EXPECT_FLOAT_EQ(iMouseX(), 0.25f);
        // The 2 set above is beyond the range and comes back clamped to 1.
        EXPECT_FLOAT_EQ(iMouseY(), 1.f);
    });
    RunPhase([] { EXPECT_FALSE(iMouseButtonClick(0)); });
}

// A key's label is what the layout prints on it, for keys that type a
// character; the others have none. Headless is a US keyboard unless a test
// gives a key another text.
TEST_F(EngineTest, KeyLabelsFollowTheLayout) {
    // A text given to a key stays for the cases after it, so the plain "W" of key 17 has to come
    // before the case that makes it type "z". Texts go in as UTF-8 and labels come out in capitals
    // with one byte a character: C3 BC becomes DC. Codes 0 and 300 must give an empty string and
    // not a null pointer, which EXPECT_STREQ tells apart.
    const struct {
        int scanCode;
        const char* text;  // what the key types here, nullptr: the US keyboard's
        const char* label;
    } cases[] = {
        {17, nullptr, "W"},   {2, nullptr, "1"},          {12, nullptr, "-"},  {43, nullptr, "\\"},
        {42, nullptr, ""},    {28, nullptr, ""},          {59, nullptr, ""},   {200, nullptr, ""},
        {57, nullptr, ""},    {0, nullptr, ""},           {300, nullptr, ""},  {17, "z", "Z"},
        {26, "\xC3\xBC", "\xDC"}, {39, "\xC3\xB6", "\xD6"}, {13, "\xC2\xB4", "\xB4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scanCode);
        if (c.text) impact::headless::SetKeyText(c.scanCode, c.text);
        EXPECT_STREQ(iKeyLabel(c.scanCode), c.label);
    }
}

TEST_F(EngineTest, EscapeEndsTheLoopUnlessDisabled) {
    iEscEnable(0);
    impact::headless::SetKey(1, true);
    EXPECT_TRUE(i3ImpactIsRendering());
    // Without this release the next key-down would not be a fresh press.
    impact::headless::SetKey(1, false);
    iEscEnable(1);
    impact::headless::SetKey(1, true);
    EXPECT_FALSE(i3ImpactIsRendering());
}

TEST(ScanCodes, SdlKeysMapToDirectInputCodes) {
    struct Case {
        SDL_Scancode sdl;
        int code;
    };
    // Keys that share a code with another key on the old keyboard have 128 added: keypad Enter is
    // 28 + 128 = 156. F13 stands for the keys without a code, which give 0.
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},     {SDL_SCANCODE_0, 11},        {SDL_SCANCODE_Q, 16},
        {SDL_SCANCODE_P, 25},         {SDL_SCANCODE_A, 30},        {SDL_SCANCODE_M, 50},
        {SDL_SCANCODE_SPACE, 57},     {SDL_SCANCODE_F10, 68},      {SDL_SCANCODE_F12, 88},
        {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_RCTRL, 157},   {SDL_SCANCODE_RALT, 184},
        {SDL_SCANCODE_PAUSE, 197},    {SDL_SCANCODE_UP, 200},      {SDL_SCANCODE_LEFT, 203},
        {SDL_SCANCODE_DELETE, 211},   {SDL_SCANCODE_APPLICATION, 221}, {SDL_SCANCODE_F13, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(impact::DirectInputCode(c.sdl), c.code) << c.sdl;
}

TEST_F(EngineTest, SoundPlayDoesNotRestartButPlayNowDoes) {
    const EngineHandle beep = iSoundCreate("data/beep.wav", 0);  // half a second
    ASSERT_NE(beep, 0);
    using K = impact::EventKind;
    // Taking the events also empties the list, so each call gives only what happened since the one
    // before.
    auto kinds = [] {
        std::vector<K> out;
        for (const auto& e : impact::TakeEvents()) out.push_back(e.kind);
        return out;
    };
    iSoundPlay(beep, 0);
    iSoundPlay(beep, 0);
    EXPECT_EQ(kinds(), std::vector<K>{K::SoundStarted});
    iSoundPlayNow(beep, 0);
    EXPECT_EQ(kinds(), std::vector<K>{K::SoundStarted});
    // 40 steps of 1/75 s are 0.53 s, just over the half second of the sound. Running out leaves no
    // event of its own, as the list checked below shows.
    for (int i = 0; i < 40; ++i) i3ImpactMain();  // past its end
    iSoundPlay(beep, -1);
    // Over five seconds, ten times the sound's length: the looped sound is still playing, so the
    // next iSoundPlay starts nothing, and of the two stops only the first makes an event.
    for (int i = 0; i < 400; ++i) i3ImpactMain();  // endless
    iSoundPlay(beep, 0);
    iSoundStop(beep, 0);
    iSoundStop(beep, 0);
    EXPECT_EQ(kinds(), (std::vector<K>{K::SoundStarted, K::SoundStopped}));
    iSoundVolumeSet(beep, 3.f);
    iSoundDestroy(beep);
    EXPECT_EQ(impact::Live().sounds, 0);
}

// Where a sound is heard belongs to its handle, is kept for later plays, and
// is told with each start; out-of-range places are clamped, a NaN ignored.
TEST_F(EngineTest, SoundsArePlacedLeftOrRightPerHandle) {
    const EngineHandle left = iSoundCreate("data/beep.wav", 0);
    const EngineHandle right = iSoundCreate("data/beep.wav", 0);
    ASSERT_NE(left, 0);
    ASSERT_NE(right, 0);
    EXPECT_FLOAT_EQ(impact::Sound(left).pan, 0.f);  // the middle, as made
    iSoundPanSet(left, -0.5f);
    iSoundPanSet(right, 3.f);
    // Comes after the clamped 3, so the 1 expected below shows that the NaN left the earlier value
    // alone.
    iSoundPanSet(right, std::nanf(""));
    EXPECT_FLOAT_EQ(impact::Sound(left).pan, -0.5f);
    EXPECT_FLOAT_EQ(impact::Sound(right).pan, 1.f);
    impact::TakeEvents();
    iSoundPlay(left, 0);
    iSoundPlay(right, 0);
    iSoundPlayNow(left, 0);
    std::vector<float> pans;
    for (const impact::Event& e : impact::TakeEvents())
        if (e.kind == impact::EventKind::SoundStarted) pans.push_back(e.pan);
    EXPECT_EQ(pans, (std::vector<float>{-0.5f, 1.f, -0.5f}));
}

TEST_F(EngineTest, SoundFilesAreDecodedOnceWhileEveryHandleStaysItsOwn) {
    const int decodesBefore = impact::Decodes().sounds;
    std::vector<EngineHandle> beeps;
    // Both spellings of the path, with a slash and a backslash, must lead to the same decoded
    // data.
    for (int i = 0; i < 1000; ++i) beeps.push_back(iSoundCreate(i % 2 ? "data/beep.wav" : "data\\beep.wav", 0));
    for (EngineHandle h : beeps) ASSERT_NE(h, 0);
    EXPECT_EQ(impact::Live().sounds, 1000);
    EXPECT_EQ(impact::Live().decodedSounds, 1);
    EXPECT_EQ(impact::Decodes().sounds, decodesBefore + 1);

    // Playing, stopping and volume belong to the handle, not to the file.
    iSoundPlay(beeps[0], -1);
    iSoundVolumeSet(beeps[1], 0.25f);
    EXPECT_TRUE(impact::Sound(beeps[0]).playing);
    EXPECT_FALSE(impact::Sound(beeps[1]).playing);
    EXPECT_FLOAT_EQ(impact::Sound(beeps[0]).volume, 1.f);
    iSoundStop(beeps[1], 0);
    EXPECT_TRUE(impact::Sound(beeps[0]).playing);
    iSoundDestroy(beeps[1]);
    EXPECT_TRUE(impact::Sound(beeps[0]).playing);

    // The data lives while any handle does; made again after the last goes.
    for (std::size_t i = 0; i + 1 < beeps.size(); ++i) iSoundDestroy(beeps[i]);
    // The loop stops one short of the end, so a single handle is left to keep the data alive.
    EXPECT_EQ(impact::Live().decodedSounds, 1);
    iSoundDestroy(beeps.back());
    EXPECT_EQ(impact::Live().sounds, 0);
    EXPECT_EQ(impact::Live().decodedSounds, 0);
    const EngineHandle again = iSoundCreate("data/beep.wav", 0);
    EXPECT_NE(again, 0);
    EXPECT_EQ(impact::Decodes().sounds, decodesBefore + 2);

    // Closing the engine frees the shared data with the handles.
    i3ImpactClose();
    // The handle made just before is still open here, so closing has to release it and the data.
    // The decode count runs on across the reopening, hence + 3.
    EXPECT_EQ(impact::Live().decodedSounds, 0);
    ASSERT_EQ(i3ImpactOpen(0, 0), 1);
    EXPECT_NE(iSoundCreate("data/beep.wav", 0), 0);
    EXPECT_EQ(impact::Decodes().sounds, decodesBefore + 3);
}

}  // namespace
}  // namespace impact_test
