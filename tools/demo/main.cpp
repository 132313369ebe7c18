// A small scene that exercises the engine on its own: textured quads, a
// button that glows in and out, text and particles. Run it from the game
// folder (it reads data/):
//   brimhollow-demo                    a real window; close it to end
//   brimhollow-demo --headless F.png   three seconds headless, then a picture
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/mesh_sprite.h"
#include "impact/headless.h"
#include "impact/impact.h"
#include "platform/platform.h"

namespace {

// A close request only clears the rendering flag and skips the default handling, so the window
// outlives the message. The loop in main sees the flag at its next test and does the teardown
// there, in order.
std::intptr_t DemoWindowProc(plat::WindowHandle window, std::uint32_t message,
                             std::uintptr_t wParam, std::intptr_t lParam) {
    if (message == plat::kMsgClose) {
        i3ImpactIsRenderingSet(0);
        return 0;
    }
    return plat::DefWindowProc(window, message, wParam, lParam);
}

// The handles stay 0 until Build fills them, and Step uses font and emitter, so Build has to come
// first. frame counts run phases, not rendered pictures, and main reads it to time the headless
// run.
struct DemoScene {
    TMeshSprite background;
    TMeshSprite gameOver;
    TMeshButton button;
    EngineHandle font = 0;
    EngineHandle particles = 0;
    EngineHandle emitter = 0;
    int frame = 0;

    void Build() {
        const EngineHandle camera = iCameraCreate(0, 0, 1, 1);
        const Vec3 direction{1, -1, 1};
        const Color4 light{2, 2, 2, 0.3f};
        iLightDirectionalSet(&direction, &light);
        background.CreateFromPack("data/GameBack.dat", 0, 1, 0, 0, 800, 600, 0, 0);
        background.Show();
        gameOver.CreateFromFile("data/GameOver.png", 200, 330, 396, 212, 1, 0);
        gameOver.SetAlpha(0.8f);
        gameOver.Show();
        button.Create("data/MainMenu.dat", 0, 1, 2, 3, 217, 80, 366, 133, 2, 0);
        button.Show();
        // Mip levels are off just for the font's creation. The setting outlasts the call, so it is
        // turned on again before the particle texture is loaded.
        iTextureMipLevelsSet(0);
        font = iFontCreate("data/_fontw/Lezvie KK.wid", camera);
        iTextureMipLevelsSet(1);

        particles = iParticleCreate("data/particle_clot.dds", 500);
        const Vec3 gravity{0, -4, 0};
        iParticleGravitySet(particles, &gravity);
        iParticleAirResistanceSet(particles, 0.5f);
        // Alpha goes from 1 to 0, so a spark fades out over its life instead of vanishing at full
        // strength.
        const Color4 start{1, 0.8f, 0.3f, 1}, end{0.8f, 0.1f, 0.6f, 0};
        iParticleColorSet(particles, &start, &end);
        iParticleLifeTimeSet(particles, 1.5f);
        emitter = iParticleEmitterCreate(particles);
        const Vec3 at{0, -20, 0.5f};
        iParticleEmitterLocationSet(emitter, &at);
        const Vec3 from{-0.4f, 1, 0}, to{0.4f, 1, 0};
        iParticleEmitterDirectionSet(emitter, &from, &to);
        iParticleEmitterSpeedSet(emitter, 12, 20);
        const Vec2 small{0.4f, 0.4f}, large{0.8f, 0.8f};
        iParticleEmitterScaleSet(emitter, &small, &large);
        iParticleShow(particles);
    }

    // One run phase: the glow turns every two seconds, sparks rise, text prints.
    void Step() {
        ++frame;
        // frame is raised before the test, so the first step is 1: on at 1, off at 76, on again at
        // 151, which is 75 steps each way.
        if (frame % 150 == 1) button.HighlightOn();
        if (frame % 150 == 76) button.HighlightOff();
        button.Update();
        iParticleEmitterEmit(emitter, 4, 1);
        const Vec2 titleAt{0, 9.5f}, titleScale{0.8f, 0.8f};
        // Set anew each step, because the print colour was left orange by the second line of the
        // step before.
        iPrintColorSet(1, 1, 1, 1);
        iPrintCentered("Engine demo", &titleAt, &titleScale, 0.1f, font, 0);
        const Vec2 lineAt{-14, -10.5f}, lineScale{0.4f, 0.4f};
        iPrintColorSet(1, 0.8f, 0.3f, 1);
        char line[64];
        std::snprintf(line, sizeof line, "frame %d   glow %.2f", frame, button.glowAlpha);
        iPrint(line, &lineAt, &lineScale, 0.1f, font);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The count is tested first, so argv[1] is read only when it exists; argv[2] is then the
    // picture's path.
    const bool headless = argc == 3 && std::string(argv[1]) == "--headless";
    if (argc != 1 && !headless) {
        std::fprintf(stderr, "usage: %s [--headless PICTURE.png]\n", argv[0]);
        return 2;
    }
    plat::Init(headless ? plat::Backend::Headless : plat::Backend::Sdl);
    plat::RegisterWindowClass({"Demo", DemoWindowProc, "MAINICON"});
    const plat::WindowHandle window =
        plat::CreateGameWindow("Demo", "Brimhollow engine demo", 100, 100, 800, 600 + plat::CaptionHeight());
    const std::int32_t mode[6] = {0, 0, 800 * 600 * 32, 0, 0, -1};
    if (!i3ImpactOpen(window, 0) || !i3ImpactSettings(mode)) {
        std::fprintf(stderr, "the engine could not be opened\n");
        return 1;
    }
    DemoScene scene;
    while (i3ImpactIsRendering()) {
        plat::Message message;
        // One message a pass: continue returns to the loop's test, so waiting messages are used up
        // before the engine steps, and a close ends the loop without another step.
        if (plat::PeekMessage(message)) {
            plat::TranslateMessage(message);
            plat::DispatchMessage(message);
            continue;
        }
        if (!i3ImpactIsActive() || !i3ImpactIsReady()) continue;
        i3ImpactMain();
        if (!i3ImpactIsExecuting()) continue;
        // Building falls through to the run phase, so the first Step can follow in the same pass.
        if (i3ImpactIsInitializing()) {
            i3ImpactInitBegin();
            scene.Build();
            i3ImpactInitEnd();
        }
        if (!i3ImpactIsSkippingRunPhase()) {
            i3ImpactRunBegin();
            scene.Step();
            i3ImpactRunEnd();
            // At 75 steps a second, 225 steps make the three seconds. The picture is requested one
            // step before the end, and clearing the flag at 225 does not cut the pass short: the
            // render check below is still reached.
            if (headless && scene.frame == 224) impact::headless::RequestPicture(argv[2]);
            if (headless && scene.frame == 225) i3ImpactIsRenderingSet(0);
        }
        if (!i3ImpactIsSkippingRenderPhase()) i3ImpactRender();
    }
    // Teardown reverses the setup: the engine lets go of the window before it is destroyed, and
    // the platform goes last.
    i3ImpactClose();
    plat::DestroyWindow(window);
    plat::Shutdown();
    return 0;
}
