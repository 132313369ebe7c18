// The scene: meshes, textures, prints, sprites, light and the drawn picture.
#include <algorithm>

#include "fixture.h"

namespace impact_test {
namespace {

// Builds small scenes through the engine's calls and checks them in two ways: by the lists of
// meshes, prints, events and live counts that the engine reports, and by single pixels read back
// from a saved 800 x 600 picture. Meshes are placed in pixels by their centre, sprites and text in
// world units around the middle of the screen. Handles share decoded pictures, which live as long
// as a texture or a mesh uses them. Run phases move particles and replace the prints, while saving
// a picture or rendering only shows the present state.
TEST_F(EngineTest, NewMeshIsHiddenUntilShown) {
    const EngineHandle mesh = iMeshCreate("data/quad.x");
    ASSERT_NE(mesh, 0);
    ASSERT_EQ(impact::Meshes().size(), 1u);
    EXPECT_FALSE(impact::Meshes()[0].visible);
    iMeshShow(mesh);
    EXPECT_TRUE(impact::Meshes()[0].visible);
}

TEST_F(EngineTest, TextureSwapsWorkInPairs) {
    const EngineHandle mesh = iMeshCreate("data/quad.x");
    const EngineHandle red = iTextureCreate("data/red.png");
    const EngineHandle green = iTextureCreate("data\\green.png");
    // Reads the mesh list anew at each call, since the name shown changes with each swap.
    auto shown = [] { return impact::Meshes()[0].texture; };

    iMeshTextureSwap(mesh, red);  // a single swap on an empty mesh sets a picture
    EXPECT_EQ(shown(), "data/red.png");
    iMeshTextureSwap(mesh, red);  // old out...
    EXPECT_EQ(shown(), "");
    iMeshTextureSwap(mesh, green);  // ...new in
    EXPECT_EQ(shown(), "data/green.png");
    iMeshTextureSwap(mesh, red);  // a swap with another picture replaces it
    EXPECT_EQ(shown(), "data/red.png");
    iMeshTextureReset(mesh);
    EXPECT_EQ(shown(), "");
}

TEST_F(EngineTest, DrawingOrderIsPriorityThenCreation) {
    // Created in the order a, b, c, d, but given priorities 5, 1, 5, -2. The lowest is drawn
    // first, and a stays ahead of c because equal priorities keep the order of creation.
    const EngineHandle a = iMeshCreate("data/quad.x");
    const EngineHandle b = iMeshCreate("data/quad.x");
    const EngineHandle c = iMeshCreate("data/quad.x");
    const EngineHandle d = iMeshCreate("data/quad.x");
    iMeshRenderPrioritySet(a, 5);
    iMeshRenderPrioritySet(b, 1);
    iMeshRenderPrioritySet(c, 5);
    iMeshRenderPrioritySet(d, -2);
    std::vector<EngineHandle> order;
    for (const auto& m : impact::Meshes()) order.push_back(m.handle);
    EXPECT_EQ(order, (std::vector<EngineHandle>{d, b, a, c}));
}

TEST_F(EngineTest, MeshGeometryFollowsLocationAndScale) {
    // The position is the centre: left is 100 - 64 / 2 = 68 and top is 50 - 32 / 2 = 34.
    const EngineHandle mesh = Quad("data/red.png", 100, 50, 64, 32);
    iMeshAlphaSet(mesh, 7.f);
    const auto view = impact::Meshes()[0];
    EXPECT_FLOAT_EQ(view.left, 68);
    EXPECT_FLOAT_EQ(view.top, 34);
    EXPECT_FLOAT_EQ(view.width, 64);
    EXPECT_FLOAT_EQ(view.height, 32);
    EXPECT_FLOAT_EQ(view.alpha, 1.f);  // clamped
}

TEST_F(EngineTest, PrintsLastFromOneRunPhaseToTheNext) {
    const EngineHandle font = iFontCreate("data/font.wid", 0);
    ASSERT_NE(font, 0);
    const Vec2 at{0, 0}, scale{1, 1};
    auto texts = [] {
        std::vector<std::string> out;
        for (const auto& p : impact::Prints()) out.push_back(p.text);
        return out;
    };

    iPrint("loading", &at, &scale, 0, font);  // outside a run phase: shown at once
    EXPECT_EQ(texts(), std::vector<std::string>{"loading"});

    RunPhase([&] {
        iPrintColorSet(1, 0, 0, 0.5f);
        iPrint("one", &at, &scale, 0, font);
        iPrintCentered("two", &at, &scale, 0.1f, font, 0);
    });
    // The earlier "loading" is gone too: the prints of a run phase take the place of what was
    // shown before it.
    ASSERT_EQ(texts(), (std::vector<std::string>{"one", "two"}));
    EXPECT_FLOAT_EQ(impact::Prints()[0].r, 1.f);
    EXPECT_FLOAT_EQ(impact::Prints()[0].a, 0.5f);
    EXPECT_TRUE(impact::Prints()[1].centred);
    i3ImpactRender();  // renders do not use up the queue
    i3ImpactRender();
    EXPECT_EQ(texts().size(), 2u);

    RunPhase([] {});  // a run phase that prints nothing clears them
    EXPECT_TRUE(texts().empty());

    RunPhase([&] { iPrint("three", &at, &scale, 0, font); });
    // Takes effect at once, without waiting for another run phase.
    iPrintsHide();
    EXPECT_TRUE(texts().empty());
}

TEST_F(EngineTest, TexturesShareDecodedPixels) {
    const auto red = ReadBytes("data/red.png");
    const auto green = ReadBytes("data/green.png");
    std::vector<EngineHandle> handles;
    for (int i = 0; i < 300; ++i) {
        // The same bytes under the same id, 300 times over, must be decoded once only.
        handles.push_back(iTextureCreateFromMemory(red.data(), int(red.size()), 1000005));
        handles.push_back(iTextureCreateFromMemory(green.data(), int(green.size()), 1000007));
    }
    handles.push_back(iTextureCreate("data/blue.png"));
    handles.push_back(iTextureCreate("data\\blue.png"));
    std::sort(handles.begin(), handles.end());
    // Sorting brings equal handles together, so std::unique returning the end proves that no two
    // are the same.
    EXPECT_EQ(std::unique(handles.begin(), handles.end()), handles.end());
    EXPECT_NE(handles.front(), 0);
    // 2 x 300 handles from memory and 2 from the file make 602, on three pictures: red, green and
    // blue, whose two path spellings count as one.
    EXPECT_EQ(impact::Live().textures, 602);
    EXPECT_EQ(impact::Live().decodedPictures, 3);

    // The pixels go with the last handle; a mesh keeps what it shows alive.
    const EngineHandle mesh = iMeshCreate("data/quad.x");
    const EngineHandle kept = iTextureCreateFromMemory(red.data(), int(red.size()), 1000005);
    iMeshTextureSet(mesh, kept);
    for (EngineHandle h : handles) iTextureDestroy(h);
    iTextureDestroy(kept);
    // Only the mesh still holds the red picture, since its own texture handle is destroyed as
    // well. A picture made from memory has no path and is named by its id.
    EXPECT_EQ(impact::Live().decodedPictures, 1);
    EXPECT_EQ(impact::Meshes()[0].texture, "id:1000005");
    iMeshDestroy(mesh);
    EXPECT_EQ(impact::Live().decodedPictures, 0);
}

TEST_F(EngineTest, MissingAndBrokenFilesGiveNoHandleAndAnEvent) {
    // Broken in different ways: a mesh with a negative size, a picture that is plain text and a
    // sound with a RIFF name but no proper contents.
    std::ofstream("data/bad.x") << "xquad\nsize -1 2\n";
    std::ofstream("data/bad.png") << "not a picture";
    std::ofstream("data/bad.wav") << "RIFF....WAVEjunk";
    using K = impact::EventKind;
    struct Case {
        const char* what;
        // The lambdas below capture nothing, so they turn into plain function pointers, and the
        // create calls with their differing arguments fit one signature.
        EngineHandle (*create)(const char*);
        const char* path;
        K kind;
    };
    // "data" is the folder that holds the files: a path that exists but cannot be read as a file
    // counts as missing, not as broken.
    const Case cases[] = {
        {"mesh", [](const char* p) { return iMeshCreate(p); }, "data\\nothing.x", K::MissingFile},
        {"mesh", [](const char* p) { return iMeshCreate(p); }, "data/bad.x", K::BadFile},
        {"sprite", [](const char* p) { return iSpriteCreate(p, 0); }, "data/nothing.x", K::MissingFile},
        {"texture", [](const char* p) { return iTextureCreate(p); }, "data/nothing.png", K::MissingFile},
        {"texture", [](const char* p) { return iTextureCreate(p); }, "data/bad.png", K::BadFile},
        {"texture", [](const char* p) { return iTextureCreate(p); }, "data", K::MissingFile},
        {"font", [](const char* p) { return iFontCreate(p, 0); }, "data/nothing.wid", K::MissingFile},
        {"font", [](const char* p) { return iFontCreate(p, 0); }, "data/red.png", K::BadFile},
        {"sound", [](const char* p) { return iSoundCreate(p, 0); }, "sound/nothing.wav", K::MissingFile},
        {"sound", [](const char* p) { return iSoundCreate(p, 0); }, "data/bad.wav", K::BadFile},
        {"particles", [](const char* p) { return iParticleCreate(p, 10); }, "data/no.png", K::MissingFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.path);
        EXPECT_EQ(c.create(c.path), 0);
        const auto events = impact::TakeEvents();
        // Exactly one event for each failure. Taking the events empties the list, so a case never
        // sees those of the one before.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, c.kind);
    }
    EXPECT_EQ(impact::Live().total(), 0);
    EXPECT_EQ(iTextureCreateFromMemory("junk", 4, 42), 0);
    EXPECT_EQ(impact::TakeEvents().at(0).kind, K::BadFile);
}

TEST_F(EngineTest, CloseDestroysEverythingAndReopenStartsFromNothing) {
    // Goes round three times so that anything left over by a close shows up in the zero counts at
    // the top of the next cycle.
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        EXPECT_EQ(impact::Live().total(), 0);
        EXPECT_EQ(impact::Live().decodedPictures, 0);
        Quad("data/red.png", 400, 300, 10, 10);
        iSpriteTextureSwap(iSpriteCreate("data/quad.x", 0), iTextureCreate("data/blue.png"));
        iFontCreate("data/font.wid", iCameraCreate(0, 0, 1, 1));
        iSoundPlay(iSoundCreate("data/beep.wav", 0), -1);
        iParticleEmitterCreate(iParticleCreate("data/green.png", 10));
        const impact::LiveCounts live = impact::Live();
        // Mesh, sprite and their two textures, font, camera, sound, particle system and emitter
        // make nine. The particle system loads its picture from a path without a texture handle,
        // so green.png adds to the decoded pictures only.
        EXPECT_EQ(live.total(), 9);
        EXPECT_EQ(live.decodedPictures, 4);  // three pictures and the font atlas
        i3ImpactClose();
        EXPECT_FALSE(impact::IsOpen());
        EXPECT_EQ(impact::Live().total(), 0);
        EXPECT_EQ(impact::Live().decodedPictures, 0);
        ASSERT_EQ(i3ImpactOpen(0, 0), 1);
        EXPECT_TRUE(i3ImpactIsInitializing());
    }
}

TEST_F(EngineTest, PictureShowsMeshesByPriorityTextAndSpritesOnTop) {
    // The red square spans x from 350 to 450 and the green one from 390 to 490. Probe x = 360 is
    // red alone, while x = 420 lies in the overlap, where the higher priority shows.
    Quad("data/red.png", 400, 300, 100, 100, 1);
    Quad("data/green.png", 440, 300, 100, 100, 2);  // drawn over the red one's right part
    Quad("data/green.png", 100, 100, 40, 40, 0);
    Quad("data/red.png", 100, 100, 40, 40, 1);  // same place, higher priority
    const EngineHandle cursor = iSpriteCreate("data/quad.x", 0);
    iSpriteTextureSwap(cursor, iTextureCreate("data/blue.png"));
    const Vec2 at{0, 0}, two{2, 2};  // world (0, 0) is pixel (400, 300)
    iSpriteLocationSet(cursor, &at);
    iSpriteScaleSet(cursor, &two);
    iSpriteShow(cursor);
    const EngineHandle font = iFontCreate("data/font.wid", 0);
    iPrintColorSet(1, 1, 0, 1);
    // One world unit is 25 pixels and y points up: x is 400 - 15 x 25 = 25 and y is 300 - 11 x 25
    // = 25.
    const Vec2 textAt{-15, 11}, one{1, 1};  // pixel (25, 25)
    iPrint("AxA", &textAt, &one, 0.2f, font);  // 'x' has no glyph: a gap

    const std::string png = (scratch_ / "scene.png").string();
    ASSERT_TRUE(impact::SavePicture(png.c_str()));
    struct Probe {
        int x, y;
        std::uint32_t rgb;
        const char* what;
    };
    const Probe full[] = {
        {360, 300, 0xff0000, "red mesh"},
        {420, 290, 0x00ff00, "green mesh over red"},
        {410, 310, 0x0000ff, "sprite over meshes"},
        {100, 100, 0xff0000, "priority beats creation"},
        {37, 37, 0xffff00, "first glyph in print colour"},
        {60, 37, 0x000000, "missing glyph leaves a gap"},
        {85, 37, 0xffff00, "third character after two advances"},
        {5, 5, 0x000000, "background"},
        {700, 500, 0x000000, "background"},
    };
    for (const Probe& p : full) EXPECT_EQ(PixelAt(png, p.x, p.y), p.rgb) << p.what;

    // The light dims meshes only.
    const Vec3 direction{1, -1, 1};
    const Color4 dim{0.49f, 0.49f, 0.49f, 0.3f};
    iLightDirectionalSet(&direction, &dim);
    ASSERT_TRUE(impact::SavePicture(png.c_str()));
    const std::uint32_t dimmed = PixelAt(png, 360, 300);
    // The quad faces the viewer and the light comes in at a slant, so only the z part of the
    // normalised direction counts: 0.49 x 1 / sqrt(3) x 255 is about 72. The colour's alpha of 0.3
    // has no part in it.
    EXPECT_NEAR(int(dimmed >> 16), 72, 2) << std::hex << dimmed;
    // The low 16 bits are green and blue, which a light cannot add to a pure red.
    EXPECT_EQ(dimmed & 0xffff, 0u);
    EXPECT_EQ(PixelAt(png, 410, 310), 0x0000ffu);
    EXPECT_EQ(PixelAt(png, 37, 37), 0xffff00u);
}

// A full-screen picture hides what is under it only where it is opaque.
TEST_F(EngineTest, FullScreenPictureHidesOnlyWhatItCovers) {
    // Green, with its top-left pixel transparent: 50 x 37.5 screen pixels.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 255, 0, 255));
    const SDL_Rect corner{0, 0, 1, 1};
    // SDL_FillRect stores the colour without blending, so this really writes alpha 0 over the
    // opaque green.
    SDL_FillRect(s, &corner, SDL_MapRGBA(s->format, 0, 0, 0, 0));
    IMG_SavePNG(s, "data/holed.png");
    SDL_FreeSurface(s);
    struct Case {
        const char* top;
        float alpha;
        std::uint32_t centre, corner;
    };
    // The corner probe at (10, 10) falls in the transparent pixel of holed.png, so the red beneath
    // must show there. Half-transparent green over red gives about 128 in both channels, 0x808000.
    const Case cases[] = {
        {"data/green.png", 1, 0x00ff00, 0x00ff00},
        {"data/holed.png", 1, 0x00ff00, 0xff0000},
        {"data/green.png", 0.5f, 0x808000, 0x808000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.top) + " alpha " + std::to_string(c.alpha));
        const EngineHandle under = Quad("data/red.png", 400, 300, 800, 600, 0);
        const EngineHandle top = Quad(c.top, 400, 300, 800, 600, 1);
        iMeshAlphaSet(top, c.alpha);
        const std::string png = (scratch_ / "cover.png").string();
        ASSERT_TRUE(impact::SavePicture(png.c_str()));
        // Compares channel by channel, as signed numbers, and lets each be off by 2 for rounding
        // in the blend. A difference of the packed values would let one channel spill into
        // another.
        const auto near = [](std::uint32_t a, std::uint32_t b) {
            for (int shift : {0, 8, 16})
                if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 2) return false;
            return true;
        };
        EXPECT_PRED2(near, PixelAt(png, 400, 300), c.centre);
        EXPECT_PRED2(near, PixelAt(png, 10, 10), c.corner);
        iMeshDestroy(under);
        iMeshDestroy(top);
    }
}

