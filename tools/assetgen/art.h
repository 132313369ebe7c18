// The art families. Each function draws the pictures of one pack, in entry
// order, at the pixel size the game draws them, or one picture file.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "assetgen/canvas.h"

namespace assets {

using Images = std::vector<Image>;

// Paints `src` into the box (x, y, w, h), keeping its aspect, centred.
void PaintFitted(cairo_t* cr, const Image& src, double x, double y, double w, double h,
                 double alpha = 1.0);

// menus.cpp
Images MainMenuPack();
Images FormsPack();
Images ProgressBarPack();
Image CursorPicture();
// The window and menu-entry icon at size x size pixels; the same drawing as
// an SVG document for the scalable icon.
Image IconPicture(int size = 64);
Bytes IconSvg();
Image SplashPicture();
Image GameOverPicture();

// backgrounds.cpp
Image NightScene(int w, int h, bool withTitle);  // the main menu's backdrop
Images BackgroundPack();
Images GameBackPack();
Images PlatformsPack();
Images GravesPack();
Image LoadingPicture();
Image ParticleBlob();

// hud.cpp
Images InterfacePack();
void Stake(cairo_t* cr, double cx, double cy, double len, double thick);  // points right
void HeroHead(cairo_t* cr, double cx, double cy, double size);
Images LifesPack();
Images NumbersPack();
Images BonusesPack();

// characters.cpp
Images HeroPack();
Images ZombiePack();
Images WitchPack();
Images SkeletPack();

// help.cpp: the five help pages, illustrated with the game's own pictures.
struct HelpArt {
    const Images& hero;
    const Images& zombie;
    const Images& witch;
    const Images& skelet;
    const Images& bonuses;
};
Image HelpPage(int page, const HelpArt& art);

// fonts.cpp: the two .wid fonts.
Bytes MenuFont();
Bytes ClockFont();

// sounds.cpp: every sound file, path and bytes.
std::vector<std::pair<std::string, Bytes>> AllSounds();

// sheets.cpp: one picture showing every entry of a pack with its number.
Image ContactSheet(const std::string& title, const Images& entries);

}  // namespace assets
