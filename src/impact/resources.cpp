// Pictures and textures, meshes, screen sprites, camera, light, fonts, prints
// and particles.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "impact/core.h"
#include "platform/paths.h"
#include "platform/picture_decode.h"

namespace impact {
namespace {

constexpr std::size_t kMaxPictureFile = 64u << 20;
constexpr std::size_t kMaxSmallFile = 64u << 10;
constexpr std::size_t kMaxFontFile = 16u << 20;
// Further prints in a frame are dropped without an event once the queue is this long.
constexpr std::size_t kMaxQueuedPrints = 4096;

// Quad descriptions are read once per path: every enemy makes its own meshes.
std::unordered_map<std::string, QuadShape> shapeCache;

// Keyed by the normalised path, so different spellings of one file share an entry. Failures are
// not kept: a missing or bad file is looked for, and its event recorded, on every call.
std::optional<QuadShape> LoadShape(const char* rawPath) {
    const std::string path = NormalisePath(rawPath);
    if (auto it = shapeCache.find(path); it != shapeCache.end()) return it->second;
    auto bytes = LoadEngineFile(path, kMaxSmallFile);
    if (!bytes) return std::nullopt;
    auto shape = ParseQuad(std::string_view(reinterpret_cast<const char*>(bytes->data()),
                                            bytes->size()));
    if (!shape) {
        RecordEvent(EventKind::BadFile, path);
        return std::nullopt;
    }
    shapeCache[path] = *shape;
    return shape;
}

// The cache holds weak references and never keeps a picture alive; an entry whose last holder is
// gone gives null, as if it were absent.
PicturePtr CachedPicture(const std::string& key) {
    auto it = E().pictureCache.find(key);
    return it == E().pictureCache.end() ? nullptr : it->second.lock();
}

PicturePtr PictureFromFile(const std::string& path) {
    if (PicturePtr cached = CachedPicture(path)) return cached;
    auto bytes = LoadEngineFile(path, kMaxPictureFile);
    if (!bytes) return nullptr;
    PicturePtr picture = PictureFromBytes(path, bytes->data(), bytes->size());
    // LoadEngineFile has already recorded a file it could not read, so only a failed decode is
    // recorded here. That keeps it to one event per failure.
    if (!picture) RecordEvent(EventKind::BadFile, path);
    return picture;
}

// Takes null, so a failed load turns straight into handle 0. Sampling belongs to the texture and
// is fixed here from nearestNext: two textures may share one picture and still sample it
// differently.
EngineHandle AddTexture(PicturePtr picture) {
    if (!picture) return 0;
    const EngineHandle h = NewHandle();
    E().textures[h] = {std::move(picture), E().nearestNext};
    return h;
}

// The result holds its own reference to the picture, so destroying the texture later does not
// blank what already shows it. An unknown handle is kept without a picture, and the drawing skips
// that.
Shown ShownFor(EngineHandle texture) {
    Shown shown;
    shown.handle = texture;
    if (auto it = E().textures.find(texture); it != E().textures.end()) {
        shown.picture = it->second.picture;
        shown.nearest = it->second.nearest;
    }
    return shown;
}

// A toggle: swapping in the texture already shown takes it off. With 7 shown, swapping 7 shows
// nothing, and swapping 7 again brings it back. Handle 0 clears whatever is shown.
void Swap(Shown& shown, EngineHandle texture) {
    shown = (shown.handle != 0 && shown.handle == texture) ? Shown{} : ShownFor(texture);
}

// Null for an unknown or destroyed handle, which is how the setters below come to ignore one. The
// pointer leads into the map, so use it at once and do not keep it past an erase.
MeshRes* FindMesh(EngineHandle h) {
    auto it = E().meshes.find(h);
    return it == E().meshes.end() ? nullptr : &it->second;
}
SpriteRes* FindSprite(EngineHandle h) {
    auto it = E().sprites.find(h);
    return it == E().sprites.end() ? nullptr : &it->second;
}
ParticleSystemRes* FindSystem(EngineHandle h) {
    auto it = E().particleSystems.find(h);
    return it == E().particleSystems.end() ? nullptr : &it->second;
}
EmitterRes* FindEmitter(EngineHandle h) {
    auto it = E().emitters.find(h);
    return it == E().emitters.end() ? nullptr : &it->second;
}

// The finite test is needed because std::clamp hands NaN back unchanged.
float Clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f; }

// The text and the current colour are copied into the queue, so the caller may free its string and
// a later iPrintColorSet leaves earlier prints as they were.
void QueuePrint(const char* text, const Vec2* position, const Vec2* scale, float spacing,
                EngineHandle font, bool centred) {
    Engine& e = E();
    if (!e.open || !text || !position || !scale) return;
    // In the run phase prints gather in a queue of their own; PrintsForNextFrame chooses by the
    // same flag.
    auto& queue = e.inRunPhase ? e.pendingPrints : e.prints;
    if (queue.size() >= kMaxQueuedPrints) return;
    const Color4& c = e.printColour;
    queue.push_back({text, position->x, position->y, scale->x, scale->y, spacing, c.r, c.g, c.b,
                     c.a, font, centred});
}

}  // namespace

