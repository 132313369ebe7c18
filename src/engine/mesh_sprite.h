// Every picture of the game is a textured quad placed by screen pixels: an
// 800 x 600 grid, origin top left, y downwards. TMeshSprite is one quad with
// its texture, TMeshButton two stacked quads whose upper one glows.
//
// The objects are plain records of engine handles: cheap to copy, hold by
// value or by pointer. They do not release anything on their own; Release
// does (and clears the handles, so a second Release does nothing). After the
// engine is closed and opened again the old handles mean nothing: the owner
// simply creates again over them.
#pragma once

#include <cstdint>

#include "engine/texture_pack.h"
#include "engine/vec.h"

// Screen point (x, y) -> engine location ((x - 400) / 8, (300 - y) / 8, 1).
void PlaceMesh(EngineHandle mesh, float x, float y);
// Size w x h pixels -> engine scale (w * 20 / 256, h * 20 / 256, 1).
void ScaleMesh(EngineHandle mesh, float width, float height);
// The screen point of the mesh's centre, read back from the engine.
float MeshCentreX(EngineHandle mesh);
float MeshCentreY(EngineHandle mesh);

// World units (x -16..16, y 12..-12) to screen pixels, for level objects
// placing their meshes; worked in double, as the objects' positions are.
inline float WorldToScreenX(double x) { return static_cast<float>((x + 16.0) / 32.0 * 800.0); }
inline float WorldToScreenY(double y) { return static_cast<float>((12.0 - y) / 24.0 * 600.0); }

class TMeshSprite {
public:
    EngineHandle mesh = 0;
    EngineHandle texture = 0;  // owned; 0 when created empty

    // A quad of data/sprite.x showing the picture, width x height pixels,
    // centred on (x, y) when atCentre is non-zero, else with (x, y) its top-left.
    void CreateFromFile(const char* imagePath, float x, float y, float width, float height,
                        int priority, int atCentre);
    // The same with the picture from a texture pack's entry.
    void CreateFromPack(const char* packPath, std::uint16_t entryIndex, int textureId, float x,
                        float y, float width, float height, int priority, int atCentre);
    // A quad without texture, scale or location: it shows pictures owned by
    // others, swapped in with iMeshTextureSwap.
    void CreateEmpty(int priority);
    void Release();
    void Show();
    void Hide();
    void SetAlpha(float alpha);
};

inline float MeshCentreX(const TMeshSprite& sprite) { return MeshCentreX(sprite.mesh); }
inline float MeshCentreY(const TMeshSprite& sprite) { return MeshCentreY(sprite.mesh); }

class TMeshButton {
public:
    TMeshSprite glow;  // upper quad, faded in while highlighted
    TMeshSprite base;  // lower quad
    float glowAlpha = 0;     // 0..0.99
    std::int32_t glowDirection = -1;  // 1 fading in, -1 fading out
    float x = 0, y = 0, width = 0, height = 0;  // as given at creation, screen pixels
    float insetX = 0, insetY = 0;               // margins left out of hit tests

    void Create(const char* packPath, std::uint16_t baseEntry, std::uint16_t glowEntry,
                int baseTextureId, int glowTextureId, float x, float y, float width, float height,
                int priority, int atCentre);
    void Release();  // both quads
    void Show();
    void Hide();
    void HighlightOn();
    void HighlightOff();
    // Once a frame: the glow moves 0.02 up or 0.01 down within 0..0.99.
    void Update();
    void SetBaseAlpha(float alpha);
    void SetAlpha(float alpha);  // glow and base alike (panel fades)
    void SetInsets(float insetX, float insetY);
    // Strictly inside the rectangle less the insets; the rectangle is read as
    // top-left and size whatever atCentre was at creation.
    bool Contains(int px, int py) const;
};
