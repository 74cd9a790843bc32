"""The graph, the key help and the command line, as a user meets them: G
shows the frame-time graph (its columns follow the frame times) and hides it,
H shows the key help and hides it, the help and the statistics are both
readable when both are shown in the smallest windows, --field sets the size
of the field,
--settings brings the settings dialog although ogre.cfg exists, and --help or
a bad command line end as a command-line program should."""

import os
import re
import subprocess
import tempfile
import time
import unittest

import harness
from harness import OGRE_CFG, Run, Started
from test_statistics_overlay import panel_box, panel_text, read_lines

# The graph's chart in the 800 x 600 window (framework/media/FrameTimeGraph.overlay):
# 256 x 128 pixels, 2 pixels per millisecond, its bottom row at 0 ms.
CHART = (18, 212, 274, 340)
CHART_BOTTOM = 339
# Right of it, the labels of its 16.7 and 33.3 ms lines, and right of those
# the legend (the stage's name its last line) over the figures.
LABELS = (278, 205, 342, 345)
STAGE_NAME = (358, 259, 440, 279)
FIGURES = (344, 276, 468, 342)


def chart_y(ms):
    return CHART_BOTTOM - round(ms * 2)


# Its colours (framework/FrameTimeGraph.cpp).
CHART_COLOURS = [(18, 20, 26), (240, 150, 40), (80, 200, 90), (70, 150, 240), (170, 170, 180),
                 (230, 210, 70), (230, 80, 80), (255, 255, 255)]
is_chart = lambda rgb: any(harness.near(c, 6)(rgb) for c in CHART_COLOURS)
is_chart_background = harness.near(CHART_COLOURS[0], 6)
is_stage = harness.near(CHART_COLOURS[1], 6)

# The key help: 624 x 234 pixels at the top-left corner (framework/media/KeyHelp.overlay).
HELP = (8, 8, 632, 242)
# Its nearly opaque panel (framework/media/KeyHelp.material) over the grey background.
is_help_panel = harness.near((18, 21, 29), 12)


def ocr(image, box, scale=2):
    """What tesseract reads in the box (light text on dark), as one line."""
    return " ".join(" ".join(harness.read_light_text(image, box, scale)).split())


def help_text(image, box=HELP):
    """What tesseract reads in the key help (in the box, the help's place by
    default), as one line. Its text is smaller than the statistics': the
    panel is scaled up smoothly (whole pixels leave glyphs this small too
    jagged to read), turned grey and inverted."""
    left, top, right, bottom = box
    with tempfile.TemporaryDirectory(prefix="vantrel-ocr-") as folder:
        shot, scaled = os.path.join(folder, "shot.png"), os.path.join(folder, "scaled.png")
        image.save_png(shot)
        subprocess.run(["convert", shot, "-crop", f"{right - left}x{bottom - top}+{left}+{top}", "-colorspace", "gray",
                        "-negate", "-resize", "300%", scaled], check=True, timeout=30 * harness.TIME_SCALE)
        result = subprocess.run(["tesseract", scaled, "-", "--psm", "6"], capture_output=True, text=True, check=True,
                                timeout=30 * harness.TIME_SCALE, env={**os.environ, "OMP_THREAD_LIMIT": "1"})
    return " ".join(result.stdout.split())


def reads(text, phrase):
    """Whether the phrase's words come one after the other in the text, in
    any case and whatever punctuation OCR put between them."""
    split = lambda t: re.findall(r"[a-z0-9]+", t.lower())
    haystack, needle = split(text), split(phrase)
    return any(haystack[i:i + len(needle)] == needle for i in range(len(haystack) - len(needle) + 1))


