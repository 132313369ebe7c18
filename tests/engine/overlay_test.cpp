// Mesh sprites, mesh buttons and texture packs on the headless engine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/mesh_sprite.h"
#include "engine/texture_pack.h"
#include "impact/scene_view.h"
#include "platform/headless.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that can't be opened gives an empty result and no error, which is why SetUp asserts that
// both pictures hold bytes.
Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Relative paths land in the test's scratch folder, because SetUp makes that the working
// directory. An existing file is replaced.
void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Writes little-endian and grows the buffer when needed. The cast to unsigned keeps the shifts
// well defined for negative values: -8 is stored as F8 FF FF FF.
void Put32(Bytes& b, std::size_t at, std::int32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(std::uint32_t(v) >> (8 * i));
}

// A pack from a directory of (offset, length) pairs and the bytes after it.
Bytes Pack(const std::vector<std::pair<std::int32_t, std::int32_t>>& directory, const Bytes& body) {
    // Offsets count from the start of the file, not of the body: with two entries the directory
    // takes 2 * 8 = 16 bytes, so the first body byte is at 16. Pairs are written unchecked, which
    // lets tests build broken directories.
    Bytes b;
    for (std::size_t k = 0; k < directory.size(); ++k) {
        Put32(b, 8 * k, directory[k].first);
        Put32(b, 8 * k + 4, directory[k].second);
    }
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Every test gets its own scratch folder as working directory and a freshly opened headless
// engine. Tests write packs there, drive the sprite and button code, then read the outcome back
// through the impact views and live counts.
class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::Init(plat::Backend::Headless);
        plat::headless::Reset();
        // Both pictures are read before the working directory changes, so a relative game folder
        // still resolves.
        picture = ReadFile(fs::path(BRIM_GAME_DIR) / "data" / "cursor.png");
        otherPicture = ReadFile(fs::path(BRIM_GAME_DIR) / "data" / "splash.png");
        ASSERT_FALSE(picture.empty());
        ASSERT_FALSE(otherPicture.empty());
        // The process id and test name keep test processes running side by side out of each
        // other's files.
        scratch = fs::temp_directory_path() /
                  ("overlay-test-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(scratch / "data");
        previous = fs::current_path();
        fs::current_path(scratch);
        std::ofstream("data/sprite.x") << "xquad\nsize 1.6 1.6\n";
        WriteFile("data/picture.png", picture);
        ASSERT_EQ(i3ImpactOpen(0, 0), 1);
        impact::TakeEvents();
    }
    void TearDown() override {
        i3ImpactClose();
        // The folder must stop being the working directory before it is deleted; some systems
        // refuse to remove it otherwise, and later relative paths would have nowhere to resolve.
        fs::current_path(previous);
        fs::remove_all(scratch);
    }

    // The button pack: entry 0 base, entry 1 glow.
    void WriteButtonPack() {
        // With a picture of n bytes, the base starts right after the 16-byte directory and the
        // glow at 16 + n.
        const auto n = std::int32_t(picture.size());
        Bytes body = picture;
        body.insert(body.end(), otherPicture.begin(), otherPicture.end());
        WriteFile("data/Buttons.dat",
                  Pack({{16, n}, {16 + n, std::int32_t(otherPicture.size())}}, body));
    }

    // Returns a copy of the mesh's state at this moment, so a test has to call it again after each
    // change. An unknown handle records a failure and yields a default view, letting the test run
    // on.
    static impact::MeshView View(EngineHandle mesh) {
        for (const auto& m : impact::Meshes()) {
            if (m.handle == mesh) return m;
        }
        ADD_FAILURE() << "no mesh " << mesh;
        return {};
    }

    // Raw file bytes of two different pictures, so a test can tell which pack entry it was given.
    Bytes picture, otherPicture;
    fs::path scratch, previous;
};

// ---- Placing ----------------------------------------------------------------

