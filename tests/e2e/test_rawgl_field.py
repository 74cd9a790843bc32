"""The raw-OpenGL yardstick (bench/rawgl_field): run briefly in a real window,
it draws the cube field lit in each of the demo's views, turns the cubes in
spin mode and not with --static, and prints one JSON line that the peers'
runner and bench/run-bench read."""

import collections
import json
import os
import subprocess
import tempfile
import unittest

import harness

CUBES = 250 * 250
WIDTH, HEIGHT = 800, 600
# A face turned away from the light shows the ambient light alone:
# 0.1 of the material's 0.8 grey.
SHADOWED = (20, 20, 20)


def run(*args, env=None):
    """Runs the yardstick and returns the finished process."""
    return subprocess.run([harness.env_path("RAWGL_FIELD"), *args], capture_output=True, text=True,
                          env={**os.environ, **(env or {})}, timeout=120 * harness.TIME_SCALE)


def texture_colours(count):
    """The `count` commonest colours of the demo texture's largest level."""
    path = os.path.join(os.path.dirname(__file__), "..", "..", "media", "Cube_d.dds")
    with open(path, "rb") as f:
        data = f.read()[128:128 + 128 * 128 * 3]
    counts = collections.Counter((data[i + 2], data[i + 1], data[i]) for i in range(0, len(data), 3))
    return [colour for colour, _ in counts.most_common(count)]


def result(done):
    """The one line the yardstick prints, read as JSON."""
    if done.returncode != 0:
        raise AssertionError(f"{done.args} ended with {done.returncode}:\n{done.stderr[-3000:]}")
    lines = done.stdout.splitlines()
    if len(lines) != 1:
        raise AssertionError(f"expected one line on standard output, got {lines!r}")
    return json.loads(lines[0])


