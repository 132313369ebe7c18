// The engine library: a small 2D-in-3D engine with the calling conventions of
// the engine the game was designed for. Plain free functions; handles are
// 32-bit integers with 0 meaning none; records pass by address; paths are
// 8-bit zero-terminated strings in which '\' and '/' both separate folders;
// predicates return non-zero for true.
//
// Coordinates. The scene is drawn into an 800 x 600 picture. A mesh location
// (x, y, z) in engine units puts the mesh's centre at pixel (400 + 8x, 300 - 8y);
// z is ignored. The quad mesh is 1.6 x 1.6 units at scale 1, so a scale of
// (w * 20 / 256, h * 20 / 256) makes it w x h pixels. Prints and sprites use
// world units: x -16..16 left to right, y 12..-12 top to bottom (25 px a unit).
//
// Drawing order: meshes by render priority (higher later, on top; equal
// priority keeps creation order), then prints, then screen sprites (the
// cursor) on top of everything. A new mesh is hidden until iMeshShow.
// Lit meshes are multiplied by min(1, c * 0.577) per channel, c being the
// directional light's colour: the camera-facing quad under a light from
// (1, -1, 1) gets cos = 1/sqrt(3). So colour 2 shows pictures at their own
// colours and 0.49 dims them to about a quarter. Prints and sprites are not lit.
//
// Files that are missing or cannot be decoded give a 0 handle; the engine
// records the event (see impact/scene_view.h) and the program goes on.
#pragma once

#include <cstdint>

#include "platform/platform.h"

using EngineHandle = std::int32_t;

struct Vec2 {
    float x, y;
};
struct Vec3 {
    float x, y, z;
};
struct Color4 {
    float r, g, b, a;
};

// ---- Lifecycle and phases -------------------------------------------------
// The main loop calls, per pass: i3ImpactMain (advances the clock and decides
// which phases are due; it waits until the next due time rather than spin),
// then, while executing, the init bracket once after each open (reported by
// i3ImpactIsInitializing), the run bracket unless the run phase is skipped,
// and i3ImpactRender unless the render phase is skipped. The run phase is paced
// at a fixed 75 Hz whatever the display's refresh rate; rendering follows the
// display. Headless: every i3ImpactMain is exactly one 1/75 s step of the
// virtual clock and no phase is skipped.

// Opens the engine on a window made by the platform layer. Non-zero on success.
int i3ImpactOpen(plat::WindowHandle window, int flags);
// Sets the display from six int32: 0, 0, displayMode (w*h*bpp), paramA,
// fullScreen (non-zero: desktop full screen, the 800 x 600 picture scaled and
// letterboxed), paramB. Shows the window. Non-zero on success.
int i3ImpactSettings(const std::int32_t* modeRecord);
// Destroys every resource the engine made; opening again starts from nothing.
void i3ImpactClose();
void i3ImpactErrorFlagSet(int flag);
int i3ImpactErrorFlag();
void i3ImpactMain();
void i3ImpactRender();  // the render phase: draws the scene and presents it
int i3ImpactIsRendering();
void i3ImpactIsRenderingSet(int rendering);  // 0 ends the main loop after this pass
int i3ImpactIsActive();                      // the window is not minimised
int i3ImpactIsReady();
int i3ImpactIsExecuting();
int i3ImpactIsInitializing();  // from open until the first i3ImpactInitEnd
int i3ImpactIsSkippingRunPhase();
int i3ImpactIsSkippingRenderPhase();
void i3ImpactInitBegin();
void i3ImpactInitEnd();
void i3ImpactRunBegin();
void i3ImpactRunEnd();
void i3ImpactExitBegin();
void i3ImpactExitEnd();
void iExit();  // stops rendering: the main loop ends after the current pass

// ---- Display and timing ---------------------------------------------------
int iDisplayMode();                 // > 0 full screen, 0 windowed
void iFrqSet(float period);         // render period in seconds (0: follow the display)
void iSimulationFrqSet(float period);  // run-phase period in seconds (default 1/75)
double iSystemTimer();              // seconds since the engine was opened
void iScreenWipe(float r, float g, float b);  // clears the screen to a colour now
void iRender();                     // draws and presents a frame at once (loading screens)
void iEscEnable(int enable);        // 0: Escape does not close the engine
void iTextureMipLevelsSet(int levels);  // 0: textures made next are sampled nearest, else linear

// ---- Camera and light -----------------------------------------------------
EngineHandle iCameraCreate(float x, float y, float width, float height);
void iCameraEulerOrientationSet(EngineHandle camera, float x, float y, float z, const char* order);
void iCameraFovSet(EngineHandle camera, float fov);
void iLightDirectionalSet(const Vec3* direction, const Color4* colour);

