"""The demo as one program among others on the desktop: it takes neither the
keyboard nor the pointer for itself (another client can grab both while it
runs), its keys work while its window has the focus and go elsewhere when
another window has it; the pointer stays where the user left it, and the view
does not turn before the user moves the mouse; and a window larger than the
screen keeps its size, is logged as such, and starts with the usual view, not
one turned by the pointer's first move. Under a window manager that takes
Print Screen for itself, C saves the screenshot."""

import os
import re
import time
import unittest

from Xlib import X

import harness
from harness import OGRE_CFG, Image, Run, Started
from test_lifecycle import content_centre
from test_statistics_overlay import panel_text


class DesktopSharingTest(unittest.TestCase):

    def setUp(self):
        self.demo = Started(self)
        self.run, self.display, self.window = self.demo.run, self.demo.run.display, self.demo.window

    def test_another_client_can_grab_the_keyboard_and_the_pointer(self):
        x, root = self.display.x, self.display.root
        self.assertEqual(root.grab_keyboard(True, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime), X.GrabSuccess)
        x.ungrab_keyboard(X.CurrentTime)
        self.assertEqual(root.grab_pointer(True, X.ButtonPressMask, X.GrabModeAsync, X.GrabModeAsync,
                                           X.NONE, X.NONE, X.CurrentTime), X.GrabSuccess)
        x.ungrab_pointer(X.CurrentTime)
        x.sync()
        self.assertTrue(self.run.program.running())

    def test_keys_reach_the_demo_only_while_its_window_has_the_focus(self):
        display = self.display
        other = display.root.create_window(900, 700, 200, 100, 0, display.x.screen().root_depth,
                                           event_mask=X.KeyPressMask)
        other.map()
        display.x.sync()
        self.addCleanup(other.destroy)
        display.focus(other)
        harness.press_key("Escape", 0.3)
        time.sleep(1.0 * harness.TIME_SCALE)
        self.assertTrue(self.run.program.running(), "Escape for another window ended the demo")

        display.focus(self.window)
        harness.press_key("Escape", 0.3)
        self.assertEqual(self.run.exit_code(), 0)


class PointerAtStartTest(unittest.TestCase):
    """The input library moves the pointer into the window's top-left corner
    when the demo attaches the mouse; the demo puts it back, and that jump,
    or the pointer's first way in from outside the window, turns nothing. The
    800 x 600 window is centred on the 1280 x 1024 screen."""

    OVER_THE_WINDOW = (700, 500)
    BESIDE_THE_WINDOW = (1200, 100)
    WINDOW_MIDDLE = (640, 512)

    def check(self, place, comes_in):
        harness.move_mouse_to(*place)
        run = Run(self)
        window = run.render_window()
        start = content_centre(run.rendered_frame(window))
        pointer = run.display.root.query_pointer()
        self.assertEqual((pointer.root_x, pointer.root_y), place, "the pointer was not put back")
        if comes_in:
            harness.move_mouse_to(*self.WINDOW_MIDDLE)
        time.sleep(1.0 * harness.TIME_SCALE)  # many frames
        image = run.display.capture(window)
        now = content_centre(image)
        run.save(image, "later")
        self.assertIsNotNone(now, "the field went out of view")
        # The spinning cubes alone move the field's centre by up to about 15
        # px (15.2 seen under heavy load). A turn moves it by about 1.8 px a
        # pixel of pointer motion (0.13 degrees a pixel, some 14 px a degree
        # in the middle of the view), so 40 px is a jump of about 22; the
        # jumps this is about were hundreds of pixels and took the field out
        # of view.
        for axis in (0, 1):
            self.assertAlmostEqual(now[axis], start[axis], delta=40, msg=f"the view turned: {start} -> {now}")

        # The mouse's next motion turns the view: right, the field moves left.
        harness.move_mouse_by(150, 0)
        harness.wait_until(lambda: (content_centre(run.display.capture(window)) or now)[0] < now[0] - 30, 5,
                           "the view to turn")
        run.display.request_close(window)
        self.assertEqual(run.exit_code(), 0)

    def test_pointer_over_the_window_stays_there_and_turns_nothing(self):
        self.check(self.OVER_THE_WINDOW, comes_in=False)

    def test_pointer_beside_the_window_stays_there_and_coming_in_turns_nothing(self):
        self.check(self.BESIDE_THE_WINDOW, comes_in=True)