class FrameTimeGraphTest(unittest.TestCase):

    def test_g_shows_the_graph_over_the_scene_and_hides_it_again(self):
        demo = Started(self, args=["--field", "10"])
        before = demo.capture()
        self.assertLess(before.fraction(CHART, is_chart), 0.2, "the chart region shows the scene at first")

        shown = demo.press_until("g", lambda im: im.fraction(CHART, is_chart) > 0.95 and im, "the graph")
        demo.run.save(shown, "graph")
        # Fast frames (100 cubes): the columns stay below the 33.3 ms line.
        above = (CHART[0], CHART[1], CHART[2], chart_y(34))
        time.sleep(2)
        shown = demo.capture()
        self.assertGreater(shown.fraction(above, is_chart_background), 0.8)
        # Each line's label, in the line's colour, is centred on the line's row.
        for colour, ms in ((CHART_COLOURS[6], 100 / 3), (CHART_COLOURS[5], 50 / 3)):
            label = shown.centroid(LABELS, harness.near(colour, 40), step=1)
            self.assertIsNotNone(label, "the %.1f ms label" % ms)
            self.assertAlmostEqual(label[1], chart_y(ms), delta=4, msg="the %.1f ms label's row" % ms)
        # Its figures are written beside it, one a line (OCR may drop a space beside a number).
        self.assertRegex(ocr(shown, FIGURES), r"median ?[\d.]+ ?ms ?p95 ?[\d.]+ ?ms ?p99 ?[\d.]+ ?ms ?max ?[\d.]+ ?ms")

        demo.press_until("g", lambda im: im.fraction(CHART, is_chart) < 0.2, "the graph to go")
        demo.close(self)

    def test_columns_follow_the_frame_times(self):
        # Every frame of this program sleeps 45 ms in its own timed stage.
        slow = Started(self, executable=harness.env_path("STALLING_APP"))
        slow.press_until("g", lambda im: im.fraction(CHART, is_chart) > 0.95, "the graph")
        time.sleep(3)  # some 60 frames
        image = slow.capture()
        slow.run.save(image, "stalled")
        newest = CHART[2] - 40
        # The newest 40 columns: the stage's colour from the bottom to about 45 ms ...
        self.assertGreater(image.fraction((newest, chart_y(42), CHART[2], chart_y(2)), is_stage, step=1), 0.9)
        # ... and up past the 33.3 ms line, where fast frames never reach.
        self.assertGreater(image.fraction((newest, chart_y(42), CHART[2], chart_y(34)), is_stage, step=1), 0.9)
        # The legend names the stage: its last line, right of the lines' labels.
        self.assertIn("stall", ocr(image, STAGE_NAME, scale=3).split())
        slow.close(self)


class KeyHelpTest(unittest.TestCase):

    def test_h_shows_the_keys_and_hides_them_again(self):
        demo = Started(self, args=["--field", "10"])
        self.assertLess(demo.capture().fraction(HELP, is_help_panel), 0.3)

        image = demo.press_until("h", lambda im: im.fraction(HELP, is_help_panel) > 0.5 and im, "the key help")
        demo.run.save(image, "help")
        text = help_text(image)
        for phrase in HELP_PHRASES:
            self.assertTrue(reads(text, phrase), f"{phrase!r} in {text!r}")

        demo.press_until("h", lambda im: im.fraction(HELP, is_help_panel) < 0.3, "the key help to go")
        demo.close(self)


# Rows of the help, from both of its blocks, as OCR reads them.
# (A key's single letter at the start of a row is sometimes read doubled.)
HELP_PHRASES = ("Print Screen or C save a screenshot", "G show or hide the frame-time graph", "Page Down move down",
                "F show or hide the statistics", "cycle the views", "serial or threaded scene update",
                "lean or the engine's drawing",
                "right button + mouse slide the camera",
                "Escape or Q quit")


class HelpBesideStatisticsTest(unittest.TestCase):
    """H with the statistics shown, in the smallest windows the layout is made
    for: OCR reads every statistics line with its figures and every row of
    the help checked, in one screenshot."""

    def check_both_readable(self, width, height):
        ws = harness.Workspace()
        self.addCleanup(ws.remove)
        ws.write("ogre.cfg", OGRE_CFG.replace("800 x 600", f"{width} x {height}"))
        run = Run(self, workspace=ws, args=["--field", "10"])
        window = run.render_window()
        run.rendered_frame(window)
        self.assertEqual(run.display.geometry(window)[2:], (width, height))
        capture = lambda: run.display.capture(window)
        harness.press_until("h", lambda: capture().fraction(HELP, is_help_panel) > 0.5, "the key help")

        last = {}

        def both():
            image = capture()
            last["help"] = help_text(image)
            last["stats"] = panel_text(image, panel_box(height))
            figures = read_lines(last["stats"])
            shown = figures and float(figures["current"][0]) > 0
            return image if shown and all(reads(last["help"], p) for p in HELP_PHRASES) else None
        try:
            image = harness.wait_until(both, 20, "the help and the statistics read in one picture", interval=0.2)
        except TimeoutError as e:
            run.save(capture(), "unreadable")
            raise AssertionError(f"{e}; last read: {last}") from None
        run.save(image, "both")
        run.display.request_close(window)
        self.assertEqual(run.exit_code(), 0)

    def test_800_x_600(self):
        self.check_both_readable(800, 600)

    def test_640_x_480(self):
        self.check_both_readable(640, 480)