// ---- Meshes ---------------------------------------------------------------
EngineHandle iMeshCreate(const char* path);  // a quad described by a .x file; hidden
void iMeshDestroy(EngineHandle mesh);
void iMeshShow(EngineHandle mesh);
void iMeshHide(EngineHandle mesh);
void iMeshLocationSet(EngineHandle mesh, const Vec3* location);
void iMeshLocation(EngineHandle mesh, Vec3* out);
void iMeshScaleSet(EngineHandle mesh, float x, float y, float z);
void iMeshRenderPrioritySet(EngineHandle mesh, int priority);
// (5, 6, 0, -1): alpha-blended, lit. Other values are accepted and stored.
void iMeshRenderModeSet(EngineHandle mesh, int a, int b, int c, int d);
void iMeshAlphaSet(EngineHandle mesh, float alpha);  // 0..1, clamped
void iMeshTextureSet(EngineHandle mesh, EngineHandle texture);  // shows `texture`
// Picture change in pairs: if `texture` is the one shown, the mesh shows none
// afterwards; otherwise it shows `texture`. So swap(old) then swap(new) moves
// from old to new, and a single swap on an empty mesh sets a picture.
void iMeshTextureSwap(EngineHandle mesh, EngineHandle texture);
void iMeshTextureReset(EngineHandle mesh);  // shows no texture
void iMeshTextureModeSet(EngineHandle mesh, int mode);  // 3: clamp at the edges

// ---- Textures -------------------------------------------------------------
// Decoded pixels are shared: by path for files and by identifier for memory
// textures (decoded once, reference-counted), while every call returns its own
// handle. PNG, JPEG and uncompressed 32-bit DDS.
EngineHandle iTextureCreate(const char* path);
EngineHandle iTextureCreateFromMemory(const void* bytes, int size, int id);
void iTextureDestroy(EngineHandle texture);

// ---- Screen sprites (drawn above everything) ------------------------------
EngineHandle iSpriteCreate(const char* meshPath, int flags);  // hidden
void iSpriteTextureSwap(EngineHandle sprite, EngineHandle texture);
void iSpriteScaleSet(EngineHandle sprite, const Vec2* scale);  // 1: the picture's own size
void iSpriteLocationSet(EngineHandle sprite, const Vec2* location);  // world units, top-left corner
void iSpritePrioritySet(EngineHandle sprite, int priority);
void iSpriteShow(EngineHandle sprite);
void iSpriteHide(EngineHandle sprite);
// A veiled sprite is not drawn even while shown; showing and hiding leave the
// veil alone (the pointer's arrow, put away while keys are used).
void iSpriteVeilSet(EngineHandle sprite, int veiled);

// ---- Particles ------------------------------------------------------------
// A system holds `count` particles drawn as small blended quads of its picture;
// emitters spawn them, the engine moves and fades them every run phase.
// Locations are engine units like mesh locations; z is ignored.
EngineHandle iParticleCreate(const char* texturePath, int count);
void iParticleDestroy(EngineHandle system);
void iParticleRenderModeSet(EngineHandle system, int mode);  // 1 additive, else blended
void iParticleGravitySet(EngineHandle system, const Vec3* gravity);  // units/s^2
void iParticleAirResistanceSet(EngineHandle system, float resistance);
void iParticleColorSet(EngineHandle system, const Color4* start, const Color4* end);
void iParticleLifeTimeSet(EngineHandle system, float seconds);
void iParticleShow(EngineHandle system);
void iParticleHide(EngineHandle system);
EngineHandle iParticleEmitterCreate(EngineHandle system);
void iParticleEmitterLocationSet(EngineHandle emitter, const Vec3* location);
void iParticleEmitterDirectionSet(EngineHandle emitter, const Vec3* from, const Vec3* to);
void iParticleEmitterSpeedSet(EngineHandle emitter, float from, float to);
void iParticleEmitterScaleSet(EngineHandle emitter, const Vec2* from, const Vec2* to);
void iParticleEmitterEmit(EngineHandle emitter, float amount, int mode);

// ---- Text -----------------------------------------------------------------
// Fonts are .wid bitmap fonts. Prints made during a run phase are shown by
// every render until the end of the next run phase, which replaces them with
// its own (none if it printed nothing): so text neither flickers nor doubles
// when the display runs faster or slower than the 75 Hz run phase. iRender
// outside a run phase shows the prints made so far. Position: world units, the top-left corner of the line;
// at scale 1 a character advances about one unit, and `spacing` (units) is
// added to each advance.
EngineHandle iFontCreate(const char* path, EngineHandle camera);
void iPrintColorSet(float r, float g, float b, float a);
void iPrint(const char* text, const Vec2* position, const Vec2* scale, float spacing,
            EngineHandle font);