// Takes ownership of the surface. Opacity is scanned once here, so BlendFor can ask for it on each
// item without touching pixels.
Picture::Picture(SDL_Surface* s, std::string k)
    : surface(s), key(std::move(k)), opaque(AllOpaque(s)) {
    ++live;
    ++made;
}

Picture::~Picture() {
    DropTextures();
    SDL_FreeSurface(surface);
    --live;
    auto& cache = E().pictureCache;
    // By now a newer picture may be stored under the same key. Its entry has not expired and must
    // stay; only this picture's own dead entry is erased.
    if (auto it = cache.find(key); it != cache.end() && it->second.expired()) cache.erase(it);
}

// Textures are made on first use, one for linear and one for nearest sampling, and for one
// renderer at a time: asking with another renderer drops both. A failed creation leaves null, so
// the next call tries again.
SDL_Texture* Picture::Texture(SDL_Renderer* renderer, bool nearest) {
    if (owner != renderer) {
        DropTextures();
        owner = renderer;
    }
    SDL_Texture*& t = textures[nearest ? 1 : 0];
    if (!t) {
        t = SDL_CreateTextureFromSurface(renderer, surface);
        if (t) {
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(t, nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        }
    }
    return t;
}

// Call this while the owning renderer still exists. SDL_DestroyRenderer frees its textures itself,
// and the pointers kept here would then dangle.
void Picture::DropTextures() {
    for (SDL_Texture*& t : textures) {
        if (t) SDL_DestroyTexture(t);
        t = nullptr;
    }
    owner = nullptr;
}

// Stores what it decodes under the key, replacing an earlier entry, but does not look there first
// and records no event: both are left to the caller. Null means the bytes could not be turned into
// a picture.
PicturePtr PictureFromBytes(const std::string& key, const std::uint8_t* bytes, std::size_t size) {
    if (!bytes || size == 0) return nullptr;
    // Only the formats the program ships, by their signature: our DDS, PNG
    // and JPEG. Anything else is undecodable rather than sniffed further.
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    if (LooksLikeDds(bytes, size)) {
        auto image = DecodeDds(bytes, size);
        if (!image) return nullptr;
        width = image->width;
        height = image->height;
        pixels = std::move(image->pixels);
    } else {
        auto image = plat::DecodePicture(bytes, size);
        if (!image) return nullptr;
        width = image->width;
        height = image->height;
        pixels = std::move(image->pixels);
    }
    // This surface only borrows the local pixel buffer. The conversion below makes a copy that
    // owns its memory, in the one format AllOpaque accepts, and so can outlive this call.
    SDL_Surface* decoded = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!decoded) return nullptr;
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
    // Freed before the result is checked, so a failed conversion leaks nothing.
    SDL_FreeSurface(decoded);
    if (!surface) return nullptr;
    auto picture = std::make_shared<Picture>(surface, key);
    E().pictureCache[key] = picture;
    return picture;
}

// Records its own failure: MissingFile when no regular file is there, which includes a directory,
// and BadFile when reading it within the limit fails. Callers need only pass the empty result on.
std::optional<std::vector<std::uint8_t>> LoadEngineFile(const std::string& path,
                                                        std::size_t limit) {
    // Events name the file as the program does; it is read from the asset root.
    const std::string file = plat::AssetPath(path);
    // With an error code the check reports trouble as false instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        RecordEvent(EventKind::MissingFile, path);
        return std::nullopt;
    }
    auto bytes = ReadFileBytes(file, limit);
    if (!bytes) RecordEvent(EventKind::BadFile, path);
    return bytes;
}

