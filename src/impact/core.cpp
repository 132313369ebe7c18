// Lifecycle, phases and pacing, the event record and the inspection API.
#include "impact/core.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>

#include "impact/headless.h"
#include "impact/offscreen.h"

namespace impact {
namespace {

Engine* engine = new Engine;  // never freed: usable during static destruction
// One counter serves every call of NewHandle; 0 is never handed out.
EngineHandle lastHandle = 0;
std::deque<Event> events;
constexpr std::size_t kMaxEvents = 4096;  // nobody takes them in the real game
int errorFlag = 0;

headless::StepHook stepHook = nullptr;
void* stepContext = nullptr;
constexpr double kStep = 1.0 / 75.0;  // a headless pass

// Callers check that the engine is open first, because the backend is dereferenced unchecked.
// Present runs even when the backend wants no frame; only building and drawing the list is
// skipped.
void Render(bool paced) {
    Backend& b = *E().backend;
    if (b.WantsFrame()) b.Draw(BuildDrawList(PrintsForNextFrame()));
    b.Present(paced);
}

}  // namespace

int Picture::live = 0;
int Picture::made = 0;

Engine& E() { return *engine; }

// The wrap is tested before the increment, so the counter cannot overflow: after 2147483647 comes
// 1, not 0 or a negative number.
EngineHandle NewHandle() {
    if (lastHandle == INT32_MAX) lastHandle = 0;
    return ++lastHandle;
}

// When the record is full the oldest event makes room, so the 4097th untaken event pushes out the
// first.
void RecordEvent(EventKind kind, const std::string& subject, float pan) {
    if (events.size() >= kMaxEvents) events.pop_front();
    events.push_back({kind, subject, pan});
}

double ClockSeconds() { return E().backend ? E().backend->Now() : 0.0; }

// Must run again whenever renderPeriod or the display's refresh may have changed, as opening,
// settings and iFrqSet do. A renderPeriod of 0 follows the display: a refresh period of 0.020 s
// gives the pacer 0.018 s with vsync and 0.020 s without.
void UpdateRenderInterval() {
    Engine& e = E();
    if (!e.backend) return;
    double period = e.renderPeriod;
    if (period <= 0) period = e.backend->RefreshPeriod();
    // With vsync the present call does the waiting; the pacer only keeps a
    // loop whose present does not block from drawing much faster than that.
    e.pacer.SetRenderInterval(e.backend->Vsync() ? period * 0.9 : period);
}

// Lowest priority comes first. The pointers lead into the engine's own mesh table, so use the list
// before any mesh is removed.
std::vector<std::pair<EngineHandle, const MeshRes*>> MeshesInOrder() {
    std::vector<std::pair<EngineHandle, const MeshRes*>> out;
    out.reserve(E().meshes.size());
    for (const auto& [h, m] : E().meshes) out.emplace_back(h, &m);
    // Handles grow with creation, so a stable sort on priority keeps creation order.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.second->priority < b.second->priority; });
    return out;
}

std::vector<std::pair<EngineHandle, const SpriteRes*>> SpritesInOrder() {
    std::vector<std::pair<EngineHandle, const SpriteRes*>> out;
    for (const auto& [h, s] : E().sprites) out.emplace_back(h, &s);
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.second->priority < b.second->priority; });
    return out;
}

}  // namespace impact

using namespace impact;

// ---- Lifecycle and phases -------------------------------------------------

int i3ImpactOpen(plat::WindowHandle window, int /*flags*/) {
    Engine& e = E();
    if (e.open) return 0;
    // The backend comes before everything below that reads the clock or the refresh period:
    // without one ClockSeconds answers 0 and UpdateRenderInterval does nothing.
    e.backend = OpenBackend(window, ParseRendererChoice(std::getenv("BRIMHOLLOW_RENDERER")));
    if (!e.backend) return 0;
    e.open = true;
    e.window = window;
    // initialising stays set until i3ImpactInitEnd.
    e.rendering = e.ready = e.initialising = true;
    e.executing = e.inRunPhase = false;
    e.skipRun = e.skipRender = false;
    e.runPeriod = 1.0 / 75.0;
    e.renderPeriod = 0;
    e.escEnabled = true;
    e.nearestNext = false;
    e.light = {2, 2, 2, 1};
    e.printColour = {1, 1, 1, 1};
    // The fixed seed makes each opening start from the same random state.
    e.random.seed(12345);
    e.openedAt = ClockSeconds();
    e.pacer = FramePacer{};
    e.pacer.Start(e.openedAt);
    UpdateRenderInterval();
    ResetInput();
    plat::SetInputHook(&HandleSdlEvent);
    OpenPads();
    OpenAudio();
    return 1;
}