@unittest.skipUnless(os.environ.get("RAWGL_FIELD"), "the raw-OpenGL yardstick is not built")
class RawGLFieldTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def shot(self, name):
        return os.path.join(self.folder.name, name)

    def test_each_view_draws_its_cubes_lit_against_the_background(self):
        # The least share of the picture, per view, of the background, of
        # faces in shadow and of faces the light falls on (about half of
        # what is seen). Standing still: how far a spinning field turns
        # depends on how long its frames take (a slow build's first frame
        # turns it by a large angle).
        shares = {"start": (0.25, 0.1, 0.15), "above": (0.15, 0.05, 0.25), "row": (0.2, 0.25, 0.007)}
        drawn = {}
        for view, (background, shadowed, lit) in shares.items():
            with self.subTest(view=view):
                line = result(run("--view", view, "--frames", "3", "--warmup", "1", "--static", "--shot",
                                  self.shot(view)))
                self.assertEqual((line["peer"], line["mode"], line["view"]), ("rawgl_field", "static", view))
                self.assertEqual((line["cubes"], line["frames"], line["warmup"]), (CUBES, 3, 1))
                self.assertTrue(0 < line["frame_ms_min"] <= line["frame_ms_median"] <= line["frame_ms_p95"], line)
                self.assertGreater(line["startup_ms"], 0)
                self.assertGreater(line["peak_rss_mb"], 0)
                self.assertEqual(line["triangles"], 12 * line["visible_batches"])
                drawn[view] = line["visible_batches"]

                image = harness.Image.read_png(self.shot(view))
                self.assertEqual((image.width, image.height), (WIDTH, HEIGHT))
                whole = (0, 0, WIDTH, HEIGHT)
                self.assertGreater(image.fraction(whole, harness.near(harness.BACKGROUND, 2)), background)
                self.assertGreater(image.fraction(whole, harness.near(SHADOWED, 2)), shadowed)
                self.assertGreater(image.fraction(whole, lambda rgb: min(rgb) > 100), lit)
        # From above every cube is drawn, at the start a few, along a row many.
        self.assertEqual(drawn["above"], CUBES)
        self.assertTrue(0 < drawn["start"] < 200, drawn)
        self.assertTrue(drawn["start"] < drawn["row"] < CUBES, drawn)

    def test_the_demo_scene_wears_the_demo_texture(self):
        # The top faces, which the light reaches at full strength, show the
        # texture's own colours: its two cell colours each cover a good share
        # of the start view with the demo's material and none of it with the
        # peers' grey one.
        cells = texture_colours(2)
        shares = {}
        for scene in ("demo", "plain"):
            line = result(run("--scene", scene, "--frames", "1", "--warmup", "0", "--static", "--shot",
                              self.shot(scene)))
            self.assertEqual(line["scene"], scene)
            image = harness.Image.read_png(self.shot(scene))
            shares[scene] = [image.fraction((0, 0, WIDTH, HEIGHT), harness.near(c, 1)) for c in cells]
        for share in shares["demo"]:
            self.assertGreater(share, 0.03, shares)
        self.assertEqual(max(shares["plain"]), 0, shares)
        missing = run("--scene", "demo", "--texture", self.shot("none.dds"), "--frames", "1", "--warmup", "0")
        self.assertEqual(missing.returncode, 1)
        self.assertIn("none.dds", missing.stderr)
        with open(self.shot("bad.dds"), "wb") as f:
            f.write(b"DDS " + bytes(200))
        bad = run("--scene", "demo", "--texture", self.shot("bad.dds"), "--frames", "1", "--warmup", "0")
        self.assertEqual(bad.returncode, 1)
        self.assertIn("not an uncompressed 24-bit DDS", bad.stderr)

    def test_spin_turns_the_cubes_and_static_keeps_them(self):
        # A hundred frames turn the cubes by their total time, well over a
        # hundredth of a radian; standing still, two runs give one picture.
        pictures = {}
        for name, extra in (("spin", ()), ("static", ("--static",)), ("static again", ("--static",))):
            line = result(run("--frames", "1", "--warmup", "100", "--shot", self.shot(name), *extra))
            self.assertEqual(line["mode"], "static" if extra else "spin")
            pictures[name] = harness.Image.read_png(self.shot(name)).rgb
        self.assertEqual(pictures["static"], pictures["static again"])
        differing = sum(pictures["spin"][i:i + 3] != pictures["static"][i:i + 3]
                        for i in range(0, len(pictures["spin"]), 3 * 7))
        self.assertGreater(differing / (WIDTH * HEIGHT / 7), 0.01)

    def test_view_from_the_command_line_or_the_peers_variable(self):
        # A 10 x 10 field, all of it in view from above, a few cubes at the start.
        cases = [
            ((), {}, "start", None),
            ((), {"PEER_VIEW": "above"}, "above", 100),
            (("--view", "start"), {"PEER_VIEW": "above"}, "start", None),
            (("--view", "above"), {"PEER_VIEW": "row"}, "above", 100),
        ]
        for args, env, view, batches in cases:
            with self.subTest(args=args, env=env):
                line = result(run("--field", "10", "--frames", "1", "--warmup", "0", *args, env=env))
                self.assertEqual((line["view"], line["cubes"]), (view, 100))
                if batches is not None:
                    self.assertEqual(line["visible_batches"], batches)
                else:
                    self.assertLess(line["visible_batches"], 100)
        refused = [
            (("--view", "sideways"), {}, "--view"),
            (("--frames", "0"), {}, "--frames"),
            ((), {"PEER_VIEW": "sideways"}, "PEER_VIEW"),
        ]
        for args, env, named in refused:
            with self.subTest(args=args, env=env):
                done = run("--field", "10", *args, env=env)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(done.stdout, "")
                self.assertIn(named, done.stderr)


    @unittest.skipUnless(os.environ.get("CUBE_BENCH"), "the frame benchmark is not built")
    def test_run_bench_sets_the_benchmark_beside_the_yardstick(self):
        # One run in one view: the ratios are the benchmark's phases over the
        # yardstick's runs in the same mode and view, with the same counts.
        script = os.path.join(os.path.dirname(__file__), "..", "..", "bench", "run-bench")
        done = subprocess.run([script, "--bench", harness.env_path("CUBE_BENCH"), "--beside-rawgl", "--view", "above",
                               "--field", "10", "--frames", "2", "--warmup", "1"],
                              capture_output=True, text=True, timeout=300 * harness.TIME_SCALE)
        self.assertEqual(done.returncode, 0, done.stderr[-3000:])
        lines = done.stdout.splitlines()
        raw = {}
        for line in lines:
            if line.startswith("raw OpenGL: "):
                r = json.loads(line[len("raw OpenGL: "):])
                self.assertEqual((r["view"], r["cubes"], r["frames"], r["warmup"], r["scene"]),
                                 ("above", 100, 2, 1, "demo"))
                raw[r["mode"]] = r["frame_ms_median"]
        self.assertEqual(sorted(raw), ["spin", "static"])
        objects = [json.loads(line) for line in lines if line.startswith("{")]
        ours = next(o for o in objects if "measured_frames" in o)
        beside = next(o for o in objects if "beside_rawgl" in o)["beside_rawgl"]
        self.assertEqual((beside["view"], beside["rawgl_scene"]), ("above", "demo"))
        for phase, mode in (("spinning", "spin"), ("still", "static")):
            figures = beside[phase]
            self.assertEqual(figures["rawgl_ms"], raw[mode])
            self.assertAlmostEqual(figures["ms"], ours[phase]["frame_ms"]["median"], places=3)
            self.assertAlmostEqual(figures["ratio"], figures["ms"] / raw[mode], places=2)

        refused = subprocess.run([script, "--bench", harness.env_path("CUBE_BENCH"), "--beside-rawgl", "--flight",
                                  os.devnull], capture_output=True, text=True, timeout=60)
        self.assertEqual(refused.returncode, 2)
        self.assertIn("--beside-rawgl", refused.stderr)


if __name__ == "__main__":
    unittest.main()
