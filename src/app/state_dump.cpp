/*
 * Collects the program's state into one JSON object. BuildStateDump fills the top level, partly
 * from global variables and partly from one small builder per section, and StateDumpText turns the
 * result into text. The builders read live data from the engine, the platform layer and the game's
 * own globals, so a dump shows the moment of the call. Building one is not repeatable: the event
 * section takes its entries from their sources, and an extra call leaves fewer for the next dump.
 * Several sections check whether the engine is open first, because the main loop closes and
 * re-opens it.
 */
#include "app/state_dump.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "common/controls.h"
#include "common/loading_bar.h"
#include "common/music.h"
#include "game/game.h"
#include "game/game_dump.h"
#include "game/replay_session.h"
#include "game/replay_watch.h"
#include "net/conn_thread.h"
#include "common/frame_clock.h"
#include "engine/latin1.h"
#include "common/light.h"
#include "common/switches.h"
#include "app/loading_phase.h"
#include "app/main_loop.h"
#include "impact/scene_view.h"
#include "menus/menus_state.h"
#include "platform/headless.h"
#include "storage/player_files.h"

using nlohmann::json;

namespace {


json Colour(const Color4& c) { return json::array({c.r, c.g, c.b, c.a}); }

json SettingsJson(const Settings& s) {
    // JSON strings have to be UTF-8, so Latin-1 text is converted on the way in: the single byte
    // E9 becomes C3 A9. The other settings go out as stored.
    return json{{"windowed", s.windowed},          {"soundOn", s.soundOn},
                {"musicOn", s.musicOn},            {"addText", Utf8FromLatin1(CountryText(s))},
                {"bossKey", s.bossKey},            {"bossKeyShift", s.bossKeyShift},
                {"bossKeyAlt", s.bossKeyAlt},      {"bossKeyCtrl", s.bossKeyCtrl}};
}

// An array of arrays: one inner list per table, rows in stored order. No row is filtered out, so a
// row's index in the dump is its index in the table.
json RecordsJson(const RecordTable& table) {
    json tables = json::array();
    for (const auto& rows : table.rows) {
        json list = json::array();
        for (const RecordRow& row : rows) list.push_back({{"name", Utf8FromLatin1(RowName(row))}, {"score", row.score}});
        tables.push_back(list);
    }
    return tables;
}

json MeshesJson() {
    json list = json::array();
    for (const impact::MeshView& m : impact::Meshes()) {
        // Hidden meshes are left out, so an entry's position in the list says nothing about the
        // mesh; identify it by its handle.
        if (!m.visible) continue;
        list.push_back({{"handle", m.handle},
                        {"texture", m.texture},
                        {"rect", {m.left, m.top, m.width, m.height}},
                        {"alpha", m.alpha},
                        {"priority", m.priority}});
    }
    return list;
}

// Unlike the meshes, hidden sprites stay in the list and carry a "visible" field, so a reader has
// to check it before taking a sprite as shown.
json SpritesJson() {
    json list = json::array();
    for (const impact::SpriteView& s : impact::Sprites()) {
        list.push_back({{"handle", s.handle},
                        {"texture", s.texture},
                        {"x", s.x},
                        {"y", s.y},
                        {"visible", s.visible},
                        {"priority", s.priority}});
    }
    return list;
}

json PrintsJson() {
    json list = json::array();
    for (const impact::PrintView& p : impact::Prints()) {
        // Printed text is Latin-1 as well and would be invalid JSON text for bytes above 7F
        // without the conversion.
        list.push_back({{"text", Utf8FromLatin1(p.text)},
                        {"x", p.x},
                        {"y", p.y},
                        {"scale", {p.scaleX, p.scaleY}},
                        {"spacing", p.spacing},
                        {"colour", {p.r, p.g, p.b, p.a}},
                        {"font", p.font},
                        {"centred", p.centred}});
    }
    return list;
}

json LiveJson() {
    // One snapshot serves all the fields, so the total belongs to the same moment as the single
    // counts.
    const impact::LiveCounts c = impact::Live();
    return json{{"meshes", c.meshes},
                {"textures", c.textures},
                {"sprites", c.sprites},
                {"sounds", c.sounds},
                {"fonts", c.fonts},
                {"cameras", c.cameras},
                {"particleSystems", c.particleSystems},
                {"emitters", c.emitters},
                {"decodedPictures", c.decodedPictures},
                {"decodedSounds", c.decodedSounds},
                {"total", c.total()}};
}

// Paths inside the current folder are shown relative to it, so a dump reads
// the same wherever its working folder is.
std::string Shown(const std::string& path) {
    std::error_code ec;
    // The closing slash keeps the match to whole folder names. With the current folder /tmp/run,
    // /tmp/run/out/a.dat becomes out/a.dat, while /tmp/run2/a.dat stays as it is.
    const std::string here = std::filesystem::current_path(ec).string() + "/";
    // The error check matters: if the folder could not be read, the prefix would be just "/" and
    // absolute paths would lose their first slash. rfind with position 0 tests the start of the
    // path only.
    if (!ec && path.rfind(here, 0) == 0) return path.substr(here.size());
    return path;
}

// Splits the engine's events by kind into four lists. Order is kept within a list, but the order
// between a start and a stop, for example, is lost.
json EventsJson() {
    json started = json::array(), stopped = json::array(), missing = json::array(),
         bad = json::array();
    // A single call feeds all four lists, since the events are handed over once and a second call
    // would not return them again.
    for (const impact::Event& e : impact::TakeEvents()) {
        switch (e.kind) {
            case impact::EventKind::SoundStarted: started.push_back(e.subject); break;
            case impact::EventKind::SoundStopped: stopped.push_back(e.subject); break;
            case impact::EventKind::MissingFile: missing.push_back(e.subject); break;
            case impact::EventKind::BadFile: bad.push_back(e.subject); break;
        }
    }
    json boxes = json::array();
    json shellOpens = json::array();
    json files = json::array();
    for (const std::string& path : TakeFilesWritten()) files.push_back(Shown(path));
    // Boxes and shell opens are recorded by the headless platform. On another platform both lists
    // stay empty, but their keys are still written, so a reader finds the same fields.
    if (plat::IsHeadless()) {
        for (const auto& box : plat::headless::TakeBoxesShown()) {
            boxes.push_back({{"text", box.text},
                             {"caption", box.caption},
                             {"answer", box.answer == plat::BoxAnswer::Yes ? "yes" : "no"},
                             {"dismissed", box.dismissed}});
        }
        for (const auto& target : plat::headless::TakeShellOpens())
            shellOpens.push_back(Shown(target));
    }
    return json{{"soundsStarted", started},   {"soundsStopped", stopped},
                {"missingFiles", missing},    {"badFiles", bad},
                {"shellOpens", shellOpens},   {"filesWritten", files},
                {"messageBoxes", boxes}};
}

json ControlsJson() {
    json actions = json::object();
    for (int a = 0; a < kActionCount; ++a) {
        const Action action = Action(a);
        // KeysText is used rather than KeysShown, which prefers the label iKeyLabel gives; this
        // way the dump does not vary with the keyboard layout.
        actions[ActionId(action)] = {{"keys", KeysText(action)}, {"pad", PadButtonText(action)}};
    }
    return json{{"actions", actions},
                {"musicVolume", controls.musicVolume},
                {"soundVolume", controls.soundVolume}};
}

// The pads as the engine reports them: how many are open, the buttons held.
json PadsJson() {
    json down = json::array();
    if (impact::IsOpen()) {
        for (int b = 0; b < kPadButtonCount; ++b)
            if (iPadButtonDown(b)) down.push_back(PadButtonLabel(b));
    }
    return json{{"count", impact::IsOpen() ? iPadCount() : 0}, {"down", down}};
}

json MusicJson() {
    auto track = [](EngineHandle sound) {
        // With the engine closed the handle is not looked up; a default SoundView stands in for
        // it.
        const impact::SoundView view = impact::IsOpen() ? impact::Sound(sound) : impact::SoundView{};
        return json{{"playing", view.playing}, {"volume", view.volume}};
    };
    return json{{"menu", track(menuMusic)}, {"game", track(gameMusic)}};
}

json NetJson() {
    json requests = json::array();
    for (const SubmissionRequest& r : connThread.RequestsMade())
        requests.push_back({{"kind", r.kind}, {"url", r.url}, {"status", r.status}, {"result", r.result}});
    return json{{"worker", OutcomeName(connThread.Poll())}, {"requests", requests}};
}

// The main loop's switches and the window. A closed engine gives display mode 0, which is also the
// value for a game in a window, so "displayMode" has to be read together with "engineOpen".
json LoopJson() {
    const bool open = impact::IsOpen();
    return json{{"engineOpen", open},
                {"displayMode", open ? iDisplayMode() : 0},
                {"window", gameWindow},
                {"windowMinimized", gameWindow != 0 && plat::IsWindowMinimized(gameWindow)},
                {"reopenRequested", reopenRequested},
                {"minimizedByUser", minimizedByUser},
                {"handleMessages", handleMessages},
                {"restartNeeded", restartNeeded},
                {"fullScreen", windowConfig.fullScreen}};
}

// The recording of the running game and the replay being watched.
json ReplayJson() {
    // Stays null when no replay is being watched, so the key is present in either case.
    json watching = nullptr;
    // Both conditions are needed: the player is dereferenced just below, and the active flag alone
    // does not show that it exists.
    if (replayWatch.active && replayWatch.player) {
        const TReplayPlayer& p = *replayWatch.player;
        watching = {{"name", replayWatch.replay.name},
                    {"speed", replayWatch.speed},
                    {"paused", replayWatch.paused},
                    {"framesRun", p.FramesRun()},
                    {"frames", replayWatch.replay.frames.size()}};
    }
    json last = nullptr;
    // Null until there is a last replay to describe.
    if (lastReplay) last = {{"frames", lastReplay->frames.size()}, {"score", lastReplay->summary.score}};
    return {{"recording", replayRecorder.Active()},
            {"recordedFrames", replayRecorder.Frames()},
            {"gameClockTime", game.gameClock.units},
            {"last", last},
            {"watching", watching},
            {"watchOutcome", replayWatch.outcome}};
}

}  // namespace

