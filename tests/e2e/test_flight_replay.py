"""The camera's flight, recorded and replayed in the running demo with keys
pressed as a keyboard presses them: F9 starts a recording and F9 ends it,
saving flight_1.txt in the working directory; in a later run, F10 replays that
file (the newest one there), and the camera ends where the recording ended:
a recording made right after the replay starts at that very pose."""

import math
import os
import time
import unittest

import harness
from harness import Run

COMMAND_HOLD = 0.25
MOVE_HOLD = 0.5


def read_flight(path):
    """The frames of a flight file: (seconds, position, orientation) each."""
    with open(path) as f:
        lines = f.read().splitlines()
    assert lines[0] == "vantrel-flight 1 seconds x y z qw qx qy qz", lines[0]
    frames = []
    for line in lines[1:]:
        v = [float(x) for x in line.split()]
        frames.append((v[0], v[1:4], v[4:8]))
    return frames


def distance(a, b):
    return math.sqrt(sum((x - y) ** 2 for x, y in zip(a, b)))


class FlightReplayTest(unittest.TestCase):
    def start(self, workspace=None):
        run = Run(self, workspace=workspace)
        run.rendered_frame(run.render_window())
        return run

    def record(self, run, name, moves):
        """F9, the moves (keys held one after the other), then F9 again until
        the named file is there; returns its frames."""
        path = run.workspace.file(name)
        harness.press_key("F9", hold=COMMAND_HOLD)
        time.sleep(0.3 * harness.TIME_SCALE)
        for key in moves:
            harness.press_key(key, hold=MOVE_HOLD)
        harness.press_until("F9", lambda: os.path.exists(path), name, hold=COMMAND_HOLD, timeout=10,
                            retry_after=3)
        # Written and closed at once; read when it ends with a whole line.
        harness.wait_until(lambda: open(path).read().endswith("\n"), 5, f"all of {name}")
        return read_flight(path)

    def test_a_flight_replayed_in_a_later_run_ends_where_it_was_recorded_to_end(self):
        first = self.start()
        recorded = self.record(first, "flight_1.txt", ["s", "Left", "a"])
        start_pose, end_pose = recorded[0], recorded[-1]
        self.assertGreater(len(recorded), 3)
        self.assertGreater(distance(start_pose[1], end_pose[1]), 0.5, "the recording did not move")
        self.assertTrue(all(a[0] <= b[0] for a, b in zip(recorded, recorded[1:])), "time goes back")
        harness.press_until("Escape", lambda: not first.program.running(), "the program's end",
                            hold=COMMAND_HOLD, timeout=10, retry_after=3)

        later = self.start(workspace=first.workspace)
        harness.press_key("F10", hold=COMMAND_HOLD)
        # The replay keeps the recording's clock; then the camera stands still.
        time.sleep(end_pose[0] - start_pose[0] + 3 * harness.TIME_SCALE)
        after = self.record(later, "flight_2.txt", [])
        self.assertLess(distance(after[0][1], end_pose[1]), 1e-4, (after[0], end_pose))
        self.assertLess(distance(after[0][2], end_pose[2]), 1e-5, (after[0], end_pose))
        # The first run's file is kept as it was.
        self.assertEqual(read_flight(first.workspace.file("flight_1.txt")), recorded)


if __name__ == "__main__":
    unittest.main()
