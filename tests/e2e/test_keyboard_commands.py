"""The keyboard commands of the running demo, pressed the way a keyboard
presses them (XTest key events on the test's own display): the movement and
turning keys move the camera, R cycles wireframe, points and solid, Print
Screen saves numbered PNG files of the window and never writes over one left
by an earlier run, and Escape or Q ends the program with exit code 0, also
when pressed and let go within one frame."""

import os
import re
import time
import unittest

import harness
from harness import BACKGROUND, ERROR_DIALOG, Image, Run, Started
from test_statistics_overlay import panel_text

# Regions of the 800 x 600 picture. The statistics overlay covers the lower
# left (its panel from y = 406 down), so the picture above y = 400 is the scene
# alone. At the start the camera stands at height 1 and looks down at 45
# degrees onto the corner of the field: about seven large cubes on the left
# half, up to the column at x = 0 just right of the middle; to the right of it
# there is only background.
UPPER_PICTURE = (0, 0, 800, 400)
FIELD_SIDE = (0, 0, 400, 400)
EMPTY_SIDE = (560, 0, 800, 400)
PANEL = (8, 406, 588, 592)

is_content = harness.differs_from(BACKGROUND, 12)
is_background = harness.near(BACKGROUND, 4)
is_panel = harness.near((29, 31, 37), 6)

# How long a movement or turning key is held: several frames even on a busy
# machine, and little enough that the camera stays near the field's corner.
MOVE_HOLD = 0.4
# How long a command key is held: seen by a frame, and shorter than the half
# second after which a held command key would be accepted once more.
COMMAND_HOLD = 0.25


class View:
    """Where the field lies in a screenshot, in terms that the spinning of the
    cubes hardly changes: how many separate cubes show, how much of the picture
    they cover, how far to the right the field reaches, and how much of the
    right side (empty at the start) it covers. Measured on the upper picture,
    sampled every other pixel."""

    STEP = 2

    def __init__(self, image):
        left, top, right, bottom = UPPER_PICTURE
        grid = [[is_content(image.pixel(x, y)) for x in range(left, right, self.STEP)]
                for y in range(top, bottom, self.STEP)]
        samples = len(grid) * len(grid[0])
        self.coverage = sum(map(sum, grid)) / samples
        self.cubes = self._patches(grid)
        columns = [x for x in range(len(grid[0])) if sum(row[x] for row in grid) >= 3]
        self.right_edge = left + max(columns) * self.STEP if columns else 0
        self.right_side = image.fraction(EMPTY_SIDE, is_content)

    @staticmethod
    def _patches(grid):
        """Number of 4-connected patches of content; a patch of a single sample
        is not counted."""
        height, width = len(grid), len(grid[0])
        seen = [[False] * width for _ in range(height)]
        patches = 0
        for y in range(height):
            for x in range(width):
                if not grid[y][x] or seen[y][x]:
                    continue
                seen[y][x] = True
                stack, size = [(y, x)], 0
                while stack:
                    cy, cx = stack.pop()
                    size += 1
                    for ny, nx in ((cy + 1, cx), (cy - 1, cx), (cy, cx + 1), (cy, cx - 1)):
                        if 0 <= ny < height and 0 <= nx < width and grid[ny][nx] and not seen[ny][nx]:
                            seen[ny][nx] = True
                            stack.append((ny, nx))
                patches += size >= 2
        return patches

    def __repr__(self):
        return (f"View(cubes={self.cubes}, coverage={self.coverage:.3f}, "
                f"right_edge={self.right_edge}, right_side={self.right_side:.3f})")


# What each movement or turning key does to the start view. Forward and down
# both take the camera, which looks down, through the field's plane within
# about a unit and a half; from below it nothing of the field is in view.
# Back and up show a wider stretch of the field: more, smaller cubes. Sliding
# left goes over the field, which then fills the right side as well; sliding
# right goes away from it, out of the field's side. Turning shifts the field
# sideways in the picture. Every one of these still holds if the key is
# pressed again (the move goes on in the same direction).


def nothing_in_view(_before, after):
    return after.coverage < 0.01


def more_and_smaller_cubes(before, after):
    return after.cubes >= 3 * before.cubes


def right_side_filled(_before, after):
    return after.right_side > 0.2


def field_moved_left(before, after):
    return after.right_edge < before.right_edge - 50


def field_moved_right(before, after):
    return after.right_edge > before.right_edge + 50