// Opaque panels side by side that cover the picture leave nothing of the
// black clear to see, so it is left out; a column between them is still
// cleared, not left from the frame before.
TEST_F(EngineTest, PanelsSideBySideCoverThePictureOrLeaveTheirGapBlack) {
    const std::string png = (scratch_ / "panels.png").string();
    // Fills the picture with red first, so that a pixel which the first pair of panels fails to
    // draw would show up red.
    const EngineHandle full = Quad("data/red.png", 400, 300, 800, 600);
    ASSERT_TRUE(impact::SavePicture(png.c_str()));
    iMeshDestroy(full);
    for (const int gap : {0, 1}) {
        SCOPED_TRACE(gap);
        const EngineHandle left = Quad("data/green.png", 200, 300, 400, 600);
        // With a gap of 1 the right panel starts at x = 401 and the left one ends after 399,
        // leaving column 400 bare. The frame before had green there, so black proves that it was
        // cleared.
        const EngineHandle right = Quad("data/green.png", 600 + gap, 300, 400, 600);
        ASSERT_TRUE(impact::SavePicture(png.c_str()));
        EXPECT_EQ(PixelAt(png, 399, 300), 0x00ff00u);
        EXPECT_EQ(PixelAt(png, 400, 300), gap ? 0u : 0x00ff00u);
        EXPECT_EQ(PixelAt(png, 799, 599), 0x00ff00u);
        iMeshDestroy(left);
        iMeshDestroy(right);
    }
}