void SimulateParticles(float dt) {
    for (auto& [h, s] : E().particleSystems) {
        // The share of speed kept in this step: resistance 0.5 with dt 0.1 keeps 0.95. The floor
        // of 0 makes a long step stop the particle instead of turning it round, and the sign of
        // the resistance does not matter.
        const float drag = std::max(0.f, 1.f - std::fabs(s.airResistance) * dt);
        for (Particle& p : s.particles) {
            p.age += dt;
            // Position moves with the velocity from before this step; gravity and drag then set
            // the one for the next.
            p.x += p.vx * dt;
            p.y += p.vy * dt;
            p.vx = (p.vx + s.gravity.x * dt) * drag;
            p.vy = (p.vy + s.gravity.y * dt) * drag;
        }
        const float lifeTime = s.lifeTime;  // clang 14 cannot capture a structured binding
        // Compared with the system's present lifetime, so shortening it also removes older
        // particles at the next step.
        std::erase_if(s.particles, [&](const Particle& p) { return p.age >= lifeTime; });
    }
}

// Pictures die here as their last holders are cleared, and they destroy their SDL textures and
// cache entries as they go. The renderer must therefore still exist, unless DropTextures has run
// on them. The draw list is not emptied here, and its bare pointers must not be followed until
// BuildDrawList has run again.
void DestroyAllResources() {
    Engine& e = E();
    e.meshes.clear();
    e.sprites.clear();
    e.textures.clear();
    e.fonts.clear();
    e.emitters.clear();
    e.particleSystems.clear();
    e.cameras.clear();
    e.sounds.clear();  // sound.cpp has freed the chunks by now
    e.soundCache.clear();
    e.prints.clear();
    e.pendingPrints.clear();
    e.pictureCache.clear();
    shapeCache.clear();
}

}  // namespace impact

using namespace impact;

// ---- Camera and light -------------------------------------------------------

EngineHandle iCameraCreate(float, float, float, float) {
    if (!E().open) return 0;
    const EngineHandle h = NewHandle();
    // The entry only makes the handle exist. Orientation and field of view are ignored below,
    // because drawing maps units to pixels with a fixed centre and scale.
    E().cameras[h] = 0;
    return h;
}
void iCameraEulerOrientationSet(EngineHandle, float, float, float, const char*) {}
void iCameraFovSet(EngineHandle, float) {}

void iLightDirectionalSet(const Vec3* /*direction*/, const Color4* colour) {
    // Only the colour is kept; it tints meshes and particles through MeshLight, while prints and
    // sprites keep their own colours.
    if (colour) E().light = *colour;
}

// ---- Textures -----------------------------------------------------------------

EngineHandle iTextureCreate(const char* path) {
    if (!E().open || !path) return 0;
    // Each call gives a new handle, even when the picture is shared with an earlier texture of the
    // same path.
    return AddTexture(PictureFromFile(NormalisePath(path)));
}

EngineHandle iTextureCreateFromMemory(const void* bytes, int size, int id) {
    if (!E().open) return 0;
    const std::string key = "id:" + std::to_string(id);
    // A positive id names the picture: while something still holds it, the bytes are not looked at
    // and may even be null. They matter only when the picture must be decoded.
    PicturePtr picture = id > 0 ? CachedPicture(key) : nullptr;
    if (!picture) {
        if (!bytes || size <= 0) {
            RecordEvent(EventKind::MissingFile, key);
            return 0;
        }
        picture = PictureFromBytes(key, static_cast<const std::uint8_t*>(bytes), std::size_t(size));
        if (!picture) {
            RecordEvent(EventKind::BadFile, key);
            return 0;
        }
        // PictureFromBytes has just stored it under a key that every texture with this id would
        // share. Erasing the entry leaves the picture itself alive through the pointer held here.
        if (id <= 0) E().pictureCache.erase(key);  // no identifier: not shared
    }
    return AddTexture(std::move(picture));
}

void iTextureDestroy(EngineHandle texture) { E().textures.erase(texture); }