// The record must hold at least five 32-bit values, since indices 2 and 4 are read. A full-screen
// mode is raised to at least 1, so that 0 from iDisplayMode can mean windowed: index 2 holding 0
// with index 4 set gives mode 1.
int i3ImpactSettings(const std::int32_t* modeRecord) {
    Engine& e = E();
    if (!e.open || !modeRecord) return 0;
    e.fullScreen = modeRecord[4] != 0;
    e.displayMode = e.fullScreen ? std::max(1, int(modeRecord[2])) : 0;
    if (!e.backend->ApplySettings(e.fullScreen)) return 0;
    if (e.window) plat::ShowWindow(e.window, plat::ShowMode::Normal);
    UpdateRenderInterval();
    return 1;
}

// The input hook goes first, so no event reaches state that is being torn down, and the backend
// goes last, so it still exists while resources are destroyed. A second call returns at once.
void i3ImpactClose() {
    Engine& e = E();
    if (!e.open) return;
    plat::SetInputHook(nullptr);
    ClosePads();
    CloseAudio();  // frees the sound chunks before the tables go
    DestroyAllResources();
    e.backend->Close();
    e.backend.reset();
    e.drawList.items.clear();
    e.open = e.rendering = e.ready = e.executing = e.initialising = e.inRunPhase = false;
    e.fullScreen = false;
    e.displayMode = 0;
    e.window = 0;
    ResetInput();
}

void i3ImpactErrorFlagSet(int flag) { errorFlag = flag; }
int i3ImpactErrorFlag() { return errorFlag; }

void i3ImpactMain() {
    Engine& e = E();
    // The hook runs before the open check, so it is called even while the engine is closed, and a
    // hook that closes the engine is noticed on the next line.
    if (stepHook) stepHook(stepContext);
    if (!e.open) return;
    e.executing = true;
    // Such a backend bypasses the pacer: each call waits one step of 1/75 s and lets both phases
    // run.
    if (e.backend->OneStepPerPass()) {
        e.backend->Wait(kStep);
        e.skipRun = e.skipRender = false;
        return;
    }
    // Returns only when a run or a render is due, so at least one skip flag is false afterwards.
    // The clock is read afresh after each wait, so waking early just leads to another wait.
    for (;;) {
        const double now = ClockSeconds();
        const FramePacer::Due due = e.pacer.Decide(now);
        if (due.run || due.render) {
            e.skipRun = !due.run;
            e.skipRender = !due.render;
            return;
        }
        e.backend->Wait(e.pacer.NextDueTime() - now);
    }
}

void i3ImpactRender() {
    if (E().open) Render(true);
}

int i3ImpactIsRendering() { return E().open && E().rendering; }
void i3ImpactIsRenderingSet(int rendering) { E().rendering = rendering != 0 && E().open; }
int i3ImpactIsActive() {
    const Engine& e = E();
    return e.open && !(e.window && plat::IsWindowMinimized(e.window));
}
int i3ImpactIsReady() { return E().open && E().ready; }
int i3ImpactIsExecuting() { return E().open && E().executing; }
int i3ImpactIsInitializing() { return E().open && E().initialising; }
int i3ImpactIsSkippingRunPhase() { return E().skipRun; }
int i3ImpactIsSkippingRenderPhase() { return E().skipRender; }
void i3ImpactInitBegin() {}
void i3ImpactInitEnd() { E().initialising = false; }

// Prints start from an empty pending list, and particles advance by one run period, however long
// the pass really took.
void i3ImpactRunBegin() {
    Engine& e = E();
    if (!e.open) return;
    e.inRunPhase = true;
    e.pendingPrints.clear();
    SimulateParticles(float(e.runPeriod));
}

void i3ImpactRunEnd() {
    Engine& e = E();
    if (!e.open) return;
    // The swap publishes the finished pass's prints in one go. They stay in place until the next
    // RunEnd, so rendered frames between two run phases keep their text.
    e.prints.swap(e.pendingPrints);
    e.pendingPrints.clear();
    e.inRunPhase = false;
    ClearLatches();
}

void i3ImpactExitBegin() {}
void i3ImpactExitEnd() {}
// Closes nothing; it only makes i3ImpactIsRendering answer 0.
void iExit() { E().rendering = false; }

// ---- Display and timing ---------------------------------------------------

int iDisplayMode() { return E().displayMode; }

// Takes seconds per frame, not a rate: 0.02 asks for 50 frames a second, while 60 is out of range
// and falls back to 0, the display's refresh. NaN fails both comparisons and ends there too.
void iFrqSet(float period) {
    E().renderPeriod = (period > 0 && period <= 1) ? period : 0;
    if (E().open) UpdateRenderInterval();
}

// Also the time step of the particles in i3ImpactRunBegin. Values outside 0 to 1 restore 1/75 s.
void iSimulationFrqSet(float period) {
    Engine& e = E();
    e.runPeriod = (period > 0 && period <= 1) ? period : 1.0 / 75.0;
    e.pacer.SetRunPeriod(e.runPeriod);
}

double iSystemTimer() { return E().open ? ClockSeconds() - E().openedAt : 0.0; }