TEST_F(EngineTest, RequestedPictureIsWrittenByTheNextRender) {
    Quad("data/red.png", 400, 300, 800, 600);
    const std::string png = (scratch_ / "frame.png").string();
    impact::headless::RequestPicture(png.c_str());
    i3ImpactMain();
    // A request alone, or the main step, writes nothing; the file appears with the render.
    EXPECT_FALSE(std::filesystem::exists(png));
    i3ImpactRender();
    EXPECT_EQ(PixelAt(png, 0, 0), 0xff0000u);
    EXPECT_EQ(PixelAt(png, 799, 599), 0xff0000u);
}

TEST_F(EngineTest, ParticlesMoveFadeAndDie) {
    const EngineHandle system = iParticleCreate("data/green.png", 3);
    const EngineHandle emitter = iParticleEmitterCreate(system);
    const Vec3 up{0, 1, 0}, at{0, 0, 0};
    const Vec2 size{1, 1};
    // Both values of each pair are equal here and below, so the particles do not spread and the
    // probes can stay on column 400.
    iParticleEmitterDirectionSet(emitter, &up, &up);
    iParticleEmitterSpeedSet(emitter, 37.5f, 37.5f);  // half a unit, 4 pixels, a run phase
    iParticleEmitterLocationSet(emitter, &at);
    iParticleEmitterScaleSet(emitter, &size, &size);
    iParticleLifeTimeSet(system, 0.5f);
    iParticleShow(system);
    iParticleEmitterEmit(emitter, 10, 1);  // only three fit

    const std::string png = (scratch_ / "particles.png").string();
    ASSERT_TRUE(impact::SavePicture(png.c_str()));
    EXPECT_EQ(PixelAt(png, 400, 300), 0x00ff00u);
    for (int i = 0; i < 10; ++i) RunPhase([] {});
    ASSERT_TRUE(impact::SavePicture(png.c_str()));
    // SavePicture does not move the particles; only the ten run phases do.
    EXPECT_EQ(PixelAt(png, 400, 300), 0u);  // moved up by 40 pixels, fading
    const std::uint32_t faded = PixelAt(png, 400, 260);
    // Ten run phases are 0.13 s of a 0.5 s life, so the green has dropped below full but is still
    // above half.
    EXPECT_GT(faded, 0x008000u);
    EXPECT_LT(faded, 0x00ff00u);
    for (int i = 0; i < 30; ++i) RunPhase([] {});
    ASSERT_TRUE(impact::SavePicture(png.c_str()));
    // 40 run phases are 0.53 s in all. A particle still alive would have climbed 40 x 4 = 160
    // pixels, to y = 140, so that is where to look for one.
    EXPECT_EQ(PixelAt(png, 400, 140), 0u);  // past its life time
}

}  // namespace
}  // namespace impact_test