// ---- Meshes ---------------------------------------------------------------------

EngineHandle iMeshCreate(const char* path) {
    if (!E().open || !path) return 0;
    auto shape = LoadShape(path);
    if (!shape) return 0;
    const EngineHandle h = NewHandle();
    E().meshes[h].shape = *shape;
    return h;
}

void iMeshDestroy(EngineHandle mesh) { E().meshes.erase(mesh); }
void iMeshShow(EngineHandle mesh) {
    if (MeshRes* m = FindMesh(mesh)) m->visible = true;
}
void iMeshHide(EngineHandle mesh) {
    if (MeshRes* m = FindMesh(mesh)) m->visible = false;
}
void iMeshLocationSet(EngineHandle mesh, const Vec3* location) {
    if (MeshRes* m = FindMesh(mesh); m && location) m->location = *location;
}
// An unknown mesh answers the origin, so the output is written whenever there is somewhere to
// write it.
void iMeshLocation(EngineHandle mesh, Vec3* out) {
    if (!out) return;
    const MeshRes* m = FindMesh(mesh);
    *out = m ? m->location : Vec3{0, 0, 0};
}
// Negative x or y mirrors the picture. The z value is stored, but the drawing does not read it.
void iMeshScaleSet(EngineHandle mesh, float x, float y, float z) {
    if (MeshRes* m = FindMesh(mesh)) m->scale = {x, y, z};
}
void iMeshRenderPrioritySet(EngineHandle mesh, int priority) {
    if (MeshRes* m = FindMesh(mesh)) m->priority = priority;
}
// Stored only: AddMeshes takes the blending from the picture's opacity and the mesh's alpha.
void iMeshRenderModeSet(EngineHandle mesh, int a, int b, int c, int d) {
    if (MeshRes* m = FindMesh(mesh)) m->renderMode = {a, b, c, d};
}
void iMeshAlphaSet(EngineHandle mesh, float alpha) {
    if (MeshRes* m = FindMesh(mesh)) m->alpha = Clamp01(alpha);
}
// Setting the same texture twice leaves it shown, where iMeshTextureSwap would take it off.
// Setting again also picks up the handle's present state, so a destroyed texture then shows
// nothing.
void iMeshTextureSet(EngineHandle mesh, EngineHandle texture) {
    if (MeshRes* m = FindMesh(mesh)) m->shown = ShownFor(texture);
}
void iMeshTextureSwap(EngineHandle mesh, EngineHandle texture) {
    if (MeshRes* m = FindMesh(mesh)) Swap(m->shown, texture);
}
void iMeshTextureReset(EngineHandle mesh) {
    if (MeshRes* m = FindMesh(mesh)) m->shown = Shown{};
}
void iMeshTextureModeSet(EngineHandle mesh, int mode) {
    // Mode 3 is the one AddMeshes acts on, by snapping the mesh to whole pixels.
    if (MeshRes* m = FindMesh(mesh)) m->textureMode = mode;
}

// ---- Screen sprites -------------------------------------------------------------

EngineHandle iSpriteCreate(const char* meshPath, int /*flags*/) {
    if (!E().open || !meshPath) return 0;
    auto shape = LoadShape(meshPath);
    if (!shape) return 0;
    const EngineHandle h = NewHandle();
    // The quad must load for the sprite to exist, yet AddSprites sizes it by its picture and
    // scale.
    E().sprites[h].shape = *shape;
    return h;
}
void iSpriteTextureSwap(EngineHandle sprite, EngineHandle texture) {
    if (SpriteRes* s = FindSprite(sprite)) Swap(s->shown, texture);
}
void iSpriteScaleSet(EngineHandle sprite, const Vec2* scale) {
    if (SpriteRes* s = FindSprite(sprite); s && scale) s->scale = *scale;
}
void iSpriteLocationSet(EngineHandle sprite, const Vec2* location) {
    if (SpriteRes* s = FindSprite(sprite); s && location) s->location = *location;
}
void iSpritePrioritySet(EngineHandle sprite, int priority) {
    if (SpriteRes* s = FindSprite(sprite)) s->priority = priority;
}
void iSpriteShow(EngineHandle sprite) {
    if (SpriteRes* s = FindSprite(sprite)) s->visible = true;
}
void iSpriteHide(EngineHandle sprite) {
    if (SpriteRes* s = FindSprite(sprite)) s->visible = false;
}
// Kept apart from visible, so lifting the veil brings back whatever iSpriteShow or iSpriteHide
// last chose.
void iSpriteVeilSet(EngineHandle sprite, int veiled) {
    if (SpriteRes* s = FindSprite(sprite)) s->veiled = veiled != 0;
}

