"""The graph, the key help and the command line, as a user meets them: G
shows the frame-time graph (its columns follow the frame times) and hides it,
H shows the key help and hides it, --field sets the size of the field,
--settings brings the settings dialog although ogre.cfg exists, and --help or
a bad command line end as a command-line program should."""

import os
import subprocess
import time
import unittest

import harness
from harness import Run, Started
from test_statistics_overlay import panel_text, read_lines

# The graph's chart in the 800 x 600 window (media/FrameTimeGraph.overlay):
# 256 x 128 pixels, 2 pixels per millisecond, its bottom row at 0 ms.
CHART = (18, 212, 274, 340)
CHART_BOTTOM = 339


def chart_y(ms):
    return CHART_BOTTOM - round(ms * 2)


# Its colours (framework/FrameTimeGraph.cpp).
CHART_COLOURS = [(18, 20, 26), (240, 150, 40), (80, 200, 90), (70, 150, 240), (170, 170, 180),
                 (230, 210, 70), (230, 80, 80), (255, 255, 255)]
is_chart = lambda rgb: any(harness.near(c, 6)(rgb) for c in CHART_COLOURS)
is_chart_background = harness.near(CHART_COLOURS[0], 6)
is_stage = harness.near(CHART_COLOURS[1], 6)

# The key help: 740 x 380 pixels in the middle of the window (media/KeyHelp.overlay).
HELP = (30, 110, 770, 490)
is_help_panel = harness.near((29, 31, 37), 12)


def ocr(image, box, scale=2):
    """What tesseract reads in the box (light text on dark), as one line."""
    return " ".join(" ".join(harness.read_light_text(image, box, scale)).split())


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
        # Its figures are written under it (OCR may drop a space beside a number).
        self.assertRegex(ocr(shown, (18, 344, 388, 366)), r"median ?[\d.]+ ?p95 ?[\d.]+ ?p99 ?[\d.]+ ?max ?[\d.]+ ?ms")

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
        # The legend names the stage: its first name, right of the first swatch.
        self.assertIn("stall", ocr(image, (26, 366, 60, 390), scale=3).split())
        slow.close(self)


class KeyHelpTest(unittest.TestCase):

    def test_h_shows_the_keys_and_hides_them_again(self):
        demo = Started(self, args=["--field", "10"])
        self.assertLess(demo.capture().fraction(HELP, is_help_panel), 0.3)

        image = demo.press_until("h", lambda im: im.fraction(HELP, is_help_panel) > 0.5 and im, "the key help")
        demo.run.save(image, "help")
        text = ocr(image, HELP)
        for phrase in ("Print Screen save the window", "G show or hide the frame-time graph",
                       "Page Down move down", "F show or hide the statistics overlay",
                       "M switch the scene update"):
            self.assertIn(phrase, text)

        demo.press_until("h", lambda im: im.fraction(HELP, is_help_panel) < 0.3, "the key help to go")
        demo.close(self)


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
        result = subprocess.run([harness.env_path("VANTREL"), *args], cwd=workspace.path, capture_output=True,
                                text=True, timeout=20 * harness.TIME_SCALE, stdin=subprocess.DEVNULL)
        return result, workspace

    def test_help_prints_the_usage_and_exits_0(self):
        result, workspace = self.run_demo("--help")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, "")
        for option in ("Usage: vantrel", "--field N", "--threads N", "--settings", "--help"):
            self.assertIn(option, result.stdout)
        self.assertFalse(os.path.exists(workspace.file("Ogre.log")), "nothing was started")

    def test_a_bad_command_line_is_one_line_of_error_the_usage_and_exit_2(self):
        usage, _ = self.run_demo("--help")
        for args, says in [(["--fast"], "--fast"), (["--field", "0"], "0"), (["--field", "2001"], "2001"),
                           (["--field", "ten"], "ten"), (["--field"], "--field"), (["extra"], "extra"),
                           (["--settings=maybe"], "--settings"), (["--threads", "-1"], "-1"),
                           (["--threads", "two"], "two")]:
            with self.subTest(args=args):
                result, workspace = self.run_demo(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                first, _newline, rest = result.stderr.partition("\n")
                self.assertTrue(first.startswith("vantrel: ") and says in first, first)
                self.assertEqual(rest, usage.stdout)
                self.assertFalse(os.path.exists(workspace.file("Ogre.log")), "nothing was started")


if __name__ == "__main__":
    unittest.main()
