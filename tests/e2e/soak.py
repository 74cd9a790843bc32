"""Soak run of the demo: at least 20,000 frames of random key presses (every
key but Escape and Q, which end the program) and mouse motion through XTest,
on a private Xvfb. Reports the resident memory after the first 2,000 frames
and from there to the end, which must stay within 5 % of it, and checks that
the program ran until it was told to stop (Escape), then ended with exit code
0. scripts/run-tests runs it after the test suite.

The demo holds neither the pointer nor the keyboard, and without a window
manager the keyboard focus follows the pointer: every motion is chosen so that
the pointer stays inside the window, or the keys, Escape at the end among
them, would go elsewhere.

    /usr/bin/python3 tests/e2e/soak.py BUILD_DIR [--frames N] [--seed S]

BUILD_DIR is a configured and built tree (e.g. build). The script starts its
own Xvfb through tests/tools/with-xvfb. Frames are counted exactly: a small
preloaded library, compiled here with cc, counts the program's calls of
glXSwapBuffers (one per rendered frame) and writes the count to a file. Print
Screen and C are among the keys; their screenshots go to the run's temporary
working directory, which is removed at the end. Exit code 0 when every check held.
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))

# Keys of the demo (movement, turning, the toggles, the flying speed, both
# screenshot keys) and a few it ignores; never Escape or Q. Weighted: movement
# often, screenshots seldom.
KEYS = (["a", "d", "w", "s", "Up", "Down", "Prior", "Next", "Left", "Right"] * 4
        + ["f", "t", "r", "p", "minus", "equal"] * 2
        + ["Print", "c"]
        + ["x", "z", "1", "space", "Return", "Tab", "Shift_L", "Control_L"])
FORBIDDEN = {"Escape", "q", "Q"}

# Counts swapped frames of the program it is preloaded into.
FRAME_COUNTER_C = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

typedef void (*swap_function)(void*, unsigned long);
static unsigned long frames;
static int out = -1;

void glXSwapBuffers(void* display, unsigned long drawable)
{
    static swap_function real;
    if (!real)
        real = (swap_function)dlsym(RTLD_NEXT, "glXSwapBuffers");
    real(display, drawable);
    ++frames;
    if (out < 0) {
        const char* path = getenv("SOAK_FRAME_FILE");
        if (path)
            out = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (out >= 0) {
        char text[24];
        int n = snprintf(text, sizeof text, "%20lu\n", frames);
        if (pwrite(out, text, n, 0) != n) {
        }
    }
}
"""


class Cleanups:
    """What harness.Run needs of a test case: a name and cleanups."""

    def __init__(self):
        self._cleanups = []

    def id(self):
        return "soak"

    def addCleanup(self, function, *args):
        self._cleanups.append((function, args))

    def run(self):
        while self._cleanups:
            function, args = self._cleanups.pop()
            try:
                function(*args)
            except Exception as e:  # keep cleaning up
                print(f"cleanup failed: {e}", file=sys.stderr)


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def frames_so_far(path):
    try:
        with open(path) as f:
            text = f.read().strip()
        return int(text) if text else 0
    except FileNotFoundError:
        return 0


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, timeout=10)


# Distance kept from the window's edges, in pixels.
MARGIN = 20


def motion_inside(display, window, rng):
    """A random relative motion (dx, dy) that leaves the pointer inside the
    window. A pointer found outside (moved by someone else) is put back in the
    middle first."""
    left, top, width, height = display.geometry(window)
    pointer = display.root.query_pointer()
    x, y = pointer.root_x - left, pointer.root_y - top
    if not (MARGIN <= x < width - MARGIN and MARGIN <= y < height - MARGIN):
        x, y = width // 2, height // 2
        xdotool("mousemove", left + x, top + y)
    dx = rng.randint(max(-60, MARGIN - x), min(60, width - MARGIN - 1 - x))
    dy = rng.randint(max(-40, MARGIN - y), min(40, height - MARGIN - 1 - y))
    return dx, dy