// ---- Text -------------------------------------------------------------------------

EngineHandle iFontCreate(const char* rawPath, EngineHandle /*camera*/) {
    if (!E().open || !rawPath) return 0;
    const std::string path = NormalisePath(rawPath);
    auto bytes = LoadEngineFile(path, kMaxFontFile);
    if (!bytes) return 0;
    auto metrics = ParseWid(bytes->data(), bytes->size());
    PicturePtr atlas;
    if (metrics) {
        // The prefix keeps the atlas apart from a texture that PictureFromFile might store under
        // the same path.
        atlas = CachedPicture("font:" + path);
        if (!atlas)
            atlas = PictureFromBytes("font:" + path, metrics->atlasPng.data(),
                                     metrics->atlasPng.size());
    }
    // Without metrics the atlas is still null, and the first test then ends the condition before
    // metrics is read. The sizes must agree because the glyph rectangles are pixel positions in
    // this atlas.
    if (!atlas || atlas->surface->w != metrics->atlasWidth ||
        atlas->surface->h != metrics->atlasHeight) {
        RecordEvent(EventKind::BadFile, path);
        return 0;
    }
    // The packed atlas is of no more use once decoded, and the metrics live as long as the font;
    // shrinking gives the memory back now.
    metrics->atlasPng.clear();
    metrics->atlasPng.shrink_to_fit();
    const EngineHandle h = NewHandle();
    E().fonts[h] = {std::move(*metrics), std::move(atlas), E().nearestNext};
    return h;
}

void iPrintColorSet(float r, float g, float b, float a) {
    E().printColour = {Clamp01(r), Clamp01(g), Clamp01(b), Clamp01(a)};
}
void iPrint(const char* text, const Vec2* position, const Vec2* scale, float spacing,
            EngineHandle font) {
    QueuePrint(text, position, scale, spacing, font, false);
}
void iPrintCentered(const char* text, const Vec2* position, const Vec2* scale, float spacing,
                    EngineHandle font, int /*flags*/) {
    QueuePrint(text, position, scale, spacing, font, true);
}
float iPrintWidth(const char* text, const Vec2* scale, float spacing, EngineHandle font) {
    if (!E().open || !text || !scale) return 0;
    // Measures without queueing anything. Position, colour and centring have no effect on the
    // width, so they are filled with neutral values.
    return impact::PrintWidth({text, 0, 0, scale->x, scale->y, spacing, 1, 1, 1, 1, font, false});
}
// Empties both queues, so it works the same inside the run phase and outside it.
void iPrintsHide() {
    E().prints.clear();
    E().pendingPrints.clear();
}

// ---- Particles ------------------------------------------------------------------------

EngineHandle iParticleCreate(const char* texturePath, int count) {
    if (!E().open || !texturePath) return 0;
    const std::string path = NormalisePath(texturePath);
    PicturePtr picture = PictureFromFile(path);
    if (!picture) return 0;
    const EngineHandle h = NewHandle();
    ParticleSystemRes& s = E().particleSystems[h];
    s.picture = std::move(picture);
    s.path = path;
    s.nearest = E().nearestNext;
    s.capacity = std::clamp(count, 0, 100000);
    // Reserves at most 4096 up front, so a large count takes its memory only if that many
    // particles are really alive.
    s.particles.reserve(std::size_t(std::min(s.capacity, 4096)));
    return h;
}

