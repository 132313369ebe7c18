/*
 * Shows flat pictures as textured quads, placed in pixels of an 800 by 600 screen and converted
 * here to engine units. A TMeshSprite owns its mesh and the texture it loaded, so one of the
 * Create functions comes before use and Release at the end. A TMeshButton lays a glow sprite over
 * a base sprite of the same size; the highlight calls only set a direction, and Update moves the
 * fade by one step a call.
 */
#include "engine/mesh_sprite.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kQuadMesh = "data/sprite.x";

// Meshes are placed by their centre, so a corner position is moved by half the size: 0, 0 at 800
// by 600 becomes 400, 300.
void Position(EngineHandle mesh, float x, float y, float width, float height, int atCentre) {
    ScaleMesh(mesh, width, height);
    if (atCentre != 0) {
        PlaceMesh(mesh, x, y);
    } else {
        PlaceMesh(mesh, x + width / 2, y + height / 2);
    }
}

void Finish(EngineHandle mesh, int priority) {
    iMeshRenderPrioritySet(mesh, priority);
    iMeshRenderModeSet(mesh, 5, 6, 0, -1);
}

}  // namespace

// Eight pixels make one unit, the origin is the middle of the screen and y points up: pixel 800,
// 600 becomes 50, -37.5.
void PlaceMesh(EngineHandle mesh, float x, float y) {
    Vec3 location = MakeVec3((x - 400) / 8, (300 - y) / 8, 1);
    iMeshLocationSet(mesh, &location);
}

// A size of 256 pixels gives a scale of 20, and 800 gives 62.5.
void ScaleMesh(EngineHandle mesh, float width, float height) {
    iMeshScaleSet(mesh, width * 20 / 256, height * 20 / 256, 1);
}

// Undoes PlaceMesh: -0.5 gives 396. The answer is the centre even for a sprite placed by its
// corner.
float MeshCentreX(EngineHandle mesh) {
    Vec3 location = MakeVec3(0, 0, 0);
    iMeshLocation(mesh, &location);
    return location.x * 8 + 400;
}

float MeshCentreY(EngineHandle mesh) {
    Vec3 location = MakeVec3(0, 0, 0);
    iMeshLocation(mesh, &location);
    return 300 - location.y * 8;
}

// ---- TMeshSprite ------------------------------------------------------------

void TMeshSprite::CreateFromFile(const char* imagePath, float x, float y, float width,
                                 float height, int priority, int atCentre) {
    mesh = iMeshCreate(kQuadMesh);
    texture = iTextureCreate(imagePath);
    iMeshTextureSet(mesh, texture);
    Position(mesh, x, y, width, height, atCentre);
    Finish(mesh, priority);
}

void TMeshSprite::CreateFromPack(const char* packPath, std::uint16_t entryIndex, int textureId,
                                 float x, float y, float width, float height, int priority,
                                 int atCentre) {
    mesh = iMeshCreate(kQuadMesh);
    texture = LoadPackTexture(packPath, entryIndex, textureId);
    iMeshTextureSet(mesh, texture);
    Position(mesh, x, y, width, height, atCentre);
    Finish(mesh, priority);
}

// Sets no size or place, so the caller must use ScaleMesh and PlaceMesh, as BarSetUp does.
void TMeshSprite::CreateEmpty(int priority) {
    mesh = iMeshCreate(kQuadMesh);
    texture = 0;
    Finish(mesh, priority);
}

// The texture is taken off the mesh before either is destroyed. Zeroing both handles makes a
// second call do nothing.
void TMeshSprite::Release() {
    if (mesh != 0) {
        iMeshTextureReset(mesh);
        iMeshDestroy(mesh);
    }
    // A sprite made empty shows textures owned by others: it frees none.
    if (texture != 0) iTextureDestroy(texture);
    mesh = 0;
    texture = 0;
}

void TMeshSprite::Show() { iMeshShow(mesh); }
void TMeshSprite::Hide() { iMeshHide(mesh); }
void TMeshSprite::SetAlpha(float alpha) { iMeshAlphaSet(mesh, alpha); }

// ---- TMeshButton ------------------------------------------------------------

void TMeshButton::Create(const char* packPath, std::uint16_t baseEntry, std::uint16_t glowEntry,
                         int baseTextureId, int glowTextureId, float x, float y, float width,
                         float height, int priority, int atCentre) {
    base.CreateFromPack(packPath, baseEntry, baseTextureId, x, y, width, height, priority,
                        atCentre);
    // The glow covers the same rectangle one priority higher, so a button takes up two priorities.
    glow.CreateFromPack(packPath, glowEntry, glowTextureId, x, y, width, height, priority + 1,
                        atCentre);
    glowDirection = -1;
    glowAlpha = 0;
    base.SetAlpha(0.9f);
    this->x = x;
    this->y = y;
    this->width = width;
    this->height = height;
    insetX = 0;
    insetY = 0;
    // One step down from 0 is clamped to 0, which sends that alpha to the new glow and starts it
    // invisible.
    Update();
}

void TMeshButton::Release() {
    glow.Release();
    base.Release();
}

void TMeshButton::Show() {
    glow.Show();
    base.Show();
}

void TMeshButton::Hide() {
    glow.Hide();
    base.Hide();
}

void TMeshButton::HighlightOn() { glowDirection = 1; }
void TMeshButton::HighlightOff() { glowDirection = -1; }

void TMeshButton::Update() {
    // Fading in takes 50 calls, the last one clamped from 1.00 to 0.99; fading out from there
    // takes 99.
    glowAlpha += glowDirection == 1 ? 0.02f : -0.01f;
    // Kept on the grid of hundredths: otherwise float rounding leaves a
    // trace above 0 after 99 steps down and the fade takes one frame more.
    glowAlpha = std::clamp(std::round(glowAlpha * 100.0f) / 100.0f, 0.0f, 0.99f);
    glow.SetAlpha(glowAlpha);
}

void TMeshButton::SetBaseAlpha(float alpha) { base.SetAlpha(alpha); }

// Leaves glowAlpha alone, so the next Update puts the glow back on its own fade while the base
// keeps this alpha.
void TMeshButton::SetAlpha(float alpha) {
    glow.SetAlpha(alpha);
    base.SetAlpha(alpha);
}

void TMeshButton::SetInsets(float insetX, float insetY) {
    this->insetX = insetX;
    this->insetY = insetY;
}

// The insets shrink both sides and the edges are excluded: x 100, width 50 and inset 5 accept 106
// to 144.
bool TMeshButton::Contains(int px, int py) const {
    return x + insetX < px && px < x + width - insetX && y + insetY < py &&
           py < y + height - insetY;
}
