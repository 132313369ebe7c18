// Looking into the engine: what tests, the scenario runner's dumps and the
// headless backend need. Works with either backend.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "impact/impact.h"

namespace impact {

struct MeshView {
    EngineHandle handle;
    std::string texture;  // "id:1000005" for memory textures, the file path otherwise, "" none
    float left, top, width, height;  // pixel rectangle in the 800 x 600 picture
    float alpha;
    int priority;
    bool visible;
};
struct SpriteView {
    EngineHandle handle;
    std::string texture;
    float x, y;  // world units
    bool visible;  // drawn: shown and not veiled
    int priority;
};
struct PrintView {
    std::string text;
    float x, y, scaleX, scaleY, spacing;
    float r, g, b, a;
    EngineHandle font;
    bool centred;
};
struct LiveCounts {
    int meshes = 0, textures = 0, sprites = 0, sounds = 0, fonts = 0, cameras = 0,
        particleSystems = 0, emitters = 0, decodedPictures = 0, decodedSounds = 0;
    int total() const {
        return meshes + textures + sprites + sounds + fonts + cameras + particleSystems + emitters;
    }
};
enum class EventKind { SoundStarted, SoundStopped, MissingFile, BadFile };
struct Event {
    EventKind kind;
    std::string subject;  // the sound's or file's path
    float pan = 0;        // a sound started: where it is heard, -1 left .. 1 right
};

std::vector<MeshView> Meshes();     // every live mesh, in drawing order
std::vector<SpriteView> Sprites();
std::vector<PrintView> Prints();    // the queue for the next frame
// Where a print's glyphs are drawn: their box in the 800 x 600 picture's
// pixels; all zero for a print without glyphs or with an unknown font.
struct PixelBox {
    float left = 0, top = 0, right = 0, bottom = 0;
};
PixelBox PrintBox(const PrintView& print);
// How far the line's pen moves, world units (what iPrintWidth answers).
float PrintWidth(const PrintView& print);
Color4 LightColour();
struct SoundView {
    bool exists = false;
    bool playing = false;
    float volume = 0;
    float pan = 0;
};
SoundView Sound(EngineHandle sound);
LiveCounts Live();
// Particles alive in shown systems, on the picture or not.
int LiveParticles();
// Decodes since the program started: a picture per texture identifier or
// file, a sound per file, while something still holds them.
struct DecodeCounts {
    int pictures = 0, sounds = 0;
};
DecodeCounts Decodes();
bool IsOpen();
// The backend drawing the frames: "gl", "cpu" or "headless"; "" when closed.
const char* BackendName();
std::vector<Event> TakeEvents();    // since the previous call
// Renders the current scene (meshes, prints, sprites, particles) into an
// 800 x 600 RGBA picture and writes it as PNG. Does not drop the print queue.
bool SavePicture(const char* pngPath);

}  // namespace impact