class WindowLargerThanTheScreenTest(unittest.TestCase):
    """"1600 x 1200" on the 1280 x 1024 screen, said in the log and on standard
    error. Centred by the engine, such a
    window had its top-left corner off the screen; the input library puts the
    pointer just inside that corner, the display put it elsewhere, and the
    jump turned the camera before the first frame."""

    SIZE = (1600, 1200)

    def test_keeps_its_size_warns_and_starts_with_the_usual_view(self):
        ws = harness.Workspace()
        self.addCleanup(ws.remove)
        ws.write("ogre.cfg", OGRE_CFG.replace("800 x 600", "%d x %d" % self.SIZE))
        run = Run(self, workspace=ws)
        window = run.render_window()

        def corner_on_screen():
            left, top, width, height = run.display.geometry(window)
            return (left, top, width, height) if left >= 0 and top >= 0 else None
        left, top, width, height = harness.wait_until(corner_on_screen, 10, "the window's corner on the screen")
        self.assertEqual((width, height), self.SIZE)

        # The camera details on the status line, read from a screenshot of the
        # whole window (the panel lies below the screen's edge). P is pressed
        # until a screenshot shows them; the pointer is not touched.
        status = None
        for attempt in range(1, 6):
            harness.press_key("p", 0.25)
            time.sleep(0.6 * harness.TIME_SCALE)
            shot = ws.file(f"screenshot_{attempt}.png")
            harness.press_until("Print", lambda: os.path.exists(shot), os.path.basename(shot), hold=0.25)
            image = harness.wait_until(lambda: self.read_whole(shot), 10, "the complete " + shot)
            status = next((line for line in panel_text(self.bottom_left(image)) if line.startswith("P:")), None)
            if status:
                break
        self.assertIsNotNone(status, "no camera details on the status line")
        # The orientation of the usual start is "O: 0 0 0.92388 0.382683"; OCR may run
        # the narrow spaces between the zeros together ("00"), so the text
        # after the last colon must be zeros and then those two numbers.
        orientation = re.fullmatch(r"[0 ]+ (-?\d+\.\d+) (-?\d+\.\d+)", status.rsplit(":", 1)[-1].strip())
        self.assertIsNotNone(orientation, status)
        for got, expected in zip(map(float, orientation.groups()), (0.92388, 0.382683)):
            self.assertAlmostEqual(got, expected, delta=0.01, msg=status)

        self.assertIn("is larger than the screen (1280 x 1024)", ws.read("Ogre.log"))
        self.assertIn("Warning: the render window (1600 x 1200) is larger than the screen (1280 x 1024)",
                      run.program.stderr())
        harness.press_key("Escape", 0.3)
        self.assertEqual(run.exit_code(), 0)

    @staticmethod
    def read_whole(path):
        try:
            return Image.read_png(path)
        except ValueError:
            return None  # still being written

    @staticmethod
    def bottom_left(image):
        """The lower-left 800 x 600 of the picture, where the statistics panel
        sits as in an 800 x 600 window."""
        top = image.height - 600
        rows = [image.rgb[3 * ((top + y) * image.width):3 * ((top + y) * image.width + 800)] for y in range(600)]
        return Image(800, 600, b"".join(rows))


class UnderAWindowManagerTest(unittest.TestCase):
    """Under a window manager that takes Print Screen, as most desktops do,
    Print Screen never reaches the demo; C saves the screenshot there."""

    def test_print_screen_goes_to_the_window_manager_and_c_saves_the_screenshot(self):
        ws = harness.Workspace()
        self.addCleanup(ws.remove)
        marker = harness.start_window_manager(self, ws.path)
        run = Run(self, workspace=ws, args=["--field", "10"])
        window = run.render_window()
        run.rendered_frame(window)
        shot = ws.file("screenshot_1.png")

        harness.press_until("Print", lambda: os.path.exists(marker), "the window manager's screenshot tool",
                            hold=0.25)
        time.sleep(1.0 * harness.TIME_SCALE)  # many frames
        self.assertFalse(os.path.exists(shot), "Print Screen reached the demo")

        harness.press_until("c", lambda: os.path.exists(shot), "screenshot_1.png", hold=0.25)
        image = harness.wait_until(lambda: WindowLargerThanTheScreenTest.read_whole(shot), 10, "the complete " + shot)
        self.assertEqual((image.width, image.height), (800, 600))
        harness.press_until("Escape", lambda: not run.program.running(), "the program's end", hold=0.25)
        self.assertEqual(run.exit_code(), 0)


if __name__ == "__main__":
    unittest.main()
