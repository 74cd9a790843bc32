"""The statistics overlay of the running demo as a user sees it: its lines are
readable (by OCR) with the window's real figures, F hides and shows it,
Print Screen reports the saved file on its status line, and T, R and V say
there what they chose."""

import os
import re
import unittest

import harness
from harness import BACKGROUND, Started



def panel_box(window_height):
    """The overlay's backing panel in a window of that height: 580 x 186
    pixels, 8 pixels from the left and bottom edges (framework/media/DebugOverlay.overlay)."""
    return (8, window_height - 194, 588, window_height - 8)


PANEL = panel_box(600)
# Its colour, and the light colour of its text.
is_panel = harness.near((29, 31, 37), 6)
is_background = harness.near(BACKGROUND, 4)

NUMBER = r"(\d+(?:\.\d+)?)"
LINES = {
    "current": re.compile(rf"^Current FPS: {NUMBER} - (\d+\.\d\d)ms$"),
    "average": re.compile(rf"^Average FPS: {NUMBER}$"),
    "best": re.compile(rf"^Best FPS: {NUMBER} (\d+) ms$"),
    "worst": re.compile(rf"^Worst FPS: {NUMBER} (\d+) ms$"),
    "triangles": re.compile(r"^Triangle Count: (\d+)$"),
    "batches": re.compile(r"^Batch Count: (\d+)$"),
}

# How long the text may take to read correctly: the first second's figures
# are zeros (the window counts frames for a second before it has a rate).
READ_TIMEOUT = 20


def panel_text(image, box=PANEL, scale=3):
    """What tesseract reads in the panel (of the 800 x 600 window unless box
    says otherwise), as a list of non-empty lines.

    The panel is read scaled up three times. On screenshots of the running
    demo this read every line right; at twice the size "_1" was often read as
    "_l", at four times whole lines were lost.
    """
    return harness.read_light_text(image, box, scale)


def read_lines(lines):
    """The figures of the six statistics lines, by name, or None unless every
    one of them was read in full. The status line is returned under "status"
    (the empty string when there is no seventh line)."""
    found = {}
    rest = []
    for line in lines:
        for name, pattern in LINES.items():
            match = pattern.match(line)
            if match and name not in found:
                found[name] = match.groups()
                break
        else:
            rest.append(line)
    if len(found) != len(LINES):
        return None
    found["status"] = " ".join(rest)
    return found


class StatisticsOverlayTest(unittest.TestCase):

    def setUp(self):
        self.demo = Started(self)
        self.run = self.demo.run
        self.last_text = []

    def capture(self):
        return self.demo.capture()

    def read_overlay(self, accept=lambda figures: True, timeout=READ_TIMEOUT):
        """Screenshots until OCR reads all six statistics lines with figures
        that `accept` takes; returns (figures, image)."""
        def attempt():
            image = self.capture()
            self.last_text = panel_text(image)
            figures = read_lines(self.last_text)
            return (figures, image) if figures and accept(figures) else None
        try:
            return harness.wait_until(attempt, timeout, "the overlay to read as expected", interval=0.2)
        except TimeoutError as e:
            self.run.save(self.capture(), "unreadable")
            raise AssertionError(f"{e}; last read: {self.last_text}") from None

    def test_lines_read_with_the_window_figures(self):
        def running(figures):
            # A rate once the first second is over.
            return float(figures["current"][0]) > 0
        figures, image = self.read_overlay(running)
        self.run.save(image, "overlay")

        rate, frame_ms = float(figures["current"][0]), float(figures["current"][1])
        # The frame time is 1000 / current rate, from the same (six-digit) rate.
        self.assertAlmostEqual(frame_ms, 1000 / rate, delta=0.01 + 1000 / rate * 1e-5)
        for name in ("average", "best", "worst"):
            self.assertGreater(float(figures[name][0]), 0, name)
        best_fps, best_ms = float(figures["best"][0]), int(figures["best"][1])
        worst_fps, worst_ms = float(figures["worst"][0]), int(figures["worst"][1])
        self.assertGreaterEqual(best_fps, worst_fps)
        self.assertLessEqual(best_ms, worst_ms)
        self.assertGreater(int(figures["triangles"][0]), 0, "the cubes in view are drawn")
        self.assertGreater(int(figures["batches"][0]), 0)
        self.assertEqual(figures["status"], "", "nothing has written the status line yet")

    def test_f_hides_the_overlay_and_shows_it_again_with_current_figures(self):
        before, _image = self.read_overlay()
        self.assertEqual(before["status"], "")

        def hidden():
            image = self.capture()
            return image if image.fraction(PANEL, is_panel) < 0.01 else None
        image = harness.press_until("f", hidden, "the overlay to go")
        self.run.save(image, "hidden")
        # In its place the scene: the grey background the camera sees there.
        self.assertGreater(image.fraction(PANEL, is_background), 0.9)
        self.assertEqual([line for line in panel_text(image) if "FPS" in line], [])

        # While it is hidden the status line changes; the overlay shown again
        # has the new text at once. (Each key is refused for a while after the
        # toggle before it, and pressed again until it shows.)
        harness.press_until("Print", self.saved, "screenshot_1.png")

        def shown():
            image = self.capture()
            return image if image.fraction(PANEL, is_panel) > 0.5 else None
        harness.press_until("f", shown, "the overlay to come back")
        # A misread of one picture (OCR takes "_1" for "_l" now and then) is
        # read again from the next; a wrong status line times out.
        after, image = self.read_overlay(lambda f: f["status"] == "Saved: screenshot_1.png")
        self.run.save(image, "shown")
        self.assertEqual(after["status"], "Saved: screenshot_1.png")

    def saved(self):
        return os.path.exists(self.run.workspace.file("screenshot_1.png"))

    def test_print_screen_names_the_saved_file_on_the_status_line(self):
        self.read_overlay()
        harness.press_until("Print", self.saved, "screenshot_1.png")
        figures, image = self.read_overlay(lambda f: f["status"] == "Saved: screenshot_1.png")
        self.run.save(image, "saved")
        self.assertEqual(figures["status"], "Saved: screenshot_1.png")


class StatusLineTest(unittest.TestCase):
    """T, R and V say on the status line what they chose (a small field, so
    that the view from above draws as fast as the others)."""

    def test_t_r_and_v_say_what_they_chose(self):
        demo = Started(self, args=["--field", "10"])
        last = []
        # V first: from above, the wireframe field would lie behind the panel.
        for key, status in [("v", "View: the whole field from above"), ("t", "Texture filtering: trilinear"),
                            ("t", "Texture filtering: anisotropic"), ("r", "Polygon mode: wireframe")]:
            def said():
                # Only the status line: OCR of the figures' lines, which change
                # from frame to frame, is not what this test is about.
                last[:] = panel_text(demo.capture())
                return status in last
            try:
                harness.press_until(key, said, f"{status!r} on the status line", hold=0.25, timeout=15, retry_after=3)
            except TimeoutError as e:
                demo.run.save(demo.capture(), "unsaid")
                raise AssertionError(f"{e}; last read: {last}") from None
        demo.close(self)

if __name__ == "__main__":
    unittest.main()