void iScreenWipe(float r, float g, float b) {
    Engine& e = E();
    if (!e.open) return;
    // Backends may turn these into bytes, as the CPU one does with r * 255, and converting an
    // out-of-range or NaN float to an integer is undefined.
    auto unit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f; };
    e.backend->Wipe(unit(r), unit(g), unit(b));
}

// Loading screens draw between frames; they do not wait for the display.
void iRender() {
    if (E().open) Render(false);
}

void iEscEnable(int enable) { E().escEnabled = enable != 0; }
void iTextureMipLevelsSet(int levels) { E().nearestNext = levels == 0; }

// ---- Inspection -------------------------------------------------------------

namespace impact {

namespace {
std::string TextureName(const Shown& shown) {
    return shown.picture ? shown.picture->key : std::string();
}
}  // namespace

std::vector<MeshView> Meshes() {
    std::vector<MeshView> out;
    for (const auto& [h, m] : MeshesInOrder()) {
        // From units around the centre with y up to picture pixels with y down, 8 pixels a unit.
        // Shape width 10 at scale 1 and x = 5 is 80 wide with its left edge at 400 + 40 - 40 =
        // 400. fabs keeps a mirrored mesh's size positive.
        const float w = std::fabs(m->shape.width * 8 * m->scale.x);
        const float ht = std::fabs(m->shape.height * 8 * m->scale.y);
        out.push_back({h, TextureName(m->shown), 400 + 8 * m->location.x - w / 2,
                       300 - 8 * m->location.y - ht / 2, w, ht, m->alpha, m->priority,
                       m->visible});
    }
    return out;
}

std::vector<SpriteView> Sprites() {
    std::vector<SpriteView> out;
    for (const auto& [h, s] : SpritesInOrder())
        out.push_back({h, TextureName(s->shown), s->location.x, s->location.y, s->visible && !s->veiled,
                       s->priority});
    return out;
}

std::vector<PrintView> Prints() { return PrintsForNextFrame(); }
Color4 LightColour() { return E().light; }

LiveCounts Live() {
    const Engine& e = E();
    LiveCounts c;
    c.meshes = int(e.meshes.size());
    c.textures = int(e.textures.size());
    c.sprites = int(e.sprites.size());
    c.sounds = int(e.sounds.size());
    c.fonts = int(e.fonts.size());
    c.cameras = int(e.cameras.size());
    c.particleSystems = int(e.particleSystems.size());
    c.emitters = int(e.emitters.size());
    c.decodedPictures = Picture::live;
    c.decodedSounds = SoundData::live;
    return c;
}

// Particles of hidden systems are left out.
int LiveParticles() {
    int n = 0;
    for (const auto& [h, s] : E().particleSystems)
        if (s.visible) n += int(s.particles.size());
    return n;
}

DecodeCounts Decodes() { return DecodeCounts{Picture::made, SoundData::made}; }

bool IsOpen() { return E().open; }

// Oldest first; the record is emptied, so each event is returned once.
std::vector<Event> TakeEvents() {
    std::vector<Event> out(events.begin(), events.end());
    events.clear();
    return out;
}

// Draws a fresh frame without asking WantsFrame, and does not present it.
bool SavePicture(const char* pngPath) {
    Engine& e = E();
    if (!e.open || !pngPath) return false;
    e.backend->Draw(BuildDrawList(PrintsForNextFrame()));
    return WritePicture(*e.backend, pngPath);
}

// Opens a second backend beside the running one, for this picture only. Names other than "gl" and
// "cpu" give false.
bool SavePictureThrough(const char* name, plat::WindowHandle window, const char* pngPath) {
    if (!E().open || !name || !pngPath) return false;
    const std::string kind = name;
    auto other = kind == "gl" ? MakeGlBackend() : kind == "cpu" ? MakeCompositorBackend() : nullptr;
    if (!other || !other->Open(window)) return false;
    other->Draw(BuildDrawList(PrintsForNextFrame()));
    const bool ok = WritePicture(*other, pngPath);
    other->Close();
    return ok;
}

const char* BackendName() { return E().backend ? E().backend->Name() : ""; }
std::string RendererName() { return E().backend ? E().backend->Renderer() : std::string(); }

bool DrawOffscreen() {
    Engine& e = E();
    if (!e.open) return false;
    e.backend->Draw(BuildDrawList(PrintsForNextFrame()));
    return true;
}

bool SaveWindowPicture(const char* pngPath) {
    Engine& e = E();
    if (!e.open || !pngPath) return false;
    e.backend->Draw(BuildDrawList(PrintsForNextFrame()));
    const bool ok = WritePicture(*e.backend, pngPath);
    // Presented only after the pixels are read, because a GL back buffer's contents are undefined
    // once swapped.
    e.backend->Present(false);
    return ok;
}

namespace headless {

// The context pointer is kept as given, so what it points to must outlive the hook. A null hook
// turns the calls off.
void SetStepHook(StepHook hook, void* context) {
    stepHook = hook;
    stepContext = context;
}

}  // namespace headless
}  // namespace impact