MOVES = [
    # test name, key (X keysym), expected change, in words
    ("w_moves_forward", "w", nothing_in_view, "forward, down through the field"),
    ("up_arrow_moves_forward", "Up", nothing_in_view, "forward, down through the field"),
    ("s_moves_back", "s", more_and_smaller_cubes, "back and up: more, smaller cubes"),
    ("down_arrow_moves_back", "Down", more_and_smaller_cubes, "back and up: more, smaller cubes"),
    ("a_slides_left", "a", right_side_filled, "left over the field: cubes on the right side"),
    ("d_slides_right", "d", nothing_in_view, "right, away from the field: out of view"),
    ("page_up_rises", "Prior", more_and_smaller_cubes, "up: more, smaller cubes"),
    ("page_down_sinks", "Next", nothing_in_view, "down through the field"),
    ("right_arrow_turns_right", "Right", field_moved_left, "turn right: the field moves left"),
    ("left_arrow_turns_left", "Left", field_moved_right, "turn left: the field moves right"),
]


class MovementTest(unittest.TestCase):
    """One movement or turning key, held for a moment, in a run of its own
    from the start view (one case per row of MOVES)."""

    def check_move(self, key, expected, what):
        run = Run(self)
        window = run.render_window()
        run.rendered_frame(window)
        capture = lambda: run.display.capture(window)
        before = View(capture())
        # The table's expectations are about this start view.
        self.assertTrue(3 <= before.cubes <= 20 and before.right_side < 0.01
                        and 380 <= before.right_edge <= 560, f"unexpected start view: {before}")

        views = []

        def moved():
            image = capture()
            views.append(View(image))
            return image if expected(before, views[-1]) else None
        try:
            image = harness.press_until(key, moved, what, hold=MOVE_HOLD, timeout=12, retry_after=3)
        except TimeoutError as e:
            run.save(capture(), "unmoved")
            raise AssertionError(f"{e}; before {before}, last seen {views[-1]}") from None
        run.save(image, "moved")
        self.assertTrue(run.program.running())


def _movement_case(key, expected, what):
    def test(self):
        self.check_move(key, expected, what)
    test.__doc__ = f"{key}: {what}"
    return test


for _name, _key, _expected, _what in MOVES:
    setattr(MovementTest, f"test_{_name}", _movement_case(_key, _expected, _what))


class FlyingSpeedTest(unittest.TestCase):
    """- and the wheel slow the camera down, + speeds it up again, and the
    status line says the speed: with S held for the same time, the camera
    flies about a tenth as far at 10 units a second as at the start speed of
    100, measured by the position that P shows on the status line."""

    POSITION = re.compile(r"P:\s*(-?\d+(?:\.\d+)?)\s+(-?\d+(?:\.\d+)?)\s+(-?\d+(?:\.\d+)?)\s")
    # The camera flies back along its view, in the plane x = 0: OCR may run
    # that "0" and the height together ("019.797 -19.797").
    POSITION_AT_ZERO_X = re.compile(r"P:\s*0(\d+\.\d+)\s+(-\d+\.\d+)\s")

    def status(self, demo):
        return " ".join(line for line in panel_text(demo.capture()) if not line.startswith(("Current", "Average",
                                                                                           "Best", "Worst",
                                                                                           "Triangle", "Batch")))

    def height(self, demo):
        """The camera's height as P shows it, once two readings a moment apart
        agree (the camera has coasted to a stop)."""
        readings = []
        last = [""]

        def still():
            last[0] = self.status(demo)
            match = self.POSITION.search(last[0])
            glued = None if match else self.POSITION_AT_ZERO_X.search(last[0])
            readings.append(float(match.group(2)) if match else float(glued.group(1)) if glued else None)
            return len(readings) > 1 and readings[-1] is not None and readings[-1] == readings[-2]
        try:
            harness.wait_until(still, 30, "the camera's height on the status line", interval=0.5)
        except TimeoutError as e:
            raise AssertionError(f"{e}; last read: {last[0]!r}") from None
        return readings[-1]

    def fly_back(self, demo):
        """How much higher the camera is after S is held for 0.6 s (the
        camera looks down at 45 degrees, so backwards is also upwards)."""
        before = self.height(demo)
        harness.press_key("s", 0.6)
        return self.height(demo) - before

    def test_minus_and_the_wheel_slow_the_flight_and_plus_speeds_it_up_again(self):
        demo = Started(self, args=["--field", "10"])
        harness.press_until("p", lambda: "P:" in self.status(demo), "the camera on the status line",
                            hold=COMMAND_HOLD)
        # Away from the start, where OCR misreads the short figures.
        harness.press_until("s", lambda: self.POSITION.search(self.status(demo)), "a position OCR reads",
                            hold=0.3, retry_after=3)
        fast = self.fly_back(demo)

        harness.press_until("p", lambda: "P:" not in self.status(demo), "the camera off the status line",
                            hold=COMMAND_HOLD)
        harness.press_until("minus", lambda: "Flying speed: 50 units a second" in self.status(demo),
                            "the speed of 50 on the status line", hold=COMMAND_HOLD)
        harness.scroll(-2)
        harness.wait_until(lambda: "Flying speed: 10 units a second" in self.status(demo), 10,
                           "the speed of 10 on the status line", interval=0.3)
        harness.press_until("p", lambda: "P:" in self.status(demo), "the camera on the status line",
                            hold=COMMAND_HOLD)
        slow = self.fly_back(demo)

        for _ in range(3):
            harness.press_key("equal", COMMAND_HOLD)
            time.sleep(0.3 * harness.TIME_SCALE)
        fast_again = self.fly_back(demo)
        figures = f"at 100: {fast:.3f}, at 10: {slow:.3f}, at 100 again: {fast_again:.3f}"
        self.assertGreater(slow, 0, figures)
        # The same hold gives the same distance at the same speed, a tenth of
        # it at a tenth of the speed; the hold's length varies by some frames.
        for distance in (fast, fast_again):
            self.assertTrue(4 < distance / slow < 25, figures)
        demo.close(self)


