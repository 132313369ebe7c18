// assetgen --out DIR [--sheets DIR] [--icons DIR]
// Writes every picture, pack, font, mesh and sound the game reads under
// DIR/data and DIR/sound; with --sheets, also one contact sheet per pack;
// with --icons, the menu entry's icons (128 and 256 px, and scalable).
// The output is the same, byte for byte, on every run.
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>

#include "assetgen/art.h"
#include "assetgen/formats.h"
#include "assetgen/manifest.h"

namespace assets {
namespace {

// Ties each pack path in the manifest to the function that draws it. The match is exact, so a pack
// added to the manifest without a line here stops the run with an exception.
Images DrawPack(const std::string& path) {
    if (path == "data/ProgressBar.dat") return ProgressBarPack();
    if (path == "data/Background.dat") return BackgroundPack();
    if (path == "data/Numbers.dat") return NumbersPack();
    if (path == "data/MainMenu.dat") return MainMenuPack();
    if (path == "data/Forms.dat") return FormsPack();
    if (path == "data/GameBack.dat") return GameBackPack();
    if (path == "data/Interface.dat") return InterfacePack();
    if (path == "data/Lifes.dat") return LifesPack();
    if (path == "data/Platforms.dat") return PlatformsPack();
    if (path == "data/Bonuses.dat") return BonusesPack();
    if (path == "data/Graves.dat") return GravesPack();
    if (path == "data/Zombie.dat") return ZombiePack();
    if (path == "data/Witch.dat") return WitchPack();
    if (path == "data/Skelet.dat") return SkeletPack();
    if (path == "data/Hero.dat") return HeroPack();
    throw std::runtime_error("no art for " + path);
}

// Stops the run when a picture's size differs from the manifest by even one pixel, naming the file
// and both sizes.
void CheckSize(const std::string& what, const Image& img, Size want) {
    if (img.w() != want.w || img.h() != want.h)
        throw std::runtime_error(what + ": drawn " + std::to_string(img.w()) + "x" +
                                 std::to_string(img.h()) + ", want " + std::to_string(want.w) +
                                 "x" + std::to_string(want.h));
}

Image DrawPicture(const std::string& path, const std::map<std::string, Images>& packs) {
    if (path == "data/loading.jpg") return LoadingPicture();
    if (path == "data/GameOver.png") return GameOverPicture();
    if (path == "data/cursor.png") return CursorPicture();
    if (path == "data/splash.png") return SplashPicture();
    if (path == "data/icon.png") return IconPicture();
    // True only for paths that begin with this prefix, so data/GameOver.png would not match even
    // if it were tested here.
    if (path.rfind("data/Over", 0) == 0) {
        // These lookups throw if a pack is absent, so the five packs have to be drawn before any
        // help page.
        HelpArt art{packs.at("data/Hero.dat"), packs.at("data/Zombie.dat"),
                    packs.at("data/Witch.dat"), packs.at("data/Skelet.dat"),
                    packs.at("data/Bonuses.dat")};
        // The prefix has nine characters, so index 9 holds the page digit: data/Over3.png gives
        // page 3.
        return HelpPage(path[9] - '0', art);
    }
    throw std::runtime_error("no art for " + path);
}

// Draws the packs first and keeps them, since the help pages and contact sheets reuse their
// pictures. Each file is written as soon as it is ready, so an exception leaves the earlier files
// in place and the later ones unwritten.
void Run(const std::string& outDir, const std::string& sheetDir, const std::string& iconDir) {
    Output out(outDir);
    std::map<std::string, Images> packs;
    for (const PackSpec& pack : kPacks) {
        Images imgs = DrawPack(pack.path);
        // Checked before the loop, which indexes the manifest's sizes by picture number and would
        // otherwise run past their end.
        if (imgs.size() != pack.entries.size())
            throw std::runtime_error(std::string(pack.path) + ": drew " + std::to_string(imgs.size()) +
                                     " entries, want " + std::to_string(pack.entries.size()));
        std::vector<Bytes> pngs;
        for (size_t i = 0; i < imgs.size(); ++i) {
            CheckSize(std::string(pack.path) + " entry " + std::to_string(i), imgs[i], pack.entries[i]);
            pngs.push_back(imgs[i].Png());
        }
        out.Write(pack.path, Pack(pngs));
        // The move comes last because it empties imgs, which the encoding above still needs.
        packs.emplace(pack.path, std::move(imgs));
    }
    for (const PictureSpec& pack : kPictures) {
        Image img = DrawPicture(pack.path, packs);
        CheckSize(pack.path, img, pack.size);
        std::string p = pack.path;
        // The file's extension picks the encoder; 90 is the JPEG quality.
        out.Write(p, p.ends_with(".jpg") ? Jpeg(img, 90) : img.Png());
    }
    out.Write(kFirstFont, MenuFont());
    out.Write(kSecondFont, ClockFont());
    const std::string mesh = "xquad\nsize 1.6 1.6\n";
    out.Write(kMesh, Bytes(mesh.begin(), mesh.end()));
    Image blob = ParticleBlob();
    CheckSize(kParticle, blob, kParticleSize);
    out.Write(kParticle, Dds(blob));
    for (auto& [path, bytes] : AllSounds()) out.Write(path, bytes);

    if (!iconDir.empty()) {
        // A separate root, so the icons land directly in that folder rather than under data.
        Output icons(iconDir);
        for (int size : {128, 256})
            icons.Write("icon-" + std::to_string(size) + ".png", IconPicture(size).Png());
        icons.Write("icon.svg", IconSvg());
    }
    if (!sheetDir.empty()) {
        Output sheets(sheetDir);
        for (const PackSpec& pack : kPacks) {
            std::string name = pack.path;
            // Drops the 5 characters of the folder and the 4 of the extension, 9 in all:
            // data/Hero.dat has 13 characters, so 4 remain, Hero.
            name = name.substr(5, name.size() - 9);  // data/<name>.dat
            sheets.Write(name + ".png", ContactSheet(pack.path, packs.at(pack.path)).Png());
        }
    }
}

}  // namespace
}  // namespace assets

int main(int argc, char** argv) {
    std::string outDir, sheetDir, iconDir;
    for (int i = 1; i < argc; ++i) {
        // A flag given last, without a value, fails the length test and ends in the usage message.
        // If a flag is repeated, the last value counts.
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) outDir = argv[++i];
        else if (std::strcmp(argv[i], "--sheets") == 0 && i + 1 < argc) sheetDir = argv[++i];
        else if (std::strcmp(argv[i], "--icons") == 0 && i + 1 < argc) iconDir = argv[++i];
        else {
            std::fprintf(stderr, "usage: assetgen --out DIR [--sheets DIR] [--icons DIR]\n");
            return 2;
        }
    }
    // Only the output folder is required. Usage errors return 2, a failed run 1.
    if (outDir.empty()) {
        std::fprintf(stderr, "usage: assetgen --out DIR [--sheets DIR] [--icons DIR]\n");
        return 2;
    }
    // The result is kept rather than returned from the handler, so that the cleanup below also
    // runs after a failure.
    int rc = 0;
    try {
        assets::Run(outDir, sheetDir, iconDir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "assetgen: %s\n", e.what());
        rc = 1;
    }
    // Release the font caches so leak checkers see a clean exit.
    cairo_debug_reset_static_data();
    // Fontconfig goes last, because cairo's font caches hold fontconfig objects until they are
    // reset. Run has ended by now, so its own images are already gone.
    FcFini();
    return rc;
}
