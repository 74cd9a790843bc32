"""The frame benchmark's camera: --view puts it at the demo's views (key V),
made by the demo's own code, and --flight flies a recorded flight, one
recorded frame per measured frame. What the camera sees is read from the
engine's own count of batches drawn in a phase's last frame: one per cube in
the picture, and the statistics overlay's few."""

import json
import os
import subprocess
import tempfile
import unittest

import harness

CUBES = 250 * 250
# The statistics overlay's batches, drawn in every view.
OVERLAY_MOST = 20


def bench(*args):
    """Runs the benchmark (one warm-up-free frame per phase unless the
    arguments say otherwise) and returns its JSON line."""
    command = [harness.env_path("CUBE_BENCH"), *args]
    if "--flight" not in args:
        command += ["--frames", "1"]
    command += ["--warmup", "0"]
    done = subprocess.run(command, capture_output=True, text=True, timeout=300 * harness.TIME_SCALE)
    if done.returncode != 0:
        raise AssertionError(f"{command} ended with {done.returncode}:\n{done.stderr[-3000:]}")
    return json.loads([line for line in done.stdout.splitlines() if line.startswith("{")][-1])


@unittest.skipUnless(os.environ.get("CUBE_BENCH"), "the frame benchmark is not built")
class BenchViewTest(unittest.TestCase):
    def test_above_draws_every_cube_the_start_a_few_and_along_a_row_some(self):
        drawn = {}
        for view in ("start", "above", "row"):
            result = bench("--view", view)
            self.assertEqual(result["view"], view)
            self.assertEqual(result["cubes"], CUBES)
            drawn[view] = result["spinning"]["batches"]
            # The same picture standing still.
            self.assertLessEqual(abs(result["still"]["batches"] - drawn[view]), 100, result["still"])
        self.assertTrue(CUBES <= drawn["above"] <= CUBES + OVERLAY_MOST, drawn)
        self.assertLess(drawn["start"], 200, drawn)
        self.assertTrue(drawn["start"] < drawn["row"] < CUBES, drawn)

    def test_flight_flies_each_recorded_frame_and_ends_where_it_ends(self):
        # A field of 10 x 10 cubes (4.5 units a side) at the origin: the
        # flight starts at the start view and ends 100 units straight above
        # the field's middle, looking down, where every cube is in the picture.
        lines = ["vantrel-flight 1 seconds x y z qw qx qy qz"]
        frames = 30
        for i in range(frames):
            lines.append(f"{i / 20} 2.25 {1 + i * 99 / (frames - 1)} 2.25 0.70710678 -0.70710678 0 0"
                         if i else "0 0 1 -1 1 0 0 0")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "flight.txt")
            with open(path, "w") as f:
                f.write("\n".join(lines) + "\n")
            result = bench("--field", "10", "--flight", path)
            start = bench("--field", "10")
            broken = subprocess.run([harness.env_path("CUBE_BENCH"), "--flight", path + ".missing"],
                                    capture_output=True, text=True, timeout=60)
            with open(path, "a") as f:
                f.write("2 1 2 3\n")
            malformed = subprocess.run([harness.env_path("CUBE_BENCH"), "--flight", path],
                                       capture_output=True, text=True, timeout=60)
        self.assertEqual(result["view"], "flight")
        self.assertEqual(result["measured_frames"], frames)
        flight = result["flight"]
        self.assertEqual((flight["frames"], flight["seconds"]), (frames, 1.45))
        for phase in ("spinning", "still"):
            self.assertTrue(100 <= result[phase]["batches"] <= 100 + OVERLAY_MOST, result[phase])
            worst = flight["worst_second"][phase]
            self.assertIn(worst["from_s"], (0, 1))
            self.assertEqual(worst["frames"], 20 if worst["from_s"] == 0 else 10)
        self.assertLess(start["spinning"]["batches"], 100 - 50)
        self.assertEqual(broken.returncode, 2)
        self.assertIn("--flight", broken.stderr)
        self.assertEqual(malformed.returncode, 2)
        self.assertIn(f"{path}, line {frames + 2}: expected 8 numbers", malformed.stderr)


if __name__ == "__main__":
    unittest.main()
