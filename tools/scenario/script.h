// The scenario script: one command a line, '#' starts a comment.
//
//   frames N             run N frames without new input
//   press KEY [KEY ...]  keys go down in the next frame and up after it
//   hold KEY / release KEY
//   type TEXT            TEXT (UTF-8; words joined by one space) typed through the layout's text,
//                        a character a frame
//   typeall TEXT         the same, all of it in the next frame (a fast typist, an input method)
//   mouse X Y            pointer to pixel (X, Y) of the 800 x 600 picture
//   click                left click at the pointer in the next frame
//   window EVENT         close | activate | deactivate | restore
//   answer yes|no        how the next message box is answered
//   getfail              the next wait for a window message fails
//   openfail             the next shell open finds nothing to open with
//   signal INT|TERM      the program receives SIGINT or SIGTERM, now
//   shot FILE.png        picture of the next rendered frame
//   dump FILE.json       program state after the next frame
//   pad [N] plug | unplug            a virtual pad N (1..4, default 1) comes or goes
//   pad plug N / pad unplug N        the same
//   pad [N] press BUTTON [BUTTON ...]  buttons go down in the next frame and up after it
//   pad [N] hold BUTTON / pad [N] release BUTTON
//   pad [N] stick X Y                 left stick to (X, Y), -32768..32767, y down
//
// Pad buttons: South East West North Back Guide Start LeftStick RightStick
// LeftShoulder RightShoulder DpadUp DpadDown DpadLeft DpadRight (any case).
#pragma once

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

#include "engine/keys.h"
#include "storage/controls_file.h"
#include <string>
#include <vector>

namespace scenario {

enum class Op {
    Frames, Press, Hold, Release, Type, Mouse, Click, Window, Answer, GetFail, OpenFail, Signal, Shot, Dump, Pad
};
enum class PadOp { Plug, Unplug, Press, Hold, Release, Stick };
enum class WindowEvent { Close, Activate, Deactivate, Restore };

struct Command {
    Op op;
    int line = 0;
    int count = 0;              // frames; the signal's number; type: 1 all in one frame
    std::vector<int> keys;      // press, hold, release: scan codes
    int x = 0, y = 0;           // mouse
    WindowEvent event = WindowEvent::Close;
    bool yes = true;            // answer
    std::string file;           // shot, dump; type: the text
    int pad = 1;                // pad: which one
    PadOp padOp = PadOp::Plug;
    std::vector<int> buttons;   // pad press, hold, release; x, y for the stick
};

struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};