TEST_F(OverlayTest, PlacementFromScreenPixels) {
    struct Case {
        float x, y, w, h;
        int atCentre;
        float left, top;  // where the picture lands
    } cases[] = {
        {0, 0, 800, 600, 0, 0, 0},      // the full screen: centre (0, 0) in the engine
        {100, 50, 64, 32, 0, 100, 50},  // (x, y) the top-left corner
        {100, 50, 64, 32, 1, 68, 34},   // (x, y) the centre
        {-30, 590, 61, 21, 0, -30, 590},  // partly off screen, odd sizes
    };
    // In the centred case the corner is worked out from the size: 100 - 64 / 2 = 68 and 50 - 32 /
    // 2 = 34. The other cases keep (x, y) as the corner.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " atCentre " << c.atCentre);
        TMeshSprite sprite;
        sprite.CreateFromFile("data/picture.png", c.x, c.y, c.w, c.h, 3, c.atCentre);
        ASSERT_NE(sprite.mesh, 0);
        ASSERT_NE(sprite.texture, 0);
        auto view = View(sprite.mesh);
        EXPECT_FLOAT_EQ(view.left, c.left);
        EXPECT_FLOAT_EQ(view.top, c.top);
        EXPECT_FLOAT_EQ(view.width, c.w);
        EXPECT_FLOAT_EQ(view.height, c.h);
        EXPECT_EQ(view.priority, 3);
        EXPECT_FALSE(view.visible);  // shown only when asked
        // The centre comes back in screen pixels whichever way the sprite was placed. The
        // odd-sized case needs the half pixel: -30 + 61 / 2 = 0.5, so rounding to whole pixels
        // would fail.
        EXPECT_FLOAT_EQ(MeshCentreX(sprite.mesh), c.left + c.w / 2);
        EXPECT_FLOAT_EQ(MeshCentreY(sprite.mesh), c.top + c.h / 2);
        sprite.Release();
    }

    // The engine's own numbers for the full-screen sprite.
    TMeshSprite full;
    full.CreateFromFile("data/picture.png", 0, 0, 800, 600, 0, 0);
    Vec3 at{};
    iMeshLocation(full.mesh, &at);
    EXPECT_FLOAT_EQ(at.x, 0);
    EXPECT_FLOAT_EQ(at.y, 0);
    EXPECT_FLOAT_EQ(at.z, 1);
    // Given the sprite itself, the helpers answer in the same pixels: the engine's (0, 0) is the
    // middle of the 800 by 600 screen, (400, 300).
    EXPECT_FLOAT_EQ(MeshCentreX(full), 400);
    EXPECT_FLOAT_EQ(MeshCentreY(full), 300);
}

// ---- Ownership ----------------------------------------------------------------

TEST_F(OverlayTest, ReleaseFreesWhatTheSpriteOwns) {
    TMeshSprite full;
    full.CreateFromFile("data/picture.png", 0, 0, 10, 10, 0, 0);
    EXPECT_EQ(impact::Live().meshes, 1);
    EXPECT_EQ(impact::Live().textures, 1);
    full.Release();
    full.Release();  // a second Release does nothing
    EXPECT_EQ(impact::Live().total(), 0);
    EXPECT_EQ(full.mesh, 0);

    // An empty sprite shows a texture someone else owns and frees only its mesh.
    EngineHandle shared = iTextureCreate("data/picture.png");
    TMeshSprite empty;
    empty.CreateEmpty(7);
    EXPECT_EQ(empty.texture, 0);
    EXPECT_EQ(View(empty.mesh).priority, 7);
    // The swap changes what the mesh shows without handing the texture to the sprite. Release
    // therefore leaves one live texture, and the code that created it has to destroy it.
    iMeshTextureSwap(empty.mesh, shared);
    EXPECT_EQ(View(empty.mesh).texture, "data/picture.png");
    empty.Release();
    EXPECT_EQ(impact::Live().meshes, 0);
    EXPECT_EQ(impact::Live().textures, 1);
    iTextureDestroy(shared);
}

// ---- Buttons ------------------------------------------------------------------

