// Drawing cost of a busy frame in the headless picture (the compositor), and the cost of
// many texture creations over few identifiers.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "impact/impact.h"
#include "impact/offscreen.h"
#include "impact/scene_view.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace {

// SDL_image saves to a path, so the picture goes through a temporary file and is read back as
// bytes. The name depends only on the process id, so every call reuses it and two calls must not
// overlap. The file is gone before the return.
std::vector<std::uint8_t> Png(int w, int h, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, r, g, b, a));
    const auto path = std::filesystem::temp_directory_path() /
                      ("bench-render-" + std::to_string(::getpid()) + ".png");
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::filesystem::remove(path);
    return bytes;
}

// Low byte first, whatever the host's byte order: 300 (0x012C) is stored as 2C 01. Bits above the
// sixteenth are dropped.
void Put16(std::vector<std::uint8_t>& b, int v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}

// Every capital letter drawn from one 8 x 8 cell of the atlas.
std::vector<std::uint8_t> Font() {
    std::vector<std::uint8_t> b = {'W', 'I', 'D', '1'};
    // The last value, 27, matches the records that follow: 26 letters and the space.
    for (int v : {8, 8, 8, 8, 27}) Put16(b, v);
    for (int c = 'A'; c <= 'Z'; ++c) {
        b.push_back(std::uint8_t(c));
        b.push_back(0);
        for (int v : {0, 0, 8, 8, 0, 0, 8}) Put16(b, v);
    }
    b.push_back(' ');
    b.push_back(0);
    for (int v : {0, 0, 0, 0, 0, 0, 4}) Put16(b, v);
    const auto png = Png(8, 8, 255, 255, 255, 255);
    // The picture's length goes ahead of its bytes, four bytes with the lowest first, so 300 is
    // stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(png.size() >> (8 * i)));
    b.insert(b.end(), png.begin(), png.end());
    return b;
}

// Holds the asset folder and the open engine for one benchmark. It has to be built before any
// engine call and outlive the last one. The folder's name lacks the .png ending, so it cannot
// clash with the file Png writes beside it.
struct Scratch {
    Scratch() {
        plat::Init(plat::Backend::Headless);
        dir = std::filesystem::temp_directory_path() / ("bench-render-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "quad.x") << "xquad\nsize 1.6 1.6\n";
        auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
            // The temporary stream closes at the end of the statement, so the file is complete on
            // disk before the engine reads it.
            std::ofstream(dir / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        };
        write("tile.png", Png(64, 64, 200, 120, 40, 200));
        write("spark.png", Png(8, 8, 255, 255, 200, 255));
        write("font.wid", Font());
        i3ImpactOpen(0, 0);
    }
    ~Scratch() {
        // The engine closes while the files it was given still exist; only then is the folder
        // removed.
        i3ImpactClose();
        std::filesystem::remove_all(dir);
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
    std::filesystem::path dir;
};

void BM_DrawBusyFrame(benchmark::State& state) {
    Scratch scratch;
    const EngineHandle tile = iTextureCreate(scratch.Path("tile.png").c_str());
    for (int i = 0; i < 400; ++i) {
        const EngineHandle mesh = iMeshCreate(scratch.Path("quad.x").c_str());
        // Twenty columns by twenty rows: i = 27 is column 7 of row 1, at x = -48 + 35 = -13 and y
        // = 36 - 3.8 = 32.2.
        const Vec3 at{-48.f + float(i % 20) * 5.f, 36.f - float(i / 20) * 3.8f, 0};
        iMeshLocationSet(mesh, &at);
        // 960 / 256 is 3.75, which makes the 1.6 quad 6 units wide: more than the 5 and 3.8
        // between centres, so neighbours overlap.
        iMeshScaleSet(mesh, 48 * 20 / 256.f, 48 * 20 / 256.f, 1);
        // Priorities run 0 to 6 and start again, so they do not follow the order of creation.
        iMeshRenderPrioritySet(mesh, i % 7);
        iMeshAlphaSet(mesh, 0.8f);
        iMeshTextureSet(mesh, tile);
        iMeshShow(mesh);
    }
    const EngineHandle system = iParticleCreate(scratch.Path("spark.png").c_str(), 500);
    const EngineHandle emitter = iParticleEmitterCreate(system);
    const Vec3 from{-1, -1, 0}, to{1, 1, 0};
    const Vec2 size{0.5f, 0.5f};
    iParticleEmitterDirectionSet(emitter, &from, &to);
    iParticleEmitterSpeedSet(emitter, 0, 20);
    iParticleEmitterScaleSet(emitter, &size, &size);
    iParticleLifeTimeSet(system, 1000);
    iParticleRenderModeSet(system, 1);
    iParticleShow(system);
    // One burst before timing, of the same 500 given to iParticleCreate.
    iParticleEmitterEmit(emitter, 500, 1);
    iTextureMipLevelsSet(0);
    const EngineHandle font = iFontCreate(scratch.Path("font.wid").c_str(), 0);
    const Vec2 scale{0.5f, 0.5f};
    for (int i = 0; i < 10; ++i) {
        const Vec2 at{-14.f, 10.f - 2.f * float(i)};
        // Capitals and spaces only, since the generated font has no other characters.
        iPrint("THE QUICK BROWN FOX JUMPS OVER", &at, &scale, 0.1f, font);
    }
    // The scene is built once and no engine step runs between draws, so the loop times the drawing
    // alone.
    for (auto _ : state) benchmark::DoNotOptimize(impact::DrawOffscreen());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawBusyFrame)->Unit(benchmark::kMillisecond);

void BM_CreateTexturesOverFewIdentifiers(benchmark::State& state) {
    Scratch scratch;
    std::vector<std::vector<std::uint8_t>> pictures;
    for (int i = 0; i < 50; ++i) pictures.push_back(Png(64, 64, Uint8(i * 5), 100, 50, 255));
    std::vector<EngineHandle> handles;
    // clear() keeps the capacity, so the vector does not reallocate inside the timed loop.
    handles.reserve(6000);
    int decoded = 0;
    for (auto _ : state) {
        for (int i = 0; i < 6000; ++i) {
            const auto& png = pictures[std::size_t(i % 50)];
            // Bytes and identifier repeat together every 50: i = 3 and i = 53 pass the same
            // picture under 1000003.
            handles.push_back(iTextureCreateFromMemory(png.data(), int(png.size()), 1000000 + i % 50));
        }
        // Read while all 6000 handles are alive, before the destroys can change the count.
        decoded = impact::Live().decodedPictures;
        for (EngineHandle h : handles) iTextureDestroy(h);
        handles.clear();
    }
    state.counters["decodes"] = decoded;
}
BENCHMARK(BM_CreateTexturesOverFewIdentifiers)->Unit(benchmark::kMillisecond);

}  // namespace
