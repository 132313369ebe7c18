// brimhollow-scenario SCRIPT --dir WORKDIR [--game DIR] [--data-dir DIR] [--max-frames N]
//                     [--final-dump FILE] [--hold-boxes]
//
// Runs the real program on the headless backends in WORKDIR, which is also
// its asset root (its data/ holds links to the generated assets), and follows
// the script: input, window events, signals, pictures and dumps. The player's
// files are kept in --data-dir, by default WORKDIR/data, so settings and
// records are the folder's own. --hold-boxes keeps every message box up until
// a quit signal dismisses it.
// Prints a one-line JSON summary on standard output; the exit code is the
// program's (2 for a bad command line or script).
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/switches.h"
#include "net/conn_thread.h"
#include "app/main_loop.h"
#include "app/state_dump.h"
#include "impact/headless.h"
#include "impact/scene_view.h"
#include "platform/headless.h"
#include "platform/paths.h"
#include "storage/player_files.h"
#include "script.h"

namespace fs = std::filesystem;
using scenario::Command;
using scenario::Op;

namespace {

#ifdef BRIM_GAME_DIR
constexpr const char* kDefaultGameDir = BRIM_GAME_DIR;
#else
constexpr const char* kDefaultGameDir = "";
#endif

class Runner {
public:
    Runner(std::vector<Command> script, std::int64_t maxFrames)
        : script_(std::move(script)), maxFrames_(maxFrames) {}

    // Start of every engine step: the previous frame has run and rendered.
    void Step() {
        // A running submission hands over before the next frame, so a run
        // does not depend on how fast the service answers ("Please wait..."
        // lasts one frame). Bounded by the worker's own time-outs.
        if (gameState == gsSending) connThread.WaitFor(std::chrono::seconds(60));
        WritePendingDumps();
        ReleasePressed();
        if (stopping_ || frame_ >= maxFrames_) {
            if (frame_ >= maxFrames_ && !stopping_) {
                std::cerr << "scenario: stopped after " << frame_ << " frames\n";
                overran_ = true;
            }
            Stop();
            return;
        }
        if (waitFrames_ > 0) {
            --waitFrames_;
            ++frame_;
            return;
        }
        if (TypeNext()) {
            ++frame_;
            return;
        }
        while (next_ < script_.size()) {
            const Command& c = script_[next_++];
            if (Apply(c)) {
                ++frame_;
                return;
            }
        }
        // The script is done: one more frame when a picture or a dump waits for it.
        if (!pendingDumps_.empty() || pictureRequested_) {
            stopping_ = true;
            ++frame_;
            return;
        }
        Stop();
    }

    // The program waits for a window message (hidden, or minimised while
    // the engine is open): time passes, window events arrive.
    void Idle() {
        WritePendingDumps();
        ReleasePressed();
        if (waitFrames_ > 0) {
            plat::headless::AdvanceTime(waitFrames_ / 75.0);
            waitFrames_ = 0;
        }
        while (next_ < script_.size()) {
            const Command& c = script_[next_++];
            if (c.op == Op::Frames) {
                plat::headless::AdvanceTime(c.count / 75.0);
                continue;
            }
            if (c.op == Op::Dump) {
                WriteDump(c.file);
                continue;
            }
            Apply(c);
            if (c.op == Op::Window) return;
        }
        // Nothing more will come: a minimised game ends; a hidden wait ends
        // by itself and the next step stops the program.
        if (impact::IsOpen()) Stop();
    }

    // After the program has ended.
    void Finish() { WritePendingDumps(); }