TEST_F(OverlayTest, ButtonCreationAndGlowTiming) {
    WriteButtonPack();
    TMeshButton button;
    // A button is two meshes from two pack entries, with the glow one priority above the base (10
    // and 11). The two identifiers name the textures, and the backslash path opens the same pack.
    button.Create("data\\Buttons.dat", 0, 1, 501, 502, 200, 100, 160, 40, 10, 0);
    EXPECT_EQ(View(button.base.mesh).texture, "id:501");
    EXPECT_EQ(View(button.glow.mesh).texture, "id:502");
    EXPECT_EQ(View(button.base.mesh).priority, 10);
    EXPECT_EQ(View(button.glow.mesh).priority, 11);
    EXPECT_FLOAT_EQ(View(button.base.mesh).alpha, 0.9f);
    EXPECT_FLOAT_EQ(View(button.glow.mesh).alpha, 0.0f);
    EXPECT_FLOAT_EQ(button.glowAlpha, 0.0f);
    EXPECT_EQ(button.glowDirection, -1);

    // Up in 50 frames, down in 99.
    button.HighlightOn();
    // The counts fit steps of 0.02 up and 0.01 down. After 49 updates the glow is near 0.98, and
    // the 50th is held at 0.99 instead of reaching 1. Going down, 98 updates leave about 0.01 and
    // the 99th ends the fade. Changing either step or the ceiling moves these counts.
    for (int i = 0; i < 49; ++i) button.Update();
    EXPECT_LT(button.glowAlpha, 0.99f);
    button.Update();
    EXPECT_FLOAT_EQ(button.glowAlpha, 0.99f);
    button.Update();
    EXPECT_FLOAT_EQ(button.glowAlpha, 0.99f);
    EXPECT_FLOAT_EQ(View(button.glow.mesh).alpha, 0.99f);

    button.HighlightOff();
    for (int i = 0; i < 98; ++i) button.Update();
    EXPECT_GT(button.glowAlpha, 0.0f);
    button.Update();
    // An exact comparison, unlike the ones on the way up: the fade has to finish at zero itself,
    // not at a small rounding remainder.
    EXPECT_EQ(button.glowAlpha, 0.0f);
    EXPECT_EQ(View(button.glow.mesh).alpha, 0.0f);

    // This sets both meshes at once, overriding the base's 0.9 and the glow's faded-out 0.
    button.SetAlpha(0.5f);
    EXPECT_FLOAT_EQ(View(button.glow.mesh).alpha, 0.5f);
    EXPECT_FLOAT_EQ(View(button.base.mesh).alpha, 0.5f);
    button.Show();
    EXPECT_TRUE(View(button.base.mesh).visible);
    EXPECT_TRUE(View(button.glow.mesh).visible);

    button.Release();
    EXPECT_EQ(impact::Live().total(), 0);
}

TEST_F(OverlayTest, ContainsIsStrictAndHonoursInsets) {
    WriteButtonPack();
    TMeshButton button;
    // Made at its centre: the hit rectangle is still (x, y) as top-left.
    button.Create("data/Buttons.dat", 0, 1, 501, 502, 100, 50, 200, 40, 0, 1);
    // The first inset trims left and right, the second top and bottom. The rectangle 100..300 by
    // 50..90 shrinks to 110..290 by 55..85 with the edges excluded, so (111, 56) and (289, 84) are
    // the outermost pixels that hit.
    button.SetInsets(10, 5);
    struct Case {
        int px, py;
        bool inside;
    } cases[] = {
        {200, 70, true},  {111, 56, true},  {289, 84, true},
        {110, 70, false}, {290, 70, false},  // on the inset edges
        {200, 55, false}, {200, 85, false},
        {100, 70, false}, {105, 70, false},  // the full rectangle's edge, inside the inset
        {60, 40, false},                     // where the picture is drawn (centred)
    };
    // Drawn centred on (100, 50), the picture covers 0..200 by 30..70, so (60, 40) lies on it and
    // still misses: hits follow the position passed to Create, not the drawn place.
    for (const auto& c : cases) {
        EXPECT_EQ(button.Contains(c.px, c.py), c.inside) << c.px << "," << c.py;
    }
    // New insets replace the old ones. At zero the full rectangle counts, still without its edges:
    // x runs from 101 to 299 and y from 51 to 89.
    button.SetInsets(0, 0);
    EXPECT_FALSE(button.Contains(100, 70));
    EXPECT_TRUE(button.Contains(101, 51));
    EXPECT_FALSE(button.Contains(300, 90));
    EXPECT_TRUE(button.Contains(299, 89));
    button.Release();
}

