"""The two example programs as a user meets them: each opens its window and
draws its scene, the framework's F, H and G work in it, and Escape ends it
with exit code 0; the orbit example's own parts work too: its status line,
Space (its key, listed by H, which keeps below the status line) pausing the
orbit, and its frame work named in the graph's legend. And a user's main
that is nothing but the framework's run helper shows any exception in the
error box and ends with 0 instead of std::terminate."""

import time
import unittest

import harness
from harness import Run
from test_graph_help_options import CHART, HELP, STAGE_NAME, help_text, is_chart, ocr, reads
from test_statistics_overlay import PANEL

# The 800 x 600 picture above the statistics panel.
SCENE = (0, 0, 800, 400)
# The orbit's status line at the top-left corner, and the key help below it.
STATUS_LINE = (8, 8, 320, 36)
HELP_BELOW_STATUS = (HELP[0], HELP[1] + 34, HELP[2], HELP[3] + 34)
# Right of every overlay, where the orbiting spheres pass.
RIGHT_SIDE = (640, 0, 800, 400)


def colours(image, box):
    """The distinct colours in the box, each channel rounded to 16 levels."""
    return {tuple(c // 16 for c in rgb) for _x, _y, rgb in image.pixels(box, step=4)}


def dominant(image, box):
    """The most common colour in the box."""
    counts = {}
    for _x, _y, rgb in image.pixels(box, step=4):
        counts[rgb] = counts.get(rgb, 0) + 1
    return max(counts, key=counts.get)


def changed(first, second, box):
    """The share of the box's pixels (sampled every other one) that differ
    between two pictures."""
    points = [(x, y) for x, y, _rgb in first.pixels(box, step=2)]
    return sum(first.pixel(x, y) != second.pixel(x, y) for x, y in points) / len(points)


class ExampleChecks:
    """The checks that hold for every example program."""

    PROGRAM = None  # the environment variable with its path
    TITLE = harness.RENDER_WINDOW
    HELP_BOX = HELP

    def start(self):
        self.run = Run(self, executable=harness.env_path(self.PROGRAM))
        self.window = self.run.window(self.TITLE)

        def drawn():
            # Not flat: the scene shows shapes in several shades.
            image = self.capture()
            return image if len(colours(image, SCENE)) >= 4 else None
        return harness.wait_until(drawn, 20, "a picture that is not flat", interval=0.2)

    def capture(self):
        return self.run.display.capture(self.window)

    def press_until(self, key, effect, what):
        return harness.press_until(key, lambda: effect(self.capture()), what, retry_after=3)

    def test_scene_and_the_framework_s_keys_then_escape_ends_it(self):
        image = self.start()
        self.run.save(image, "start")
        panel = dominant(image, PANEL)
        is_panel = harness.near(panel, 6)
        self.assertGreater(image.fraction(PANEL, is_panel), 0.6, "the statistics panel is shown")

        self.press_until("f", lambda im: im.fraction(PANEL, is_panel) < 0.3, "the statistics to go")
        self.press_until("f", lambda im: im.fraction(PANEL, is_panel) > 0.6, "the statistics back")

        shown = self.press_until("h", lambda im: reads(help_text(im, self.HELP_BOX), "F show or hide the statistics")
                                 and im, "the key help")
        self.run.save(shown, "help")
        self.check_help(shown)
        self.press_until("h", lambda im: not reads(help_text(im, self.HELP_BOX), "show or hide the statistics"),
                         "the key help to go")

        graph = self.press_until("g", lambda im: im.fraction(CHART, is_chart) > 0.95 and im, "the graph")
        self.check_graph(graph)

        harness.press_key("Escape")
        self.assertEqual(self.run.exit_code(), 0)

    def check_help(self, image):
        pass

    def check_graph(self, image):
        pass


class MinimalExampleTest(ExampleChecks, unittest.TestCase):
    PROGRAM = "MINIMAL_DEMO"


def status_line(image):
    return " ".join(harness.read_light_text(image, STATUS_LINE, 3))


class OrbitExampleTest(ExampleChecks, unittest.TestCase):
    PROGRAM = "ORBIT_DEMO"
    TITLE = "Orbit"
    HELP_BOX = HELP_BELOW_STATUS

    def check_help(self, image):
        self.assertTrue(reads(help_text(image, self.HELP_BOX), "Space pause or resume the orbit"),
                        "H lists the example's own key")
        self.assertTrue(reads(status_line(image), "12 spheres orbiting"), "the help leaves the status line readable")

    def check_graph(self, image):
        time.sleep(1)
        self.assertIn("orbit", ocr(self.capture(), STAGE_NAME, scale=3).split(), "the legend names the frame work")

    def test_space_pauses_the_orbit_and_says_so(self):
        self.start()
        harness.wait_until(lambda: reads(status_line(self.capture()), "12 spheres orbiting"), 10, "the status line")
        first = self.capture()
        time.sleep(0.5)
        self.assertGreater(changed(first, self.capture(), RIGHT_SIDE), 0.01, "the spheres move")

        self.press_until("space", lambda im: reads(status_line(im), "Orbit paused"), "the paused status")
        first = self.capture()
        time.sleep(0.5)
        self.assertLess(changed(first, self.capture(), RIGHT_SIDE), 0.001, "the spheres stand still")
        harness.press_key("Escape")
        self.assertEqual(self.run.exit_code(), 0)


class RunHelperTest(unittest.TestCase):

    def test_every_kind_of_exception_is_shown_in_the_error_box(self):
        cases = {"engine": "the scene failed as planned",
                 "standard": "the scene failed as planned, by the standard library",
                 "other": "an exception of a type that is neither"}
        for kind, text in cases.items():
            with self.subTest(kind):
                run = Run(self, executable=harness.env_path("FAILING_USER_APP"), env={"FAIL_WITH": kind})
                run.dismiss_error_dialog()
                self.assertEqual(run.exit_code(), 0, "no std::terminate")
                self.assertIn(text, run.program.stderr())
