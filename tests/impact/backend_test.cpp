// Choosing the backend, the letterbox and the pointer, and the compositor's
// window against OpenGL's on SDL's offscreen video driver (no display).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixture.h"
#include "impact/backend.h"
#include "impact/offscreen.h"
#include "support/driver_leaks.h"

namespace plat::sdl {
SDL_Window* NativeWindow(plat::WindowHandle window);  // platform/sdl/sdl_window.h
}

namespace impact_test {
namespace {

TEST(RendererChoice, EnvironmentAndSoftwareRasterizers) {
    using impact::RendererChoice;
    EXPECT_EQ(impact::ParseRendererChoice("gl"), RendererChoice::Gl);
    EXPECT_EQ(impact::ParseRendererChoice("cpu"), RendererChoice::Cpu);
    for (const char* other : {"", "GL", "vulkan", "cpu "})
        EXPECT_EQ(impact::ParseRendererChoice(other), RendererChoice::Auto) << other;
    EXPECT_EQ(impact::ParseRendererChoice(nullptr), RendererChoice::Auto);

    struct Case {
        const char* renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11 swrast", true},
        {"Microsoft Basic Render Driver / Software Rasterizer", true},
        {"software", true},  // SDL's own renderer, no OpenGL at all
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"virgl (Mesa)", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(impact::IsSoftwareRasterizer(c.renderer), c.software) << c.renderer;
}

TEST(RendererChoice, RenderNodeIsWhatAGpuOffers) {
    const std::filesystem::path dri =
        std::filesystem::temp_directory_path() / ("brim-dri-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dri);
    EXPECT_FALSE(impact::HasRenderNode(dri)) << "no folder";
    std::filesystem::create_directories(dri / "by-path");
    std::ofstream(dri / "card0");  // a display controller alone draws nothing
    EXPECT_FALSE(impact::HasRenderNode(dri));
    std::ofstream(dri / "renderD128");
    EXPECT_TRUE(impact::HasRenderNode(dri));
    std::filesystem::remove_all(dri);
}

TEST(Letterbox, OddWindowSizesAndThePointer) {
    struct Case {
        int w, h;
        impact::Viewport v;
    };
    const Case cases[] = {
        {800, 600, {0, 0, 800, 600}},
        {1920, 1080, {240, 0, 1440, 1080}},
        {1280, 800, {107, 0, 1066, 800}},
        {1001, 600, {100, 0, 800, 600}},    // odd bar: the extra pixel on the right
        {1000, 600, {100, 0, 800, 600}},
        {1920, 1061, {253, 0, 1414, 1061}},  // maximised under a title bar
        {800, 1001, {0, 200, 800, 600}},    // taller than 4:3: bars above and below
        {403, 302, {0, 0, 402, 302}},       // wider by a hair
        {1, 1, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const impact::Viewport v = impact::Letterbox(c.w, c.h);
        EXPECT_EQ(v.x, c.v.x);
        EXPECT_EQ(v.y, c.v.y);
        EXPECT_EQ(v.w, c.v.w);
        EXPECT_EQ(v.h, c.v.h);
        // The picture's corners and centre map back; the bars clamp to the edge.
        float fx = 0, fy = 0;
        impact::WindowToPicture(v, float(v.x + v.w / 2), float(v.y + v.h / 2), fx, fy);
        EXPECT_NEAR(fx, 0.5f, 1.f / float(v.w));
        EXPECT_NEAR(fy, 0.5f, 1.f / float(v.h));
        impact::WindowToPicture(v, 0, 0, fx, fy);
        EXPECT_EQ(fx, 0.f);
        EXPECT_EQ(fy, 0.f);
        impact::WindowToPicture(v, float(c.w), float(c.h), fx, fy);
        EXPECT_EQ(fx, 1.f);
        EXPECT_EQ(fy, 1.f);
        // Over the picture from its first pixel to its last; a bar and the
        // window's outside are beside it.
        EXPECT_TRUE(impact::WindowToPicture(v, float(v.x), float(v.y), fx, fy));
        EXPECT_TRUE(impact::WindowToPicture(v, float(v.x + v.w - 1), float(v.y + v.h - 1), fx, fy));
        EXPECT_FALSE(impact::WindowToPicture(v, float(v.x + v.w), float(v.y), fx, fy));
        EXPECT_FALSE(impact::WindowToPicture(v, float(v.x), float(v.y + v.h), fx, fy));
        EXPECT_FALSE(impact::WindowToPicture(v, float(v.x - 1), float(v.y - 1), fx, fy));
        if (v.x > 0) {  // in the left bar the pointer is beside the picture, not at its edge
            EXPECT_FALSE(impact::WindowToPicture(v, float(v.x / 2), float(c.h / 2), fx, fy));
            EXPECT_FALSE(impact::WindowToPicture(v, float(c.w - 1), float(c.h / 2), fx, fy));
        }
        if (v.y > 0) {
            EXPECT_FALSE(impact::WindowToPicture(v, float(c.w / 2), float(v.y / 2), fx, fy));
        }
        int x = 0, y = 0;
        impact::PictureToWindow(v, 0.25f, 0.75f, x, y);
        impact::WindowToPicture(v, float(x), float(y), fx, fy);
        EXPECT_NEAR(fx, 0.25f, 1.f / float(v.w));
        EXPECT_NEAR(fy, 0.75f, 1.f / float(v.h));
    }
}

std::intptr_t Proc(plat::WindowHandle w, std::uint32_t m, std::uintptr_t wp, std::intptr_t lp) {
    return plat::DefWindowProc(w, m, wp, lp);
}

// A real SDL window on the offscreen video driver, with the engine open on it
// through the backend BRIMHOLLOW_RENDERER names.
class WindowTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();  // the scratch folder and its pictures
        i3ImpactClose();
        setenv("SDL_VIDEODRIVER", VideoDriver(), 1);
        setenv("SDL_AUDIODRIVER", "none", 1);
        ASSERT_TRUE(plat::Init(plat::Backend::Sdl));
        plat::WindowClass windowClass;
        windowClass.name = "BackendTest";
        windowClass.procedure = Proc;
        plat::RegisterWindowClass(windowClass);
    }
    void TearDown() override {
        i3ImpactClose();
        if (window_) plat::DestroyWindow(window_);
        plat::Shutdown();
        unsetenv("BRIMHOLLOW_RENDERER");
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        EngineTest::TearDown();
    }
    virtual const char* VideoDriver() const { return "offscreen"; }
    bool Open(const char* renderer, int w, int h, bool fullScreen = false) {
        if (renderer)
            setenv("BRIMHOLLOW_RENDERER", renderer, 1);
        else
            unsetenv("BRIMHOLLOW_RENDERER");
        if (!window_)
            window_ = plat::CreateGameWindow("BackendTest", "test", 0, 0, w, h + plat::CaptionHeight());
        if (!window_ || !i3ImpactOpen(window_, 0)) return false;
        const std::int32_t mode[6] = {0, 0, 15360000, 0, fullScreen ? 1 : 0, -1};
        return i3ImpactSettings(mode) == 1;
    }
    // The scene drawn and read back as the window shows it.
    impact::Pixels Frame() {
        const std::string png = (scratch_ / "window.png").string();
        EXPECT_TRUE(impact::SaveWindowPicture(png.c_str()));
        impact::Pixels p;
        SDL_Surface* s = IMG_Load(png.c_str());
        if (!s) return p;
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(s);
        p.width = argb->w;
        p.height = argb->h;
        for (int y = 0; y < argb->h; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                static_cast<const std::uint8_t*>(argb->pixels) + y * argb->pitch);
            p.argb.insert(p.argb.end(), row, row + argb->w);
        }
        SDL_FreeSurface(argb);
        return p;
    }
    // The window's own pointer events, in a 1001 x 600 window (a bar of 100
    // pixels on the left): over the picture, over a bar, gone from the window.
    void ExpectPointerThroughTheLetterbox() {
        const std::uint32_t id = SDL_GetWindowID(plat::sdl::NativeWindow(window_));
        const auto send = [id](std::uint32_t type, int x, int y, std::uint8_t windowEvent = 0) {
            SDL_Event e{};
            e.type = type;
            if (type == SDL_MOUSEMOTION) {
                e.motion.windowID = id;
                e.motion.x = x;
                e.motion.y = y;
            } else {
                e.window.windowID = id;
                e.window.event = windowEvent;
            }
            SDL_PushEvent(&e);
            plat::Message m;
            while (plat::PeekMessage(m)) {
            }
        };
        send(SDL_MOUSEMOTION, 100 + 200, 450);
        EXPECT_NEAR(iMouseX(), 0.25f, 0.002f);
        EXPECT_NEAR(iMouseY(), 0.75f, 0.002f);
        EXPECT_EQ(iMouseOverPicture(), 1);
        send(SDL_MOUSEMOTION, 950, 300);  // the right-hand bar
        EXPECT_EQ(iMouseOverPicture(), 0);
        send(SDL_MOUSEMOTION, 40, 300);  // the left-hand bar
        EXPECT_EQ(iMouseOverPicture(), 0);
        send(SDL_MOUSEMOTION, 899, 599);  // the picture's last pixel
        EXPECT_EQ(iMouseOverPicture(), 1);
        send(SDL_WINDOWEVENT, 0, 0, SDL_WINDOWEVENT_LEAVE);
        EXPECT_EQ(iMouseOverPicture(), 0);
    }
    // A red picture drawn and shown, whatever the window's size: red in the
    // middle of its letterbox.
    void ExpectTheRedPicture() {
        Quad("data/red.png", 400, 300, 800, 600);
        const impact::Pixels p = Frame();
        ASSERT_GT(p.width, 0);
        const impact::Viewport v = impact::Letterbox(p.width, p.height);
        EXPECT_EQ(At(p, v.x + v.w / 2, v.y + v.h / 2), 0xff0000u);
    }
    static std::uint32_t At(const impact::Pixels& p, int x, int y) {
        return p.argb[std::size_t(y) * std::size_t(p.width) + std::size_t(x)] & 0xffffff;
    }
    plat::WindowHandle window_ = 0;
};

TEST_F(WindowTest, RendererIsChosenOrForced) {
    [[maybe_unused]] const test_support::IgnoreDriverLeaks driverLeaks;
    ASSERT_TRUE(Open("cpu", 800, 600));
    EXPECT_STREQ(impact::BackendName(), "cpu");
    i3ImpactClose();

    const bool gl = Open("gl", 800, 600);
    const std::string glRenderer = gl ? impact::RendererName() : "";
    if (gl) {
        EXPECT_STREQ(impact::BackendName(), "gl");
    }
    i3ImpactClose();

    ASSERT_TRUE(Open(nullptr, 800, 600));
    const bool wantsCpu = !gl || impact::IsSoftwareRasterizer(glRenderer);
    EXPECT_STREQ(impact::BackendName(), wantsCpu ? "cpu" : "gl") << glRenderer;
}

// An odd window: the picture letterboxed, the pointer mapped back into it.
TEST_F(WindowTest, CompositorLetterboxesAndMapsThePointer) {
    ASSERT_TRUE(Open("cpu", 1001, 600));
    Quad("data/red.png", 400, 300, 800, 600);
    Quad("data/green.png", 8, 8, 16, 16, 1);  // the picture's top-left corner
    const impact::Pixels p = Frame();
    ASSERT_EQ(p.width, 1001);
    ASSERT_EQ(p.height, 600);
    EXPECT_EQ(At(p, 99, 300), 0u) << "left bar";
    EXPECT_EQ(At(p, 900, 300), 0u) << "right bar";
    EXPECT_EQ(At(p, 1000, 0), 0u) << "right bar";
    EXPECT_EQ(At(p, 500, 300), 0xff0000u);
    EXPECT_EQ(At(p, 104, 4), 0x00ff00u);
    EXPECT_EQ(At(p, 899, 599), 0xff0000u);

    ExpectPointerThroughTheLetterbox();
}

// OpenGL's logical size maps the window's events itself: the same answers.
TEST_F(WindowTest, OpenGlMapsThePointerThroughTheLetterbox) {
    [[maybe_unused]] const test_support::IgnoreDriverLeaks driverLeaks;
    if (!Open("gl", 1001, 600) || std::string(impact::BackendName()) != "gl")
        GTEST_SKIP() << "no OpenGL renderer";
    ExpectPointerThroughTheLetterbox();
}

// A Weston of its own (pixman, nested in an Xvfb of its own: SDL 2.26
// crashes on Weston's headless back end, which has no seat), its socket in a
// scratch runtime folder: the compositor's frames in wl_shm buffers on SDL's
// wl_surface. Skipped where Weston or Xvfb is not installed.
class WaylandTest : public WindowTest {
protected:
    // Starts `args` quietly with `env`; its pid, or -1.
    static pid_t Spawn(std::vector<std::string> args, std::vector<std::string> env) {
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&quiet);
        return pid;
    }
    // Ten seconds at most for a server's socket to appear.
    static bool AwaitSocket(const std::filesystem::path& socket) {
        for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i) ::poll(nullptr, 0, 50);
        return std::filesystem::exists(socket);
    }
    void SetUp() override {
        if (::access("/usr/bin/weston", X_OK) != 0 || ::access("/usr/bin/Xvfb", X_OK) != 0)
            GTEST_SKIP() << "no weston or Xvfb";
        runtime_ = std::filesystem::temp_directory_path() / ("brim-wayland-" + std::to_string(::getpid()));
        std::filesystem::remove_all(runtime_);
        std::filesystem::create_directories(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        // Local only, on a free display number it tells once it is ready.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        xvfb_ = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                       "1280x800x24", "-nolisten", "tcp"},
                      {"PATH=/usr/bin:/bin"});
        ::close(ready[1]);
        std::string number;
        pollfd told{ready[0], POLLIN, 0};
        char c = 0;
        while (xvfb_ > 0 && ::poll(&told, 1, 10000) > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(ready[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        const std::string display = ":" + number;
        weston_ = Spawn({"/usr/bin/weston", "--backend=x11-backend.so", "--use-pixman",
                         "--socket=brim-test", "--idle-time=0", "--no-config"},
                        {"PATH=/usr/bin:/bin", "DISPLAY=" + display,
                         "XDG_RUNTIME_DIR=" + runtime_.string()});
        ASSERT_GT(weston_, 0);
        ASSERT_TRUE(AwaitSocket(runtime_ / "brim-test")) << "weston did not start";
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        setenv("WAYLAND_DISPLAY", "brim-test", 1);
        WindowTest::SetUp();
    }
    void TearDown() override {
        if (weston_ > 0) WindowTest::TearDown();
        for (pid_t pid : {weston_, xvfb_}) {
            if (pid <= 0) continue;
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        unsetenv("WAYLAND_DISPLAY");
        if (const char* saved = savedRuntime_.empty() ? nullptr : savedRuntime_.c_str())
            setenv("XDG_RUNTIME_DIR", saved, 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        if (!runtime_.empty()) std::filesystem::remove_all(runtime_);
    }
    const char* VideoDriver() const override { return "wayland"; }

    pid_t weston_ = -1, xvfb_ = -1;
    std::filesystem::path runtime_;
    // SDL's Wayland video loads EGL and keeps some of what it allocates from
    // its start to its end, outside any one test's body.
    const test_support::IgnoreDriverLeaks driverLeaks_;
    const std::string savedRuntime_ = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
};

TEST_F(WaylandTest, CompositorDrawsIntoItsOwnSharedMemory) {
    ASSERT_TRUE(Open("cpu", 1001, 600));
    EXPECT_STREQ(impact::BackendName(), "cpu");
    Quad("data/red.png", 400, 300, 800, 600);
    Quad("data/green.png", 8, 8, 16, 16, 1);
    // More frames than buffers: released ones are drawn into again.
    for (int frame = 0; frame < 5; ++frame) {
        SCOPED_TRACE(frame);
        const impact::Pixels p = Frame();
        ASSERT_EQ(p.width, 1001);
        ASSERT_EQ(p.height, 600);
        EXPECT_EQ(At(p, 99, 300), 0u) << "left bar";
        EXPECT_EQ(At(p, 900, 300), 0u) << "right bar";
        EXPECT_EQ(At(p, 500, 300), 0xff0000u);
        EXPECT_EQ(At(p, 104, 4), 0x00ff00u);
        plat::Message m;
        while (plat::PeekMessage(m)) {
        }
    }
    ExpectPointerThroughTheLetterbox();
}

// The main loop's cycles on Wayland, with libdecor's decoration plugin
// installed (as GNOME's desktops have it): each closes the engine and the
// window and makes both again. Window and full screen both ways with both
// renderers, and the boss key's wait minimised and the return; after each the
// events are pumped (where SDL 2.26 crashed under libdecor on a destroyed
// window) and a picture is drawn.
TEST_F(WaylandTest, WindowSurvivesEveryCycleOfTheMainLoop) {
    struct Cycle {
        bool fullScreen;
        bool putAway;  // the boss key in full screen: minimised, then back
    };
    const Cycle cycles[] = {{false, false}, {true, false}, {false, false},
                            {true, false},  {true, true},  {false, false}};
    auto pump = [] {
        for (int i = 0; i < 10; ++i) {
            plat::Message m;
            while (plat::PeekMessage(m)) {
            }
            ::poll(nullptr, 0, 20);
        }
    };
    for (const char* renderer : {"cpu", "gl"}) {
        SCOPED_TRACE(renderer);
        for (const Cycle& c : cycles) {
            SCOPED_TRACE(std::string(c.fullScreen ? "full screen" : "window") + (c.putAway ? ", put away" : ""));
            if (c.putAway) {
                plat::ShowWindow(window_, plat::ShowMode::Hide);
                plat::ShowWindow(window_, plat::ShowMode::Minimized);
                pump();
                plat::ShowWindow(window_, plat::ShowMode::Normal);
            }
            if (!Open(renderer, 800, 600, c.fullScreen)) {
                ASSERT_STRNE(renderer, "cpu") << "the compositor must open on Wayland";
                break;  // no OpenGL on this machine's Wayland
            }
            if (std::string(impact::BackendName()) != renderer) break;
            pump();
            ExpectTheRedPicture();
            i3ImpactClose();
            plat::DestroyWindow(window_);
            window_ = 0;
            pump();
        }
    }
}

// Without a decoration plugin the start says nothing on standard error (libdecor
// would say it found none), and the window still draws.
TEST_F(WaylandTest, StartsQuietlyWithoutDecorationPlugins) {
    plat::Shutdown();
    const std::filesystem::path none = runtime_ / "no-plugins";
    std::filesystem::create_directories(none);
    setenv("LIBDECOR_PLUGIN_DIR", none.c_str(), 1);
    const std::filesystem::path said = runtime_ / "stderr.txt";
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int to = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(to, STDERR_FILENO);
    ::close(to);
    const bool started = plat::Init(plat::Backend::Sdl);
    plat::WindowClass windowClass;
    windowClass.name = "BackendTest";
    windowClass.procedure = Proc;
    plat::RegisterWindowClass(windowClass);
    const bool opened = started && Open("cpu", 800, 600);
    if (opened) {
        Quad("data/red.png", 400, 300, 800, 600);
        const impact::Pixels p = Frame();
        EXPECT_EQ(p.width > 0 ? At(p, 400, 300) : 0u, 0xff0000u);
    }
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    unsetenv("LIBDECOR_PLUGIN_DIR");
    ASSERT_TRUE(opened);
    std::ifstream in(said);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(text, "");
    // The next test's platform finds the system's plugins again.
    i3ImpactClose();
    plat::DestroyWindow(window_);
    window_ = 0;
    plat::Shutdown();
    SDL_ResetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR);
    ASSERT_TRUE(plat::Init(plat::Backend::Sdl));
}

// A display-mode change closes and opens the engine on the same window.
TEST_F(WindowTest, CompositorReopensInAnotherMode) {
    for (bool fullScreen : {false, true, false}) {
        SCOPED_TRACE(fullScreen ? "full screen" : "windowed");
        ASSERT_TRUE(Open("cpu", 800, 600, fullScreen));
        EXPECT_STREQ(impact::BackendName(), "cpu");
        ExpectTheRedPicture();
        i3ImpactClose();
        EXPECT_EQ(impact::Live().total(), 0);
        EXPECT_EQ(impact::Live().decodedPictures, 0);
    }
}

// The same scene from both window backends: equal at sample pixels, and close
// everywhere (edges of scaled pictures differ by a rounding step at most).
TEST_F(WindowTest, CompositorDrawsWhatOpenGlDraws) {
    [[maybe_unused]] const test_support::IgnoreDriverLeaks driverLeaks;
    auto scene = [this] {
        Quad("data/red.png", 400, 300, 800, 600, 0);
        Quad("data/green.png", 200.5f, 150.25f, 100, 70, 1);           // scaled, off the grid
        const EngineHandle faded = Quad("data/blue.png", 420, 300, 10, 10, 2);  // 1:1
        iMeshAlphaSet(faded, 0.5f);
        const EngineHandle flipped = Quad("data/green.png", 600, 400, 32, 32, 3);
        iMeshScaleSet(flipped, -32 * 20.f / 256, 32 * 20.f / 256, 1);
        const EngineHandle font = iFontCreate("data/font.wid", 0);
        iPrintColorSet(1, 1, 0, 1);
        const Vec2 textAt{-15, 11}, one{1, 1};
        iPrint("AA", &textAt, &one, 0.2f, font);
        const Vec3 direction{1, -1, 1};
        const Color4 dim{1.2f, 0.9f, 0.9f, 1};  // a warm, dimmed light
        iLightDirectionalSet(&direction, &dim);
        // Particles, standing still: a tinted, faded one blended and a
        // glowing one added, each drawn in its run as one pass.
        for (const auto& [mode, x] : {std::pair{0, -30.f}, std::pair{1, 30.f}}) {
            const EngineHandle system = iParticleCreate("data/green.png", 4);
            iParticleRenderModeSet(system, mode);
            const Color4 tint{1, 0.5f, 0.5f, 0.6f};
            iParticleColorSet(system, &tint, &tint);
            iParticleLifeTimeSet(system, 10);
            const EngineHandle emitter = iParticleEmitterCreate(system);
            const Vec3 at{x, -20, 0}, up{0, 1, 0};
            const Vec2 size{2, 2};  // 25.6 pixels
            iParticleEmitterLocationSet(emitter, &at);
            iParticleEmitterDirectionSet(emitter, &up, &up);
            iParticleEmitterSpeedSet(emitter, 0, 0);
            iParticleEmitterScaleSet(emitter, &size, &size);
            iParticleShow(system);
            iParticleEmitterEmit(emitter, 1, 1);
        }
    };
    ASSERT_TRUE(Open("cpu", 800, 600));
    scene();
    const impact::Pixels cpu = Frame();
    i3ImpactClose();
    if (!Open("gl", 800, 600)) GTEST_SKIP() << "no OpenGL renderer offscreen";
    scene();
    const impact::Pixels gl = Frame();
    ASSERT_EQ(cpu.argb.size(), gl.argb.size());
    const std::pair<int, int> samples[] = {{5, 5},     {200, 150}, {160, 120}, {420, 300},
                                           {600, 400}, {37, 37},   {85, 37},   {60, 37},
                                           {700, 580}};
    for (auto [x, y] : samples) EXPECT_EQ(At(cpu, x, y), At(gl, x, y)) << x << "," << y;
    // The particles' middles: drawn over the red, alike within a rounding step.
    for (auto [x, y] : {std::pair{160, 460}, std::pair{640, 460}}) {
        EXPECT_NE(At(cpu, x, y), At(cpu, 100, 500)) << x << "," << y;
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((At(cpu, x, y) >> shift) & 0xff), int((At(gl, x, y) >> shift) & 0xff), 2)
                << x << "," << y << " channel at " << shift;
    }
    double squares = 0;
    for (std::size_t i = 0; i < cpu.argb.size(); ++i)
        for (int shift : {0, 8, 16}) {
            const int d = int((cpu.argb[i] >> shift) & 0xff) - int((gl.argb[i] >> shift) & 0xff);
            squares += d * d;
        }
    const double mse = squares / (3.0 * double(cpu.argb.size()));
    const double psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
    EXPECT_GE(psnr, 38.0) << "dB";
}

}  // namespace
}  // namespace impact_test