// ---- Packs --------------------------------------------------------------------

TEST_F(OverlayTest, PackEntriesAreFoundByTheirDirectory) {
    // Entry 0's data lies after entry 1's; a gap of junk sits between.
    const auto a = std::int32_t(picture.size()), b = std::int32_t(otherPicture.size());
    Bytes body = otherPicture;
    body.insert(body.end(), {0xEE, 0xEE, 0xEE});
    body.insert(body.end(), picture.begin(), picture.end());
    // The other picture's b bytes start at 16 and three junk bytes follow, so entry 0 starts at 16
    // + b + 3. A reader that added up lengths in directory order, ignoring the offsets, would
    // return the wrong bytes.
    WriteFile("data/Mixed.dat", Pack({{16 + b + 3, a}, {16, b}}, body));

    PackEntryData first, second;
    ReadPackEntry("data/Mixed.dat", 0, first);
    ReadPackEntry("data\\Mixed.dat", 1, second);
    // The sizes are asserted first because memcmp below reads that many bytes from each block.
    ASSERT_EQ(first.size, a);
    ASSERT_EQ(second.size, b);
    EXPECT_EQ(0, std::memcmp(first.data.get(), picture.data(), picture.size()));
    EXPECT_EQ(0, std::memcmp(second.data.get(), otherPicture.data(), otherPicture.size()));

    // The same entry twice: two textures, one identifier, one decode.
    EngineHandle t1 = LoadPackTexture("data/Mixed.dat", 0, 777);
    EngineHandle t2 = LoadPackTexture("data/Mixed.dat", 0, 777);
    ASSERT_NE(t1, 0);
    ASSERT_NE(t2, 0);
    // Each load hands out its own handle, to be freed separately, while the decoded picture behind
    // them is shared.
    EXPECT_NE(t1, t2);
    EXPECT_EQ(impact::Live().textures, 2);
    EXPECT_EQ(impact::Live().decodedPictures, 1);
    TMeshSprite s1, s2;
    s1.CreateEmpty(0);
    s2.CreateEmpty(0);
    // A texture's name is read through a mesh that shows it, hence the two empty sprites.
    iMeshTextureSet(s1.mesh, t1);
    iMeshTextureSet(s2.mesh, t2);
    EXPECT_EQ(View(s1.mesh).texture, "id:777");
    EXPECT_EQ(View(s2.mesh).texture, "id:777");
}

TEST_F(OverlayTest, MissingPackGivesNothingAndTheProgramGoesOn) {
    // 0 is the handle for no texture. ReadPackEntry reports failure only by leaving the record as
    // it was, here null and 0.
    EXPECT_EQ(LoadPackTexture("data/Missing.dat", 0, 1), 0);
    PackEntryData entry;
    ReadPackEntry("data/Missing.dat", 0, entry);
    EXPECT_EQ(entry.data, nullptr);
    EXPECT_EQ(entry.size, 0);

    // A sprite from it still has its mesh, showing nothing.
    TMeshSprite sprite;
    // The mesh is made even when the texture can't be, so callers can go on placing and releasing
    // the sprite. Release has to cope with a texture of 0.
    sprite.CreateFromPack("data/Missing.dat", 3, 42, 0, 0, 10, 10, 0, 0);
    EXPECT_NE(sprite.mesh, 0);
    EXPECT_EQ(sprite.texture, 0);
    EXPECT_EQ(View(sprite.mesh).texture, "");
    sprite.Release();
    EXPECT_EQ(impact::Live().total(), 0);
}