def soak(args):
    import harness  # needs the environment set up by main()

    cleanups = Cleanups()
    try:
        folder = tempfile.mkdtemp(prefix="vantrel-soak-")
        cleanups.addCleanup(subprocess.run, ["rm", "-rf", folder])
        counter = os.path.join(folder, "frame_counter.so")
        source = os.path.join(folder, "frame_counter.c")
        with open(source, "w") as f:
            f.write(FRAME_COUNTER_C)
        subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", counter, source, "-ldl"], check=True)
        frame_file = os.path.join(folder, "frames")

        run = harness.Run(cleanups, env={"LD_PRELOAD": counter, "SOAK_FRAME_FILE": frame_file})
        pid = run.program.process.pid
        window = run.render_window()
        run.rendered_frame(window)
        first_rss = resident_kib(pid)

        # What the program holds for drawing grows with what is in view (the
        # render queue, the objects' light lists, the driver's buffers) and is
        # kept for later frames. Random flight may come to see much more of
        # the field than the start view does, which is no leak; so the largest
        # view, the whole field from above (V), is shown for a few frames
        # first, before the level memory is held to is taken, and then V
        # goes on to the view along a row and back to the start.
        motion_inside(run.display, window, random.Random(0))  # the pointer inside, where the keys go
        for _ in range(3):
            shown = frames_so_far(frame_file)
            harness.press_key("v", hold=0.1)
            deadline = time.monotonic() + 60
            while frames_so_far(frame_file) < shown + 4 and time.monotonic() < deadline:
                time.sleep(0.05)

        rng = random.Random(args.seed)
        presses = {}
        motions = 0
        warm_up = min(2000, args.frames // 2)  # the level memory is held to
        start_rss = None
        start_time = time.monotonic()
        last_report = 0
        samples = []

        def alive():
            if not run.program.running():
                raise SystemExit(f"FAIL: the program ended by itself (exit code {run.program.process.returncode}) "
                                 f"after {frames_so_far(frame_file)} frames; its error output:\n"
                                 + run.program.stderr()[-3000:])
            if run.display.find_window(harness.ERROR_DIALOG):
                raise SystemExit("FAIL: the error dialog came up:\n" + run.program.stderr()[-3000:])

        while True:
            alive()
            frames = frames_so_far(frame_file)
            if start_rss is None and frames >= warm_up:
                start_rss = resident_kib(pid)
                start_frames, start_at = frames, time.monotonic()
            if start_rss is not None:
                samples.append(resident_kib(pid))
            if frames >= args.frames:
                break
            now = time.monotonic()
            if now - last_report >= 30:
                last_report = now
                print(f"{now - start_time:7.0f} s  {frames:6d} frames  resident {resident_kib(pid) / 1024:.1f} MiB",
                      flush=True)
            if rng.random() < 0.6:
                key = rng.choice(KEYS)
                assert key not in FORBIDDEN
                presses[key] = presses.get(key, 0) + 1
                harness.press_key(key, hold=rng.uniform(0.05, 0.4))
            else:
                motions += 1
                dx, dy = motion_inside(run.display, window, rng)
                if rng.random() < 0.2:  # slide with the right button held
                    xdotool("mousedown", 3, "sleep", 0.05, "mousemove_relative", "--", dx, dy,
                            "sleep", 0.1, "mouseup", 3)
                else:
                    harness.move_mouse_by(dx, dy)
                    time.sleep(rng.uniform(0.02, 0.2))

        end_rss = resident_kib(pid)
        end_frames, end_at = frames_so_far(frame_file), time.monotonic()
        alive()
        motion_inside(run.display, window, rng)  # the pointer inside, where the keys go
        # Told to stop: Escape, held until the program has gone.
        harness.press_until("Escape", lambda: not run.program.running(), "the program's end",
                            hold=0.25, timeout=20, retry_after=3)
        code = run.exit_code()
        screenshots = len([n for n in os.listdir(run.workspace.path) if n.startswith("screenshot_")])

        change = (end_rss - start_rss) / start_rss * 100
        peak = (max(samples) - start_rss) / start_rss * 100
        print()
        print(f"frames rendered        {end_frames} ({(end_frames - start_frames) / (end_at - start_at):.1f} "
              f"per second after the first {start_frames})")
        print(f"time                   {end_at - start_time:.0f} s")
        print(f"key presses            {sum(presses.values())} "
              f"({', '.join(f'{k} {n}' for k, n in sorted(presses.items()))})")
        print(f"mouse motions          {motions}")
        print(f"screenshots saved      {screenshots}")
        print(f"resident at 1st frame  {first_rss / 1024:.1f} MiB")
        print(f"resident at start      {start_rss / 1024:.1f} MiB (after {start_frames} frames)")
        print(f"resident at end        {end_rss / 1024:.1f} MiB ({change:+.2f} %)")
        print(f"resident min / max     {min(samples) / 1024:.1f} / {max(samples) / 1024:.1f} MiB ({peak:+.2f} %)")
        print(f"ended                  when told to (Escape), exit code {code}")
        failures = []
        if end_frames < args.frames:
            failures.append(f"only {end_frames} frames")
        if abs(change) > args.tolerance:
            failures.append(f"resident memory changed by {change:+.2f} % (more than {args.tolerance} %)")
        if peak > args.tolerance:
            failures.append(f"resident memory rose to {peak:+.2f} % on the way (more than {args.tolerance} %)")
        if code != 0:
            failures.append(f"exit code {code}")
            # What the program said (a sanitizer's reports among it).
            print("its error output (the end):\n" + run.program.stderr()[-20000:])
        print("PASS" if not failures else "FAIL: " + "; ".join(failures))
        return 0 if not failures else 1
    finally:
        cleanups.run()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="the build directory")
    parser.add_argument("--frames", type=int, default=20000, help="frames to render (default 20000)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the random input (default 1)")
    parser.add_argument("--tolerance", type=float, default=5.0,
                        help="allowed change of resident memory, percent (default 5)")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    os.environ.update({
        "VANTREL": os.path.join(build, "vantrel"),
        "VANTREL_RUN_DIR": os.path.join(build, "run"),
        "VANTREL_MEDIA": os.path.join(SOURCE, "media"),
        "VANTREL_FRAMEWORK_MEDIA": os.path.join(SOURCE, "framework", "media"),
    })
    if not os.environ.get("SOAK_DISPLAY_READY"):
        # Again, on a private Xvfb of its own.
        environment = {**os.environ, "SOAK_DISPLAY_READY": "1"}
        command = [os.path.join(SOURCE, "tests", "tools", "with-xvfb"), sys.executable, *sys.argv]
        sys.exit(subprocess.run(command, env=environment).returncode)
    sys.path.insert(0, HERE)
    sys.exit(soak(args))


if __name__ == "__main__":
    main()
