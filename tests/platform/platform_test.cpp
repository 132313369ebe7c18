// The platform layer under its headless backend: windows and their
// procedure, the queue, hot keys, shell open, boxes and the virtual clock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace fs = std::filesystem;
using namespace plat;

namespace {

struct Call {
    WindowHandle window;
    std::uint32_t message;
    std::uintptr_t wParam;
};
std::vector<Call> calls;

// Records every message, answers close with a quit and lets the default
// processing handle the rest, as the game's own procedure does.
std::intptr_t RecordingProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam) {
    calls.push_back(Call{window, message, wParam});
    if (message == kMsgClose) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::Reset();
        calls.clear();
        ASSERT_TRUE(RegisterWindowClass(WindowClass{"Game", RecordingProc, "MAINICON"}));
        window = CreateGameWindow("Game", "Brimhollow", 112, 84, 800, 600 + CaptionHeight());
        ASSERT_NE(window, 0u);
    }
    void TearDown() override { headless::Reset(); }

    // Pumps the queue as the main loop's passes do.
    void DispatchAll() {
        Message m;
        while (PeekMessage(m)) {
            TranslateMessage(m);
            DispatchMessage(m);
        }
    }

    WindowHandle window = 0;
};

TEST_F(PlatformTest, MessagesReachTheProcedureInOrder) {
    headless::InjectMessage(kMsgActivateApp, 1);
    headless::InjectMessage(kMsgActivate, 1);
    PostMessage(window, kMsgPaint, 0, 0);
    headless::InjectMessage(kMsgHotKey, 101);
    DispatchAll();

    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].message, kMsgActivateApp);
    EXPECT_EQ(calls[1].message, kMsgActivate);
    EXPECT_EQ(calls[2].message, kMsgPaint);
    EXPECT_EQ(calls[3].message, kMsgHotKey);
    EXPECT_EQ(calls[3].wParam, 101u);
    for (auto& c : calls) EXPECT_EQ(c.window, window);

    // A message for a window that is gone is not delivered.
    PostMessage(window, kMsgPaint, 0, 0);
    DestroyWindow(window);
    DispatchAll();
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(PlatformTest, UnregisteredClassOrBadSizeMakesNoWindow) {
    EXPECT_EQ(CreateGameWindow("Other", "x", 0, 0, 800, 623), 0u);
    EXPECT_EQ(CreateGameWindow("Game", "x", 0, 0, 0, 623), 0u);
}

TEST_F(PlatformTest, GetMessageResults) {
    // Queued messages first, then the quit: 0 with the exit code.
    headless::InjectMessage(kMsgPaint);
    PostQuitMessage(3);
    Message m;
    EXPECT_EQ(GetMessage(m, window), 1);
    EXPECT_EQ(m.message, kMsgPaint);
    EXPECT_EQ(GetMessage(m, window), 0);
    EXPECT_EQ(m.message, kMsgQuit);
    EXPECT_EQ(m.wParam, 3u);

    // A scripted failure comes once, even with messages waiting.
    headless::InjectMessage(kMsgPaint);
    headless::FailNextGetMessage();
    EXPECT_EQ(GetMessage(m, window), -1);
    EXPECT_EQ(GetMessage(m, window), 1);

    // Filtered to one window, another window's message waits for PeekMessage.
    WindowHandle other = CreateGameWindow("Game", "Other", 0, 0, 100, 100);
    PostMessage(other, kMsgPaint, 0, 0);
    EXPECT_EQ(GetMessage(m, window), 0);  // nothing for `window` and nobody injects
    EXPECT_TRUE(PeekMessage(m));
    EXPECT_EQ(m.window, other);
}

TEST_F(PlatformTest, CloseEndsTheHiddenWaitThroughTheProcedure) {
    // The wait loop of the game: get, translate, dispatch while > 0.
    headless::InjectMessage(kMsgActivate, 0);
    headless::InjectMessage(kMsgClose);
    Message m;
    int result;
    while ((result = GetMessage(m, window)) > 0) DispatchMessage(m);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].message, kMsgClose);
}