class PolygonModeTest(unittest.TestCase):

    def test_r_gives_wireframe_then_points_then_solid_again(self):
        run = Run(self)
        window = run.render_window()
        run.rendered_frame(window)
        capture = lambda: run.display.capture(window)
        pixels = (FIELD_SIDE[2] - FIELD_SIDE[0]) * (FIELD_SIDE[3] - FIELD_SIDE[1])

        def drawn(image):
            """Share of the field side that shows something other than background."""
            return image.fraction(FIELD_SIDE, is_content, step=1)

        solid = drawn(capture())
        self.assertGreater(solid, 0.25, "the cubes start solid")

        def mode(image):
            """The polygon mode that the picture shows, judged by how much of
            the area that the solid cubes fill is drawn: cube edges on grey
            are a small part of it, their corners alone hardly anything but
            still a few pixels. None for a picture in between."""
            share = drawn(image)
            if share > solid / 2:
                return "solid"
            if solid / 40 < share < solid / 4:
                return "wireframe"
            if share < solid / 100 and share * pixels >= 10:
                return "points"
            return None

        shares = {"solid": solid}
        current = "solid"
        for expected in ("wireframe", "points", "solid"):
            def changed(previous=current):
                image = capture()
                seen = mode(image)
                return (seen, image) if seen not in (None, previous) else None
            seen, image = harness.press_until("r", changed, f"a picture other than {current}",
                                              hold=COMMAND_HOLD, timeout=10, retry_after=2)
            run.save(image, expected)
            self.assertEqual(seen, expected, f"R after {current}")
            shares[expected] = drawn(image)
            current = expected
        # Each step is far apart from the next: edges are a fraction of the
        # faces, corners a fraction of the edges.
        self.assertLess(shares["wireframe"], shares["solid"] / 4, str(shares))
        self.assertLess(shares["points"], shares["wireframe"] / 10, str(shares))


def saved_png(path, timeout=10):
    """The image in the file at path, once it is there and complete."""
    last = ["no file"]

    def complete():
        if not os.path.exists(path):
            return None
        try:
            return Image.read_png(path)
        except ValueError as e:  # still being written, or broken
            last[0] = str(e)
            return None
    try:
        return harness.wait_until(complete, timeout, f"a complete PNG file {path}", interval=0.1)
    except TimeoutError as e:
        raise AssertionError(f"{e}; last: {last[0]}") from None


def screenshot_names(workspace):
    return sorted(name for name in os.listdir(workspace.path) if name.startswith("screenshot"))