// The order of the assignments does not show in the output, because nlohmann::json keeps object
// keys sorted. A new section needs a key of its own: assigning to one already used would replace
// that section.
json BuildStateDump(std::int64_t frame) {
    json dump;
    dump["frame"] = frame;
    dump["tick"] = plat::TickCount();
    dump["gameState"] = gameState;
    dump["gameStateName"] = GameStateName(gameState);
    dump["inMainMenu"] = inMainMenu;
    dump["difficulty"] = difficulty;
    dump["light"] = {{"level", lightLevel}, {"fadeIn", lightFadeIn},
                     {"colour", Colour(impact::IsOpen() ? impact::LightColour() : lightColour)}};
    dump["frameScale"] = frameScale;
    dump["loading"] = {{"loadedOnce", loadedOnce}, {"runs", loadingRuns}, {"progressStep", progressStep}};
    dump["loop"] = LoopJson();
    dump["settings"] = SettingsJson(settings);
    dump["records"] = RecordsJson(records);
    dump["menus"] = MenusState();
    dump["game"] = GameDump();
    dump["controls"] = ControlsJson();
    dump["pads"] = PadsJson();
    dump["music"] = MusicJson();
    dump["net"] = NetJson();
    dump["meshes"] = MeshesJson();
    dump["sprites"] = SpritesJson();
    dump["prints"] = PrintsJson();
    dump["live"] = LiveJson();
    dump["events"] = EventsJson();
    dump["replay"] = ReplayJson();
    return dump;
}

std::string StateDumpText(std::int64_t frame) {
    return BuildStateDump(frame).dump(2, ' ', false, json::error_handler_t::replace);
}