TEST_F(PlatformTest, IdleHookMayFeedGetMessage) {
    struct Script {
        int calls = 0;
    } script;
    headless::SetIdleHook(
        [](void* context) {
            auto* s = static_cast<Script*>(context);
            if (++s->calls == 1) headless::InjectMessage(kMsgActivate, 1);
        },
        &script);
    Message m;
    EXPECT_EQ(GetMessage(m, window), 1);
    EXPECT_EQ(m.message, kMsgActivate);
    EXPECT_EQ(script.calls, 1);
    // The hook injects nothing more: GetMessage gives up with 0 after one try.
    EXPECT_EQ(GetMessage(m, window), 0);
    EXPECT_EQ(script.calls, 2);
}

TEST_F(PlatformTest, HotKeyBookkeeping) {
    EXPECT_TRUE(RegisterHotKey(window, 100, kModAlt, 9));
    EXPECT_TRUE(RegisterHotKey(window, 101, kModAlt, 115));
    EXPECT_EQ(detail::MatchHotKey(window, kModAlt, 9), 100);
    EXPECT_EQ(detail::MatchHotKey(window, kModAlt, 115), 101);
    EXPECT_EQ(detail::MatchHotKey(window, kModAlt | kModShift, 9), std::nullopt);  // exact set
    EXPECT_EQ(detail::MatchHotKey(window, 0, 115), std::nullopt);

    // A combination is held by one registration at a time.
    EXPECT_FALSE(RegisterHotKey(window, 102, kModAlt, 9));
    // Registering an id again replaces its combination.
    EXPECT_TRUE(RegisterHotKey(window, 101, kModControl, 115));
    EXPECT_EQ(detail::MatchHotKey(window, kModAlt, 115), std::nullopt);
    EXPECT_EQ(detail::MatchHotKey(window, kModControl, 115), 101);

    EXPECT_TRUE(UnregisterHotKey(window, 100));
    EXPECT_FALSE(UnregisterHotKey(window, 100));
    EXPECT_EQ(detail::MatchHotKey(window, kModAlt, 9), std::nullopt);
    EXPECT_FALSE(RegisterHotKey(window + 99, 100, kModAlt, 9));  // no such window

    // A destroyed window's hot keys go with it, so the next cycle can register them.
    DestroyWindow(window);
    EXPECT_FALSE(UnregisterHotKey(window, 101));
    WindowHandle next = CreateGameWindow("Game", "Brimhollow", 0, 0, 800, 623);
    EXPECT_TRUE(RegisterHotKey(next, 101, kModControl, 115));
}

TEST_F(PlatformTest, MinimiseAndRestore) {
    ShowWindow(window, ShowMode::Normal);
    EXPECT_FALSE(IsWindowMinimized(window));

    // The boss key's way: find the window by caption, send it the minimise command.
    WindowHandle found = FindWindowByCaption("Brimhollow");
    EXPECT_EQ(found, window);
    EXPECT_EQ(FindWindowByCaption("Nothing"), 0u);
    SendMessage(found, kMsgSysCommand, kScMinimize, 0);
    EXPECT_TRUE(IsWindowMinimized(window));
    SendMessage(found, kMsgSysCommand, kScRestore, 0);
    EXPECT_FALSE(IsWindowMinimized(window));

    ShowWindow(window, ShowMode::Minimized);
    EXPECT_TRUE(IsWindowMinimized(window));
    ShowWindow(window, ShowMode::Hide);
    EXPECT_TRUE(IsWindowMinimized(window));  // hiding does not restore
    ShowWindow(window, ShowMode::Normal);
    EXPECT_FALSE(IsWindowMinimized(window));
}

TEST_F(PlatformTest, WindowRectangleIsTheOuterOne) {
    Rect r;
    ASSERT_TRUE(GetWindowRect(window, r));
    EXPECT_EQ(r.left, 112);
    EXPECT_EQ(r.top, 84);
    EXPECT_EQ(r.right, 912);
    EXPECT_EQ(r.bottom - (r.top + CaptionHeight()), 600);  // the client area
    EXPECT_FALSE(GetWindowRect(0, r));
}

