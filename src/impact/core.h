// The engine's inner state, shared by its modules (not part of the API).
#pragma once

#include <SDL.h>

#include <array>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "impact/backend.h"
#include "impact/draw_list.h"
#include "impact/formats.h"
#include "impact/frame_pacer.h"
#include "impact/impact.h"
#include "impact/scene_view.h"

struct Mix_Chunk;
union pixman_image;

namespace impact {

struct PixmanImageUnref {
    void operator()(union pixman_image* image) const;
};

// Decoded pixels, shared by every texture handle made from the same file or
// identifier. The OpenGL renderer's copies are made on first use, one per
// sampling; the compositor's premultiplied copy once, on first use too.
struct Picture {
    explicit Picture(SDL_Surface* surface, std::string key);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    SDL_Texture* Texture(SDL_Renderer* renderer, bool nearest);
    void DropTextures();

    SDL_Surface* surface;  // ARGB8888
    std::string key;       // "id:N" or the file path
    std::array<SDL_Texture*, 2> textures{};
    SDL_Renderer* owner = nullptr;
    bool opaque;  // no pixel below full alpha: drawn without blending
    std::unique_ptr<union pixman_image, PixmanImageUnref> image;
    static int live;
    static int made;  // decodes since the program started
};
// True when every pixel of an ARGB8888 surface is at full alpha.
bool AllOpaque(const SDL_Surface* surface);
using PicturePtr = std::shared_ptr<Picture>;

struct TextureRes {
    PicturePtr picture;
    bool nearest = false;
};

// What a mesh, sprite or particle system shows: the handle it was given and
// the pixels, which stay alive while shown even if the handle is destroyed.
struct Shown {
    EngineHandle handle = 0;
    PicturePtr picture;
    bool nearest = false;
};

struct MeshRes {
    QuadShape shape;
    Vec3 location{0, 0, 0};
    Vec3 scale{1, 1, 1};
    int priority = 0;
    float alpha = 1;
    bool visible = false;
    int textureMode = 0;
    std::array<int, 4> renderMode{5, 6, 0, -1};
    Shown shown;
};

struct SpriteRes {
    QuadShape shape;
    Vec2 location{0, 0};
    Vec2 scale{1, 1};
    int priority = 0;
    bool visible = false;
    bool veiled = false;  // drawn only while visible and not veiled
    Shown shown;
};

struct FontRes {
    WidFont metrics;
    PicturePtr atlas;
    bool nearest = false;
};

struct Particle {
    float x, y, vx, vy, age, width, height;
};
struct ParticleSystemRes {
    PicturePtr picture;
    std::string path;
    bool nearest = false;
    int capacity = 0;
    int mode = 0;
    Vec3 gravity{0, 0, 0};
    float airResistance = 0;
    Color4 start{1, 1, 1, 1}, end{1, 1, 1, 0};
    float lifeTime = 1;
    bool visible = false;
    std::vector<Particle> particles;
};
struct EmitterRes {
    EngineHandle system = 0;
    Vec3 location{0, 0, 0};
    Vec3 directionFrom{0, 1, 0}, directionTo{0, 1, 0};
    float speedFrom = 1, speedTo = 1;
    Vec2 scaleFrom{1, 1}, scaleTo{1, 1};
    float owed = 0;  // fractions of a particle carried to the next emit
};

// A sound file decoded once and shared by every handle made from it, as
// pictures are: a level's enemies create the same few files hundreds of times.
struct SoundData {
    SoundData(std::string path, Mix_Chunk* chunk, double length);
    ~SoundData();
    SoundData(const SoundData&) = delete;
    SoundData& operator=(const SoundData&) = delete;

    std::string path;
    Mix_Chunk* chunk;  // null without an audio device
    double length;     // seconds, from the header
    static int live;
    static int made;   // decodes since the program started
};
using SoundDataPtr = std::shared_ptr<SoundData>;

// One handle: its own playing state and volume over the shared data.
struct SoundRes {
    SoundDataPtr data;
    int channel = -1;
    double silentEnd = -1;       // without audio: when the sound would end (<0 idle, inf endless)
    float volume = 1;
    float pan = 0;               // -1 left .. 1 right
};

struct Engine {
    bool open = false;
    plat::WindowHandle window = 0;
    int errorFlag = 0;

    // Phases.
    bool rendering = false, ready = false, executing = false, initialising = false;
    bool inRunPhase = false;
    bool skipRun = false, skipRender = false;
    double openedAt = 0;
    FramePacer pacer;
    double runPeriod = 1.0 / 75.0, renderPeriod = 0.0;
    bool escEnabled = true;
    bool nearestNext = false;
    int displayMode = 0;
    bool fullScreen = false;

    // Scene.
    std::map<EngineHandle, MeshRes> meshes;
    std::map<EngineHandle, SpriteRes> sprites;
    std::map<EngineHandle, TextureRes> textures;
    std::map<EngineHandle, FontRes> fonts;
    std::map<EngineHandle, SoundRes> sounds;
    std::map<EngineHandle, ParticleSystemRes> particleSystems;
    std::map<EngineHandle, EmitterRes> emitters;
    std::map<EngineHandle, int> cameras;
    std::unordered_map<std::string, std::weak_ptr<Picture>> pictureCache;
    std::unordered_map<std::string, std::weak_ptr<SoundData>> soundCache;
    Color4 light{2, 2, 2, 1};
    Color4 printColour{1, 1, 1, 1};
    std::vector<PrintView> prints;        // shown by renders
    std::vector<PrintView> pendingPrints; // made by the current run phase
    std::mt19937 random{12345};

    std::unique_ptr<Backend> backend;  // while open
    DrawList drawList;                 // the last frame's, its storage kept

    bool audio = false;
};

Engine& E();
EngineHandle NewHandle();
void RecordEvent(EventKind kind, const std::string& subject, float pan = 0);
double ClockSeconds();

// Resources (resources.cpp).
PicturePtr PictureFromBytes(const std::string& key, const std::uint8_t* bytes, std::size_t size);
// Reads a file the engine needs; records MissingFile when it cannot be read.
std::optional<std::vector<std::uint8_t>> LoadEngineFile(const std::string& path,
                                                        std::size_t limit);
void SimulateParticles(float dt);
void DestroyAllResources();

// Drawing (render.cpp).
const DrawList& BuildDrawList(const std::vector<PrintView>& prints);
const std::vector<PrintView>& PrintsForNextFrame();
// The open backend's frame read back and written as PNG, atomically.
bool WritePicture(Backend& backend, const std::string& path);
// The pacer's render interval after the display or the backend changed.
void UpdateRenderInterval();

// Sound (sound.cpp).
void OpenAudio();
void CloseAudio();

// Input (input.cpp).
void ResetInput();
// Opens every game pad present (headless: every virtual one); closes them all.
void OpenPads();
void ClosePads();
void ClearLatches();
void HandleSdlEvent(const void* event);

// Meshes in drawing order: priority, then creation.
std::vector<std::pair<EngineHandle, const MeshRes*>> MeshesInOrder();
std::vector<std::pair<EngineHandle, const SpriteRes*>> SpritesInOrder();

}  // namespace impact