void iParticleDestroy(EngineHandle system) {
    E().particleSystems.erase(system);
    // The system's emitters go with it, so none is left pointing at a handle that no longer
    // exists.
    std::erase_if(E().emitters, [&](const auto& kv) { return kv.second.system == system; });
}
void iParticleRenderModeSet(EngineHandle system, int mode) {
    if (auto* s = FindSystem(system)) s->mode = mode;
}
void iParticleGravitySet(EngineHandle system, const Vec3* gravity) {
    if (auto* s = FindSystem(system); s && gravity) s->gravity = *gravity;
}
void iParticleAirResistanceSet(EngineHandle system, float resistance) {
    if (auto* s = FindSystem(system); s && std::isfinite(resistance)) s->airResistance = resistance;
}
void iParticleColorSet(EngineHandle system, const Color4* start, const Color4* end) {
    if (auto* s = FindSystem(system); s && start && end) {
        s->start = *start;
        s->end = *end;
    }
}
void iParticleLifeTimeSet(EngineHandle system, float seconds) {
    // AddParticles divides by the lifetime, so zero must not get in, and an infinite one would
    // keep particles for ever. A refused value leaves the old one standing.
    if (auto* s = FindSystem(system); s && seconds > 0 && std::isfinite(seconds))
        s->lifeTime = seconds;
}
void iParticleShow(EngineHandle system) {
    if (auto* s = FindSystem(system)) s->visible = true;
}
void iParticleHide(EngineHandle system) {
    if (auto* s = FindSystem(system)) s->visible = false;
}

EngineHandle iParticleEmitterCreate(EngineHandle system) {
    // An emitter cannot exist without its system, so create the system first.
    if (!FindSystem(system)) return 0;
    const EngineHandle h = NewHandle();
    E().emitters[h].system = system;
    return h;
}
void iParticleEmitterLocationSet(EngineHandle emitter, const Vec3* location) {
    if (auto* em = FindEmitter(emitter); em && location) em->location = *location;
}
void iParticleEmitterDirectionSet(EngineHandle emitter, const Vec3* from, const Vec3* to) {
    if (auto* em = FindEmitter(emitter); em && from && to) {
        em->directionFrom = *from;
        em->directionTo = *to;
    }
}
void iParticleEmitterSpeedSet(EngineHandle emitter, float from, float to) {
    if (auto* em = FindEmitter(emitter)) {
        em->speedFrom = from;
        em->speedTo = to;
    }
}
void iParticleEmitterScaleSet(EngineHandle emitter, const Vec2* from, const Vec2* to) {
    if (auto* em = FindEmitter(emitter); em && from && to) {
        em->scaleFrom = *from;
        em->scaleTo = *to;
    }
}

void iParticleEmitterEmit(EngineHandle emitter, float amount, int /*mode*/) {
    EmitterRes* em = FindEmitter(emitter);
    ParticleSystemRes* s = em ? FindSystem(em->system) : nullptr;
    // Written as a negated comparison so that NaN is refused along with zero and negative amounts.
    if (!s || !(amount > 0) || !std::isfinite(amount)) return;
    // Fractions carry over between calls: with 0.4 a call the sum goes 0.4, 0.8, 1.2, and the
    // third call emits one particle and keeps 0.2. The cap keeps the conversion to int in range.
    em->owed += std::min(amount, 100000.f);
    const int n = int(em->owed);
    em->owed -= float(n);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    auto& rng = E().random;
    auto mix = [&](float a, float b) { return a + (b - a) * unit(rng); };
    // Stops at the capacity. Particles that find no room are lost, since owed was already reduced
    // by the full number.
    for (int i = 0; i < n && int(s->particles.size()) < s->capacity; ++i) {
        float dx = mix(em->directionFrom.x, em->directionTo.x);
        float dy = mix(em->directionFrom.y, em->directionTo.y);
        const float length = std::hypot(dx, dy);
        // Made a unit vector so that speed alone decides how fast the particle goes. A direction
        // of almost no length is left as it is, which avoids dividing by zero and leaves the
        // particle nearly still.
        if (length > 1e-6f) {
            dx /= length;
            dy /= length;
        }
        const float speed = mix(em->speedFrom, em->speedTo);
        const float t = unit(rng);  // one draw for both axes keeps the aspect
        // Starts at age 0 from the emitter's present location; moving the emitter afterwards does
        // not move particles already out.
        s->particles.push_back({em->location.x, em->location.y, dx * speed, dy * speed, 0.f,
                                em->scaleFrom.x + (em->scaleTo.x - em->scaleFrom.x) * t,
                                em->scaleFrom.y + (em->scaleTo.y - em->scaleFrom.y) * t});
    }
}