    std::int64_t frames() const { return frame_; }
    bool scriptFinished() const { return next_ >= script_.size() && waitFrames_ == 0 && typing_.empty(); }
    bool overran() const { return overran_; }

private:
    // True when the command takes the coming frame.
    bool Apply(const Command& c) {
        namespace ih = impact::headless;
        namespace ph = plat::headless;
        switch (c.op) {
            case Op::Frames:
                if (c.count == 0) return false;
                waitFrames_ = c.count - 1;
                return true;
            case Op::Press:
                for (int key : c.keys) ih::SetKey(key, true);
                pressed_.insert(pressed_.end(), c.keys.begin(), c.keys.end());
                return true;
            case Op::Hold:
                for (int key : c.keys) ih::SetKey(key, true);
                return false;
            case Op::Release:
                for (int key : c.keys) ih::SetKey(key, false);
                return false;
            case Op::Type:
                if (c.count == 1) {
                    impact::headless::TypeText(c.file.c_str());
                    return true;
                }
                typing_ = c.file;
                return TypeNext();
            case Op::Mouse:
                ih::SetMouse(c.x / 800.0f, c.y / 600.0f);
                return false;
            case Op::Click:
                ih::ClickMouse(0);
                return true;
            case Op::Window:
                switch (c.event) {
                    case scenario::WindowEvent::Close: ph::InjectMessage(plat::kMsgClose); break;
                    case scenario::WindowEvent::Activate:
                        ph::InjectMessage(plat::kMsgActivateApp, 1);
                        ph::InjectMessage(plat::kMsgActivate, 1);
                        break;
                    case scenario::WindowEvent::Deactivate:
                        ph::InjectMessage(plat::kMsgActivate, 0);
                        ph::InjectMessage(plat::kMsgActivateApp, 0);
                        break;
                    case scenario::WindowEvent::Restore:
                        ph::InjectMessage(plat::kMsgSysCommand, plat::kScRestore);
                        break;
                }
                return false;
            case Op::Answer:
                ph::QueueBoxAnswer(c.yes ? plat::BoxAnswer::Yes : plat::BoxAnswer::No);
                return false;
            case Op::GetFail:
                ph::FailNextGetMessage();
                return false;
            case Op::OpenFail:
                ph::FailNextShellOpen();
                return false;
            case Op::Signal:
                std::raise(c.count);
                return false;
            case Op::Shot:
                ih::RequestPicture(c.file.c_str());
                pictureRequested_ = true;
                return false;
            case Op::Dump:
                pendingDumps_.push_back(c.file);
                return false;
            case Op::Pad:
                return ApplyPad(c);
        }
        return false;
    }

    // Through SDL's virtual joysticks: the pad's events reach the engine as a
    // real pad's do, before the coming frame.
    bool ApplyPad(const Command& c) {
        namespace ph = plat::headless;
        switch (c.padOp) {
            case scenario::PadOp::Plug:
                if (!ph::PlugPad(c.pad))
                    std::cerr << "scenario: line " << c.line << ": pad " << c.pad << " cannot be plugged in\n";
                return false;
            case scenario::PadOp::Unplug:
                ph::UnplugPad(c.pad);
                return false;
            case scenario::PadOp::Press:
                for (int button : c.buttons) {
                    ph::SetPadButton(c.pad, button, true);
                    padPressed_.push_back({c.pad, button});
                }
                return true;
            case scenario::PadOp::Hold:
            case scenario::PadOp::Release:
                ph::SetPadButton(c.pad, c.buttons[0], c.padOp == scenario::PadOp::Hold);
                return false;
            case scenario::PadOp::Stick:
                ph::SetPadStick(c.pad, c.x, c.y);
                return false;
        }
        return false;
    }

    // Types the next character of a `type` command into the coming frame:
    // one a frame, as a steady typist would.
    bool TypeNext() {
        if (typing_.empty()) return false;
        std::size_t length = 1;
        while (length < typing_.size() && (static_cast<unsigned char>(typing_[length]) & 0xC0) == 0x80) ++length;
        impact::headless::TypeText(typing_.substr(0, length).c_str());
        typing_.erase(0, length);
        return true;
    }

    void Stop() {
        i3ImpactIsRenderingSet(0);
        reopenRequested = 0;
    }

    void ReleasePressed() {
        for (int key : pressed_) impact::headless::SetKey(key, false);
        pressed_.clear();
        for (const auto& [pad, button] : padPressed_) plat::headless::SetPadButton(pad, button, false);
        padPressed_.clear();
        pictureRequested_ = false;
    }

    void WritePendingDumps() {
        for (const std::string& file : pendingDumps_) WriteDump(file);
        pendingDumps_.clear();
    }

    void WriteDump(const std::string& file) {
        std::ofstream out(file);
        out << StateDumpText(frame_) << '\n';
        if (!out) std::cerr << "scenario: cannot write " << file << '\n';
    }

