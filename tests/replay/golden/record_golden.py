#!/usr/bin/env python3
"""Records the golden replays again with the scenario runner (after a change
that alters a game's result and a raised logic version).

usage: record_golden.py BUILD_DIR
Each game is a script of keys played through the whole program headless; the
replay it leaves as data/replays/last.bhreplay is copied here."""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
# Full screen (settings.dat byte 2 = 1): the boss key then closes the engine
# and the game comes back through a re-open.
FULL_SCREEN = bytes([0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 88, 0, 0, 0])


def start(difficulty):
    return "frames 160\npress ENTER\nframes 60\n" + "press UP\n" * (4 - difficulty) + "press ENTER\npress ENTER\n"


def play(frames, right=330, cycle=400, cord=19, jump=53, missile=97):
    """Runs right most of each cycle, back left at its end; cord, jump and
    missile pressed every so many frames."""
    out, held = [], None
    for n in range(frames):
        phase = n % cycle
        want = "RIGHT" if phase < right else ("LEFT" if phase >= cycle - 30 else None)
        if want != held:
            if held:
                out.append("release " + held)
            if want:
                out.append("hold " + want)
            held = want
        if n % cord == 0:
            out.append("press LCTRL")
        elif n % jump == 0:
            out.append("press UP")
        elif n % missile == 0:
            out.append("press SPACE")
        else:
            out.append("frames 1")
    if held:
        out.append("release " + held)
    return "\n".join(out) + "\n"


GAMES = {
    # Levels, deaths, bonuses and the strong cord.
    "d1-levels": (start(1) + play(20000, right=400, cord=40, jump=45, missile=23), None),
    "d1-pause-boss-key": (start(1) + play(1500) + "press P\nframes 90\npress P\n" + play(600) +
                          "press F12\nframes 3\nwindow restore\nframes 20\npress P\n" + play(30000), None),
    "d2-reopen-question": (start(2) + play(900) + "press F12\nframes 3\nwindow activate\nframes 30\npress P\n" +
                           play(1200) + "press ESCAPE\nframes 40\npress ESCAPE\nframes 5\n" + play(30000),
                           FULL_SCREEN),
    "d3-left": (start(3) + play(2500) + "press ESCAPE\nframes 40\npress ENTER\nframes 10\n", None),
}


def main():
    runner = os.path.join(sys.argv[1], "game", "brimhollow-scenario")
    for name, (script, settings) in GAMES.items():
        with tempfile.TemporaryDirectory() as work:
            os.makedirs(os.path.join(work, "data"))
            if settings:
                with open(os.path.join(work, "data", "settings.dat"), "wb") as f:
                    f.write(settings)
            script_path = os.path.join(work, "script.txt")
            with open(script_path, "w") as f:
                f.write(script)
            subprocess.run([runner, script_path, "--dir", work, "--max-frames", "40000"], check=True)
            shutil.copy(os.path.join(work, "data", "replays", "last.bhreplay"),
                        os.path.join(HERE, name + ".bhreplay"))


if __name__ == "__main__":
    main()