class ScreenshotTest(unittest.TestCase):

    def take_screenshot(self, run, name):
        """Presses Print Screen until the named file appears, and returns its
        image once it is complete."""
        path = run.workspace.file(name)
        harness.press_until("Print", lambda: os.path.exists(path), name,
                            hold=COMMAND_HOLD, timeout=10, retry_after=2)
        return saved_png(path)

    def assert_shows_the_window(self, shot):
        """The saved picture is the window's, the right way up: 800 x 600, the
        cubes on the left, background on the right, the statistics panel at
        the bottom left."""
        self.assertEqual((shot.width, shot.height), (800, 600))
        content = shot.fraction(FIELD_SIDE, is_content)
        self.assertGreater(content, 0.25, "the cubes on the left")
        self.assertLess(content, 0.75, "background between the cubes")
        self.assertGreater(shot.fraction(EMPTY_SIDE, is_background), 0.98, "background on the right")
        self.assertGreater(shot.fraction(PANEL, is_panel), 0.5, "the statistics panel")

    def start(self, workspace=None):
        run = Run(self, workspace=workspace)
        window = run.render_window()
        run.rendered_frame(window)
        self.assertEqual(run.display.geometry(window)[2:], (800, 600))
        return run

    def quit(self, run):
        harness.press_until("Escape", lambda: not run.program.running(), "the program's end",
                            hold=COMMAND_HOLD, timeout=10, retry_after=3)
        self.assertEqual(run.exit_code(), 0)

    def test_print_screen_saves_screenshot_1_then_screenshot_2(self):
        run = self.start()
        self.assertEqual(screenshot_names(run.workspace), [])
        for n in (1, 2):
            shot = self.take_screenshot(run, f"screenshot_{n}.png")
            self.assert_shows_the_window(shot)
        self.assertEqual(screenshot_names(run.workspace), ["screenshot_1.png", "screenshot_2.png"])

    def test_screenshot_of_an_earlier_run_is_kept_and_the_next_number_used(self):
        earlier = self.start()
        self.take_screenshot(earlier, "screenshot_1.png")
        self.quit(earlier)
        first = earlier.workspace.file("screenshot_1.png")
        with open(first, "rb") as f:
            kept = f.read()
        kept_time = os.stat(first).st_mtime_ns

        later = self.start(workspace=earlier.workspace)
        shot = self.take_screenshot(later, "screenshot_2.png")
        self.assert_shows_the_window(shot)
        with open(first, "rb") as f:
            self.assertTrue(f.read() == kept, "screenshot_1.png was written over")
        self.assertEqual(os.stat(first).st_mtime_ns, kept_time, "screenshot_1.png was written again")
        self.assertEqual(screenshot_names(later.workspace), ["screenshot_1.png", "screenshot_2.png"])
        self.quit(later)


class QuitTest(unittest.TestCase):
    """Escape and Q each end a running program with exit code 0."""

    def check_quit(self, key):
        run = Run(self)
        run.rendered_frame(run.render_window())
        # It keeps running until the key comes.
        time.sleep(1)
        self.assertTrue(run.program.running(), "the program ended before the key")
        harness.press_until(key, lambda: not run.program.running(), "the program's end",
                            hold=COMMAND_HOLD, timeout=10, retry_after=3)
        self.assertEqual(run.exit_code(), 0)
        self.assertNotIn(ERROR_DIALOG, run.display.mapped_titles())
        self.assertNotIn(ERROR_DIALOG, run.program.stderr())

    def test_escape_ends_the_program_with_exit_code_0(self):
        self.check_quit("Escape")

    def test_q_ends_the_program_with_exit_code_0(self):
        self.check_quit("q")


# The frames of the slow program (tests/e2e/stalling_app.cpp), in
# milliseconds: a tap falls between two of its keyboard captures, and is over
# before the next one, nearly every time.
SLOW_FRAME_MS = 700


class TapTest(unittest.TestCase):
    """A command key pressed and let go within one frame gives its command."""

    def test_escape_tapped_within_one_slow_frame_ends_the_program(self):
        slow = Started(self, executable=harness.env_path("STALLING_APP"), args=[str(SLOW_FRAME_MS)])
        time.sleep(2 * SLOW_FRAME_MS / 1000)
        self.assertTrue(slow.run.program.running(), "the program ended before the key")
        harness.tap_key("Escape")
        self.assertEqual(slow.run.exit_code(timeout=2 + 3 * SLOW_FRAME_MS / 1000), 0)


if __name__ == "__main__":
    unittest.main()