TEST_F(OverlayTest, HostilePacksGiveNothing) {
    // 16 bytes of directory, then 8 bytes of data: a 24-byte file.
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* what;
        std::int32_t offset, length;
        std::uint16_t index;
    } cases[] = {
        {"directory entry beyond the file", 16, 8, 3},
        {"directory entry cut by the end", 16, 8, 2},
        {"highest entry number", 16, 8, 65535},
        {"negative offset", -8, 8, 0},
        {"negative length", 16, -1, 0},
        {"offset past the end", 1000, 8, 0},
        {"data starting at the end", 24, 8, 0},
        {"length of two gigabytes", 16, INT_MAX, 0},
        {"offset and length overflowing", INT_MAX, INT_MAX, 0},
    };
    // Index 3 needs directory bytes 24 to 31, which begin where the 24-byte file ends. An offset
    // of 24 likewise has no first byte to read. INT_MAX + INT_MAX wraps to -2 in 32 bits, so an
    // end computed that way would look as if it lay inside the file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = Pack({{c.offset, c.length}, {16, 8}}, data);
        // Index 2 would use bytes 16 to 23. Cut to 20 bytes, the file still has that record's
        // offset but not its length; uncut, data bytes would pass for a record.
        if (std::string(c.what) == "directory entry cut by the end") file.resize(20);
        WriteFile("data/Hostile.dat", file);

        // A fresh record for each case, since a failed read leaves the old contents in place and
        // would hide the result.
        PackEntryData entry;
        ReadPackEntry("data/Hostile.dat", c.index, entry);
        EXPECT_EQ(entry.data, nullptr);
        EXPECT_EQ(entry.size, 0);
        EXPECT_EQ(LoadPackTexture("data/Hostile.dat", c.index, 9), 0);
    }
    // None of the refused loads may leave a texture behind.
    EXPECT_EQ(impact::Live().textures, 0);

    // An empty file has no directory at all.
    WriteFile("data/Empty.dat", {});
    EXPECT_EQ(LoadPackTexture("data/Empty.dat", 0, 9), 0);
}

TEST_F(OverlayTest, DataRunningPastTheEndIsZeroFilled) {
    // Starts inside the file, ends 4 bytes beyond it: read as far as it goes.
    WriteFile("data/Short.dat", Pack({{8, 12}}, {9, 8, 7, 6, 5, 6, 7, 8}));
    PackEntryData entry;
    ReadPackEntry("data/Short.dat", 0, entry);
    // The size is the directory's 12, not the 8 bytes present. The file is 16 bytes long and the
    // entry covers 8 to 19, so the last four come out as zeros. Only the start has to lie inside
    // the file for a modest length like this.
    ASSERT_EQ(entry.size, 12);
    EXPECT_EQ(Bytes(entry.data.get(), entry.data.get() + 12),
              (Bytes{9, 8, 7, 6, 5, 6, 7, 8, 0, 0, 0, 0}));

    // A record filled before keeps its block when a later read finds nothing.
    ReadPackEntry("data/Short.dat", 5, entry);
    // Entry 5's record would start at byte 40 of a 16-byte file, so nothing is read. Code that
    // reuses a record can't take a non-zero size as proof that the latest read worked.
    EXPECT_EQ(entry.size, 12);
}

TEST_F(OverlayTest, ScreenSpriteShowsItsPicture) {
    EngineHandle sprite = CreateScreenSprite("data/sprite.x", "data\\picture.png", 1, 1);
    ASSERT_NE(sprite, 0);
    auto sprites = impact::Sprites();
    // Asserted, not expected, because the lines below index the first element. The texture name
    // shows the backslash path turned into forward slashes, and the new sprite starts hidden.
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0].texture, "data/picture.png");
    EXPECT_FALSE(sprites[0].visible);
}

}  // namespace