// The same, with the line's middle at position->x.
void iPrintCentered(const char* text, const Vec2* position, const Vec2* scale, float spacing,
                    EngineHandle font, int flags);
void iPrintsHide();  // drops every queued print
// The width of a line as iPrint would lay it out, world units (from its
// left end to the last character's advance, no spacing after it); 0 for an
// unknown font. Lets a caller right-align a line or keep it inside a box.
float iPrintWidth(const char* text, const Vec2* scale, float spacing, EngineHandle font);

// ---- Sound (silent, without failing, when there is no audio device) ---------
// A file is read and decoded once while any handle made from it lives; each
// handle still plays, stops and keeps its volume on its own.
EngineHandle iSoundCreate(const char* path, int flags);
void iSoundPlay(EngineHandle sound, int loops);     // does not restart a playing sound
void iSoundPlayNow(EngineHandle sound, int loops);  // restarts; -1 endless, 0 once
void iSoundStop(EngineHandle sound, int flags);
void iSoundVolumeSet(EngineHandle sound, float volume);  // 0..1
// Where the handle's sound is heard: -1 all left, 0 the middle (as made),
// 1 all right; the other side fades as it goes out. Kept for later plays.
void iSoundPanSet(EngineHandle sound, float pan);
void iSoundDestroy(EngineHandle sound);

// ---- Input (DirectInput scan codes; extended keys are 128 + base) ----------
int iKeyDown(int scanCode);   // held now
int iKeyClick(int scanCode);  // went down since the previous run phase (latched)
// What the keyboard layout prints on the key at a scan code, Latin-1 ("Z" for
// scan code 17 on a French layout, "\xDC", "-"), for keys that type a
// character; "" for the others (Shift, F1, Enter, the arrows), which have no
// layout of their own. Valid until the next call. Headless: a US keyboard,
// unless the test gave the key another text.
const char* iKeyLabel(int scanCode);
float iMouseX();              // 0..1 across the 800 x 600 picture
float iMouseY();
// 1 while the pointer is over the picture, as the window's own pointer events
// last placed it: 0 over a bar beside the letterboxed picture or outside the window.
int iMouseOverPicture();
int iMouseButtonClick(int button);  // 0 left; latched like iKeyClick
void iMouseResolutionSet(int pixels);
void iMouseReset(const Vec2* fraction);  // moves the pointer to fractions of the picture
// Text typed through the keyboard layout since the previous run phase, as
// Latin-1 bytes (characters beyond Latin-1 are dropped), zero-terminated,
// every character of the frame in the order typed, in the case the layout
// gave it (Shift, Caps Lock). A Backspace press is a '\b' in its place.
// The window sends text only while text input is on.
const char* iTextTyped();
// The scan code of the key that typed byte `index` of iTextTyped; 0 when no
// key is known (an input method, a script).
int iTextTypedKey(int index);
// Text input on (1) while a text field is being edited, off (0) otherwise.
void iTextInputSet(int on);
int iTextInputOn();

// ---- Game pads -------------------------------------------------------------
// Every game pad is opened while the engine is open: those present when it
// opens and those plugged in later; a pad pulled out is closed. All pads count
// together: a button is down while any pad holds it, and a click is latched
// (like iKeyClick) when it goes down on any pad. The left stick beyond its
// dead zone holds the d-pad button of its direction, so the stick and the
// d-pad read alike. Losing the window's focus releases every held button.
// Headless: only SDL's virtual joysticks count (see platform/headless.h).
enum : int {
    kPadSouth = 0,  // A on most pads
    kPadEast,       // B
    kPadWest,       // X
    kPadNorth,      // Y
    kPadBack,       // Back / Select
    kPadGuide,
    kPadStart,
    kPadLeftStick,  // the sticks pressed in
    kPadRightStick,
    kPadLeftShoulder,
    kPadRightShoulder,
    kPadUp,  // d-pad (and the left stick)
    kPadDown,
    kPadLeft,
    kPadRight,
    kPadButtonCount
};
// How far (of 32767) the left stick must lean before it holds a direction.
constexpr int kPadStickDeadZone = 12000;
int iPadCount();                  // pads open now
int iPadButtonDown(int button);   // held on any pad
int iPadButtonClick(int button);  // went down since the previous run phase (latched)