class FieldSizeTest(unittest.TestCase):

    def batches_with_the_whole_field_in_view(self, size):
        demo = Started(self, args=["--field", str(size)])
        # Back away until the whole field is in view: about 50 units in one
        # second of S, far from the 10 x 10 field's 4.5 units.
        harness.press_key("s", hold=1.0)
        time.sleep(2)

        def steady_count():
            counts = []
            for _ in range(2):
                figures = read_lines(panel_text(demo.capture()))
                if not figures:
                    return None
                counts.append(int(figures["batches"][0]))
                time.sleep(0.5)
            return counts[0] if counts[0] == counts[1] else None
        batches = harness.wait_until(steady_count, 20, f"a steady batch count for --field {size}", interval=0.2)
        demo.close(self)
        return batches

    def test_field_10_draws_99_more_cubes_than_field_1(self):
        # The overlay's own batches are the same in both runs.
        self.assertEqual(self.batches_with_the_whole_field_in_view(10) - self.batches_with_the_whole_field_in_view(1),
                         99)


class SettingsOptionTest(unittest.TestCase):

    def test_settings_dialog_comes_although_ogre_cfg_exists_and_cancel_ends_with_0(self):
        run = Run(self, args=["--settings"])
        saved = run.workspace.read("ogre.cfg")
        run.cancel_settings_dialog()
        self.assertEqual(run.exit_code(), 0)
        self.assertEqual(run.display.mapped_titles(), [harness.SETTINGS_DIALOG])
        self.assertEqual(run.workspace.read("ogre.cfg"), saved)

    def test_settings_dialog_starts_from_the_saved_settings(self):
        # The saved renderer is chosen already: Accept works at once, which it
        # does not until a renderer is chosen.
        run = Run(self, args=["--settings"])
        dialog = run.window(harness.SETTINGS_DIALOG)
        left, top, _w, _h = run.display.geometry(dialog)
        harness.click(left + harness.SETTINGS_ACCEPT[0], top + harness.SETTINGS_ACCEPT[1])
        window = run.render_window()
        run.rendered_frame(window)
        run.display.request_close(window)
        self.assertEqual(run.exit_code(), 0)
        self.assertIn("Render System=OpenGL Rendering Subsystem", run.workspace.read("ogre.cfg"))


class CommandLineTest(unittest.TestCase):

    def run_demo(self, *args):
        workspace = harness.Workspace()
        self.addCleanup(workspace.remove)
        result = subprocess.run([*harness.LAUNCHER, harness.env_path("VANTREL"), *args], cwd=workspace.path,
                                capture_output=True, text=True, timeout=20 * harness.TIME_SCALE,
                                stdin=subprocess.DEVNULL)
        return result, workspace

    def test_help_prints_the_usage_and_exits_0(self):
        for flag in ("--help", "-h"):
            with self.subTest(flag=flag):
                result, workspace = self.run_demo(flag)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "")
                for option in ("Usage: vantrel", "--field N", "--threads N", "--settings", "-h,--help"):
                    self.assertIn(option, result.stdout)
                self.assertFalse(os.path.exists(workspace.file("Ogre.log")), "nothing was started")

    def test_a_bad_command_line_is_one_line_of_error_the_usage_and_exit_2(self):
        usage, _ = self.run_demo("--help")
        for args, says in [(["--fast"], "--fast"), (["--field", "0"], "0"), (["--field", "2001"], "2001"),
                           (["--field", "ten"], "ten"), (["--field"], "--field"), (["extra"], "extra"),
                           (["--settings=maybe"], "--settings"),
                           (["--field", "abc"], "--field: expected a whole number, not 'abc'"),
                           (["--field", "1.5"], "--field: expected a whole number, not '1.5'"),
                           (["--field=2e3"], "--field: expected a whole number, not '2e3'"),
                           (["--field", "-3"], "-3 not in range"),
                           (["--field", "--settings"], "--field: expected a whole number, not '--settings'"),
                           (["--field", "10", "--field", "20"], "--field was given twice"),
                           (["--settings", "--field=5", "--settings"], "--settings was given twice"),
                           (["--field", "1", "--field", "2", "--field", "3"], "--field was given 3 times"),
                           (["--settings=no"], "--settings takes no value"),
                           (["--threads", "-1"], "-1 not in range"),
                           (["--threads", "two"], "--threads: expected a whole number, not 'two'"),
                           (["-f", "10"], "not expected: -f 10"),
                           (["a", "b", "c"], "not expected: a b c")]:
            with self.subTest(args=args):
                result, workspace = self.run_demo(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, "")
                first, _newline, rest = result.stderr.partition("\n")
                self.assertTrue(first.startswith("vantrel: ") and says in first, first)
                self.assertEqual(rest, usage.stdout)
                self.assertFalse(os.path.exists(workspace.file("Ogre.log")), "nothing was started")


if __name__ == "__main__":
    unittest.main()