    std::vector<Command> script_;
    std::size_t next_ = 0;
    std::int64_t frame_ = 0;
    std::int64_t maxFrames_;
    int waitFrames_ = 0;
    std::vector<int> pressed_;
    std::string typing_;  // what a `type` command has still to type
    std::vector<std::pair<int, int>> padPressed_;  // pad, button
    std::vector<std::string> pendingDumps_;
    bool pictureRequested_ = false;
    bool stopping_ = false;
    bool overran_ = false;
};

// WORKDIR/data: a real folder of links to each generated file, leaving out
// the files the program writes, so the game folder's own are never touched.
void PrepareWorkDir(const fs::path& game, const fs::path& work) {
    fs::create_directories(work / "data");
    for (const auto& entry : fs::directory_iterator(game / "data")) {
        const std::string name = entry.path().filename().string();
        if (name == "settings.dat" || name == "records.dat" || name == "boss.dat" ||
            entry.path().extension() == ".tmp")
            continue;
        const fs::path link = work / "data" / name;
        if (!fs::exists(fs::symlink_status(link))) fs::create_symlink(fs::absolute(entry.path()), link);
    }
    const fs::path sound = work / "sound";
    if (!fs::exists(fs::symlink_status(sound)))
        fs::create_directory_symlink(fs::absolute(game / "sound"), sound);
}

int Usage() {
    std::cerr << "usage: brimhollow-scenario SCRIPT --dir WORKDIR [--game DIR] [--data-dir DIR]"
                 " [--max-frames N] [--final-dump FILE] [--hold-boxes]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string scriptPath, workDir, finalDump, dataDir, gameDir = kDefaultGameDir;
    std::int64_t maxFrames = 1'000'000;
    bool holdBoxes = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--hold-boxes") {
            holdBoxes = true;
        } else if ((arg == "--dir" || arg == "--game" || arg == "--max-frames" ||
                    arg == "--final-dump" || arg == "--data-dir") &&
                   i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--dir") workDir = value;
            else if (arg == "--game") gameDir = value;
            else if (arg == "--data-dir") dataDir = value;
            else if (arg == "--final-dump") finalDump = value;
            else if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
                return Usage();
            else maxFrames = std::stoll(value);
        } else if (scriptPath.empty() && arg.rfind("--", 0) != 0) {
            scriptPath = arg;
        } else {
            return Usage();
        }
    }
    if (scriptPath.empty() || workDir.empty() || gameDir.empty()) return Usage();

    std::vector<Command> script;
    try {
        std::ifstream in(scriptPath);
        if (!in) {
            std::cerr << "scenario: cannot read " << scriptPath << '\n';
            return 2;
        }
        script = scenario::ParseScript(in);
    } catch (const scenario::ScriptError& error) {
        std::cerr << scriptPath << ": " << error.what() << '\n';
        return 2;
    }
    try {
        if (!fs::is_directory(fs::path(gameDir) / "data")) {
            std::cerr << "scenario: no data folder in " << gameDir << '\n';
            return 2;
        }
        PrepareWorkDir(gameDir, workDir);
        const fs::path data = dataDir.empty() ? fs::path(workDir) / "data" : fs::path(dataDir);
        SetDataFolder(fs::absolute(data).lexically_normal());
        plat::SetAssetRoot(fs::absolute(workDir).lexically_normal());
        fs::current_path(workDir);
    } catch (const fs::filesystem_error& error) {
        std::cerr << "scenario: " << error.what() << '\n';
        return 2;
    }

    plat::CatchQuitSignals();
    plat::Init(plat::Backend::Headless);
    plat::headless::HoldBoxes(holdBoxes);
    Runner runner(std::move(script), maxFrames);
    impact::headless::SetStepHook([](void* r) { static_cast<Runner*>(r)->Step(); }, &runner);
    plat::headless::SetIdleHook([](void* r) { static_cast<Runner*>(r)->Idle(); }, &runner);
    const int code = RunProgram();
    runner.Finish();
    // The state the program ended in (relative to WORKDIR like every output).
    if (!finalDump.empty()) {
        std::ofstream out(finalDump);
        out << StateDumpText(runner.frames()) << '\n';
    }
    impact::headless::SetStepHook(nullptr, nullptr);
    plat::headless::SetIdleHook(nullptr, nullptr);
    plat::Shutdown();

    nlohmann::json summary{{"frames", runner.frames()},
                           {"scriptFinished", runner.scriptFinished()},
                           {"exitCode", code}};
    std::cout << summary.dump() << std::endl;
    return runner.overran() ? 3 : code;
}