TEST_F(PlatformTest, VirtualClock) {
    EXPECT_DOUBLE_EQ(headless::Now(), 1000.0);
    EXPECT_EQ(TickCount(), 1'000'000u);
    std::int64_t start = PerformanceCounter();
    std::int64_t frequency = PerformanceFrequency();
    ASSERT_TRUE(frequency == 1'000'000 || frequency == 1'000'000'000);

    // 75 frames of 1/75 s make one second on the counter, without drift.
    for (int i = 0; i < 75; ++i) headless::AdvanceTime(1.0 / 75);
    EXPECT_EQ(PerformanceCounter() - start, frequency);
    EXPECT_EQ(TickCount(), 1'001'000u);

    // Sleep advances at once; the clock never runs backwards.
    Sleep(250);
    EXPECT_EQ(TickCount(), 1'001'250u);
    headless::AdvanceTime(-5);
    EXPECT_EQ(TickCount(), 1'001'250u);

    headless::Reset();
    EXPECT_EQ(TickCount(), 1'000'000u);
}

TEST_F(PlatformTest, BoxesAnswerAsScriptedAndAreRecorded) {
    headless::QueueBoxAnswer(BoxAnswer::No);
    EXPECT_EQ(WarningYesNo("Try again?", "Fatal error"), BoxAnswer::No);
    EXPECT_EQ(WarningYesNo("Again?", "Fatal error"), BoxAnswer::Yes);  // default
    ShowError("cannot read data/settings.dat", "Brimhollow");
    auto boxes = headless::TakeBoxesShown();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Try again?");
    EXPECT_EQ(boxes[0].answer, BoxAnswer::No);
    EXPECT_EQ(boxes[2].caption, "Brimhollow");
    EXPECT_TRUE(headless::TakeBoxesShown().empty());
}

TEST_F(PlatformTest, CursorAndDisplay) {
    headless::SetCursorPos(500, 400);
    int x = 0, y = 0;
    ASSERT_TRUE(GetCursorPos(x, y));
    EXPECT_EQ(x, 500);
    EXPECT_EQ(y, 400);
    ShowSystemCursor(false);
    EXPECT_FALSE(headless::SystemCursorVisible());

    headless::SetDisplay(DisplaySettings{800, 600, 144});
    DisplaySettings d;
    ASSERT_TRUE(CurrentDisplaySettings(d));
    EXPECT_EQ(d.width, 800);
    EXPECT_EQ(d.refreshHz, 144);
}

// ---- Shell open -------------------------------------------------------------------

TEST(ShortcutAddress, TakesOnlyWebAndMailAddresses) {
    struct Case {
        const char* text;
        const char* address;  // nullptr: nothing to open
    } cases[] = {
        {"[InternetShortcut]\r\nURL=https://example.com/play\r\n", "https://example.com/play"},
        {"[InternetShortcut]\nurl = http://example.com/a?b=1&c=2 \n", "http://example.com/a?b=1&c=2"},
        {"URL=mailto:friend@example.com?subject=Hi%20there", "mailto:friend@example.com?subject=Hi%20there"},
        {"[Other]\nURL=https://wrong.example\n[InternetShortcut]\nURL=https://right.example\n",
         "https://right.example"},
        // Shell metacharacters are only characters: the address goes out as
        // one argument and nothing interprets them.
        {"[InternetShortcut]\nURL=https://x.example/$(touch${IFS}pwned);`id`|&\n",
         "https://x.example/$(touch${IFS}pwned);`id`|&"},
        {"", nullptr},
        {"[InternetShortcut]\nIconFile=x.ico\n", nullptr},
        {"[InternetShortcut]\nURL=file:///etc/passwd\n", nullptr},
        {"[InternetShortcut]\nURL=javascript:alert(1)\n", nullptr},
        {"[InternetShortcut]\nURL=/usr/bin/xterm\n", nullptr},
        {"[InternetShortcut]\nURL=https://\n", nullptr},
        {"[InternetShortcut]\nURL=https://a.example/x y\n", nullptr},
        {"[InternetShortcut]\nURL=--help\n", nullptr},
        {"[InternetShortcut]\nURL=https://a.example/\x1b[2J\n", nullptr},
        // The first URL line decides; a bad one is not skipped for a later one.
        {"[InternetShortcut]\nURL=file:///x\nURL=https://b.example\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto address = detail::ShortcutAddress(c.text);
        if (c.address) {
            ASSERT_TRUE(address.has_value());
            EXPECT_EQ(*address, c.address);
        } else {
            EXPECT_FALSE(address.has_value());
        }
    }
}

class ShellOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::Reset();
        dir = fs::temp_directory_path() / ("brim_shell_" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        headless::Reset();
    }
    std::string Write(const std::string& name, const std::string& text) {
        auto path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    fs::path dir;
};

TEST_F(ShellOpenTest, ResolvesTargets) {
    std::string play = Write("play.url", "[InternetShortcut]\nURL=https://example.com/\n");
    std::string upper = Write("PLAY.URL", "[InternetShortcut]\nURL=https://example.org/\n");
    std::string bad = Write("bad.url", "[InternetShortcut]\nURL=file:///etc/shadow\n");
    EXPECT_EQ(detail::ResolveShellTarget(play), "https://example.com/");
    EXPECT_EQ(detail::ResolveShellTarget(upper), "https://example.org/");
    EXPECT_EQ(detail::ResolveShellTarget(bad), std::nullopt);
    EXPECT_EQ(detail::ResolveShellTarget((dir / "missing.url").string()), std::nullopt);
    EXPECT_EQ(detail::ResolveShellTarget(""), std::nullopt);
    EXPECT_EQ(detail::ResolveShellTarget("https://example.com/a;b"), "https://example.com/a;b");
    // Not read as an option by the opener.
    EXPECT_EQ(detail::ResolveShellTarget("--version"), "./--version");

    // Headless: recorded as passed, nothing launched; the result says whether
    // there was anything to open.
    EXPECT_TRUE(ShellOpen(play));
    EXPECT_FALSE(ShellOpen(bad));
    EXPECT_EQ(headless::TakeShellOpens(), (std::vector<std::string>{play, bad}));
}

TEST_F(ShellOpenTest, OpenerGetsTheTargetAsOneUninterpretedArgument) {
    // A stand-in opener that writes down how many arguments it got and the first.
    std::string opener = Write("fake-open",
                               "#!/bin/sh\nprintf '%s\\n%s' \"$#\" \"$1\" > \"$(dirname \"$0\")/args\"\n");
    fs::permissions(opener, fs::perms::owner_all);
    const std::string target = "https://x.example/$(touch pwned);`touch pwned2` && echo";
    int pid = detail::SpawnWithArgument(opener.c_str(), target);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));

    std::ifstream args(dir / "args");
    std::string text((std::istreambuf_iterator<char>(args)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "1\n" + target);
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned"));

    EXPECT_EQ(detail::SpawnWithArgument((dir / "no-such-opener").c_str(), "x"), -1);
}

TEST_F(ShellOpenTest, TheOpenersVerdictDecidesAndItsOutputIsThrownAway) {
    // `false` fails, `true` succeeds, a missing opener never starts; an
    // opener still busy when the wait ends counts as having opened.
    struct Case {
        const char* program;
        int waitMs;
        bool opened;
    };
    for (const Case& c : {Case{"false", 5000, false}, Case{"true", 5000, true},
                          Case{"/no/such/opener", 5000, false}, Case{"sleep", 0, true}})
        EXPECT_EQ(detail::OpenerSucceeded(detail::SpawnWithArgument(c.program, "1"), c.waitMs), c.opened)
            << c.program;

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(detail::OpenerSucceeded(detail::SpawnWithArgument("echo", "noise"), 5000));
    EXPECT_FALSE(detail::OpenerSucceeded(detail::SpawnWithArgument("ls", "/no/such/file"), 5000));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // Headless: a script can make the next open fail, once.
    headless::FailNextShellOpen();
    EXPECT_FALSE(ShellOpen("https://example.com/"));
    EXPECT_TRUE(ShellOpen("https://example.com/"));
}

}  // namespace