inline std::vector<Command> ParseScript(std::istream& in) {
    std::vector<Command> script;
    std::string text;
    int line = 0;
    auto fail = [&](const std::string& what) {
        throw ScriptError("line " + std::to_string(line) + ": " + what);
    };
    auto number = [&](const std::string& word, int low, int high) {
        if (word.empty() || word.size() > 9 ||
            word.find_first_not_of("0123456789") != std::string::npos)
            fail("not a number: \"" + word + "\"");
        const int n = std::atoi(word.c_str());
        if (n < low || n > high) fail(word + " is outside " + std::to_string(low) + ".." + std::to_string(high));
        return n;
    };
    while (std::getline(in, text)) {
        ++line;
        if (auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        Command c{};
        c.line = line;
        const std::string& verb = w[0];
        const std::size_t args = w.size() - 1;
        auto expect = [&](std::size_t n) {
            if (args != n) fail(verb + " takes " + std::to_string(n) + " argument(s)");
        };
        auto keysFrom = [&](std::size_t first) {
            for (std::size_t i = first; i < w.size(); ++i) {
                const int code = KeyCode(w[i]);
                if (code == 0) fail("unknown key \"" + w[i] + "\"");
                c.keys.push_back(code);
            }
        };
        if (verb == "frames") {
            expect(1);
            c.op = Op::Frames;
            c.count = number(w[1], 0, 10'000'000);
        } else if (verb == "press") {
            if (args == 0) fail("press needs a key");
            c.op = Op::Press;
            keysFrom(1);
        } else if (verb == "hold" || verb == "release") {
            expect(1);
            c.op = verb == "hold" ? Op::Hold : Op::Release;
            keysFrom(1);
        } else if (verb == "type" || verb == "typeall") {
            if (args == 0) fail(verb + " needs a text");
            c.op = Op::Type;
            c.count = verb == "typeall" ? 1 : 0;
            c.file = w[1];
            for (std::size_t i = 2; i < w.size(); ++i) c.file += ' ' + w[i];
        } else if (verb == "mouse") {
            expect(2);
            c.op = Op::Mouse;
            c.x = number(w[1], 0, 799);
            c.y = number(w[2], 0, 599);
        } else if (verb == "click") {
            expect(0);
            c.op = Op::Click;
        } else if (verb == "window") {
            expect(1);
            c.op = Op::Window;
            static const std::map<std::string, WindowEvent> events = {
                {"close", WindowEvent::Close},
                {"activate", WindowEvent::Activate},
                {"deactivate", WindowEvent::Deactivate},
                {"restore", WindowEvent::Restore}};
            auto it = events.find(w[1]);
            if (it == events.end()) fail("unknown window event \"" + w[1] + "\"");
            c.event = it->second;
        } else if (verb == "answer") {
            expect(1);
            c.op = Op::Answer;
            if (w[1] != "yes" && w[1] != "no") fail("answer is yes or no");
            c.yes = w[1] == "yes";
        } else if (verb == "getfail") {
            expect(0);
            c.op = Op::GetFail;
        } else if (verb == "openfail") {
            expect(0);
            c.op = Op::OpenFail;
        } else if (verb == "signal") {
            expect(1);
            c.op = Op::Signal;
            if (w[1] != "INT" && w[1] != "TERM") fail("signal is INT or TERM");
            c.count = w[1] == "INT" ? SIGINT : SIGTERM;
        } else if (verb == "shot" || verb == "dump") {
            expect(1);
            c.op = verb == "shot" ? Op::Shot : Op::Dump;
            c.file = w[1];
        } else if (verb == "pad") {
            c.op = Op::Pad;
            std::size_t at = 1;
            if (args >= 1 && std::isdigit(static_cast<unsigned char>(w[1][0]))) {
                c.pad = number(w[1], 1, 4);
                at = 2;
            }
            if (at >= w.size()) fail("pad needs plug, unplug, press, hold, release or stick");
            const std::string& what = w[at];
            const std::size_t rest = w.size() - at - 1;
            auto buttonsFrom = [&](std::size_t first) {
                for (std::size_t i = first; i < w.size(); ++i) {
                    const int button = PadButtonFromLabel(w[i]);
                    if (button < 0) fail("unknown pad button \"" + w[i] + "\"");
                    c.buttons.push_back(button);
                }
            };
            if (what == "plug" || what == "unplug") {
                c.padOp = what == "plug" ? PadOp::Plug : PadOp::Unplug;
                if (rest > 1 || (rest == 1 && at == 2)) fail("pad " + what + " takes at most a pad number");
                if (rest == 1) c.pad = number(w[at + 1], 1, 4);
            } else if (what == "press") {
                if (rest == 0) fail("pad press needs a button");
                c.padOp = PadOp::Press;
                buttonsFrom(at + 1);
            } else if (what == "hold" || what == "release") {
                if (rest != 1) fail("pad " + what + " takes one button");
                c.padOp = what == "hold" ? PadOp::Hold : PadOp::Release;
                buttonsFrom(at + 1);
            } else if (what == "stick") {
                if (rest != 2) fail("pad stick takes X and Y");
                c.padOp = PadOp::Stick;
                auto axis = [&](const std::string& word) {
                    const bool negative = !word.empty() && word[0] == '-';
                    const int n = number(negative ? word.substr(1) : word, 0, 32768);
                    if (!negative && n > 32767) fail(word + " is outside -32768..32767");
                    return negative ? -n : n;
                };
                c.x = axis(w[at + 1]);
                c.y = axis(w[at + 2]);
            } else {
                fail("unknown pad command \"" + what + "\"");
            }
        } else {
            fail("unknown command \"" + verb + "\"");
        }
        script.push_back(std::move(c));
    }
    return script;
}

}  // namespace scenario
