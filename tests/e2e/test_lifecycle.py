"""The program from start to end as a user sees it: the window and its picture,
mouse look, closing the window, and the three ways it can end early (an error
while starting, the settings dialog cancelled, an error while rendering)."""

import os
import signal
import unittest

import harness
from harness import BACKGROUND, ERROR_DIALOG, RENDER_WINDOW, Run, Started

# Regions of the 800 x 600 picture. The camera stands at (0, 1, -1) looking at
# the origin; the field runs to +x and +z, which the camera sees on the left
# half, up to the column of cubes at x = 0 near the middle. To its right there
# is only background. The bottom third is left out: the statistics overlay
# covers the lower left.
UPPER_PICTURE = (0, 0, 800, 400)
FIELD_SIDE = (0, 0, 400, 400)
EMPTY_SIDE = (560, 0, 800, 400)

is_background = harness.near(BACKGROUND, 4)
is_content = harness.differs_from(BACKGROUND, 12)


def is_lit_face(rgb):
    """A face turned to the white directional light; ambient light and the
    material's own glow alone stay well below this."""
    return sum(rgb) / 3 >= 150


def content_centre(image):
    return image.centroid(UPPER_PICTURE, is_content)


class RenderWindowTest(unittest.TestCase):
    """Started with saved settings: no dialog, the window, the cubes."""

    def setUp(self):
        self.run = Run(self)
        self.display = self.run.display
        self.window = self.run.render_window()
        self.first = self.run.rendered_frame(self.window)
        self.run.save(self.first, "first")

    def test_window_shows_lit_cubes_in_front_of_the_grey_background(self):
        self.assertEqual(self.display.title(self.window), RENDER_WINDOW)
        self.assertEqual(self.display.geometry(self.window)[2:], (800, 600))
        image = self.first
        self.assertGreater(image.fraction(EMPTY_SIDE, is_background), 0.98,
                           "right of the field only the background shows")
        content = image.fraction(FIELD_SIDE, is_content)
        self.assertGreater(content, 0.25, "the left half shows the cubes")
        self.assertLess(content, 0.75, "the background shows between the cubes")
        self.assertGreater(image.fraction(FIELD_SIDE, is_lit_face), 0.05,
                           "faces turned to the light are bright")
        self.assertNotIn(ERROR_DIALOG, self.display.mapped_titles())

    def test_mouse_motion_turns_the_view(self):
        # Each step compares where the cubes lie in the picture, which spinning
        # cubes hardly change, and waits for the frames that show the turn.
        def turned(move, shifted):
            before = content_centre(self.display.capture(self.window))
            move()

            def after():
                centre = content_centre(self.display.capture(self.window))
                return centre if centre and shifted(before, centre) else None
            return harness.wait_until(after, 5, f"the view to turn from {before}")

        # The demo sees the pointer's motion while the pointer is over its
        # window; it starts where the server put it, in the middle of the
        # screen and of the centred window, and these moves keep it inside.
        # Right: the view turns right, the field moves left in the picture.
        turned(lambda: harness.move_mouse_by(250, 0), lambda b, a: a[0] < b[0] - 30)
        # Left: the field moves right.
        turned(lambda: harness.move_mouse_by(-200, 0), lambda b, a: a[0] > b[0] + 60)
        # Down: the view tilts down, the field moves up in the picture (and
        # partly out of it at the top).
        turned(lambda: harness.move_mouse_by(0, 100), lambda b, a: a[1] < b[1] - 30)
        # Up by as much: the field comes back down.
        turned(lambda: harness.move_mouse_by(0, -100), lambda b, a: a[1] > b[1] + 30)

    def test_closing_the_window_ends_the_program_with_exit_code_0(self):
        self.assertIn("WM_DELETE_WINDOW", self.display.protocols(self.window))
        self.display.request_close(self.window)
        self.assertEqual(self.run.exit_code(timeout=10), 0)
        self.assertNotIn(ERROR_DIALOG, self.display.mapped_titles())
        self.assertNotIn(ERROR_DIALOG, self.run.program.stderr())


# The dialog tests also run on a server with only its built-in fonts, like the
# display of a machine without the X font packages.
PLAIN_AND_BUILT_IN_FONTS = {"": (), "built_in_fonts": ("--built-in-fonts",)}


class EarlyEndTest(unittest.TestCase):
    XVFB_SERVERS = PLAIN_AND_BUILT_IN_FONTS

    def test_missing_mesh_shows_the_error_and_ends_with_exit_code_0(self):
        run = Run(self, media_without=["Cube_d.mesh"])
        run.dismiss_error_dialog()
        self.assertEqual(run.exit_code(), 0)
        stderr = run.program.stderr()
        self.assertIn(ERROR_DIALOG, stderr)
        self.assertIn("Cannot locate resource Cube_d.mesh", stderr)

    def test_cancelled_settings_dialog_ends_with_exit_code_0_and_no_window(self):
        run = Run(self, ogre_cfg=False)
        run.cancel_settings_dialog()
        self.assertEqual(run.exit_code(), 0)
        self.assertEqual(run.display.mapped_titles(), [harness.SETTINGS_DIALOG])
        self.assertNotIn(ERROR_DIALOG, run.program.stderr())

    def test_settings_dialog_closed_by_the_window_manager_is_a_cancel(self):
        # The dialog does not take part in the close protocol, so a window
        # manager ends its connection to the server.
        run = Run(self, ogre_cfg=False)
        run.display.close_as_window_manager(run.window(harness.SETTINGS_DIALOG))
        self.assertEqual(run.exit_code(), 0)
        self.assertEqual(run.display.mapped_titles(), [harness.SETTINGS_DIALOG])
        self.assertNotIn(ERROR_DIALOG, run.program.stderr())
        self.assertNotIn("X connection", run.program.stderr())
        self.assertFalse(os.path.exists(run.workspace.file("ogre.cfg")), "nothing was saved")


class RenderFaultTest(unittest.TestCase):
    """An error raised by the frame listener on its third frame, while the
    input devices are attached to the window."""
    XVFB_SERVERS = PLAIN_AND_BUILT_IN_FONTS

    def start(self, **env):
        run = Run(self, executable=harness.env_path("RENDER_FAULT_APP"), env=env)
        run.rendered_frame(run.render_window())
        run.window(ERROR_DIALOG)
        return run

    def test_error_dialog_takes_the_key_and_the_program_ends_with_exit_code_0(self):
        run = self.start()
        run.dismiss_error_dialog()
        self.assertEqual(run.exit_code(), 0)
        self.assertIn("planned failure on the third frame", run.program.stderr())

    def test_input_still_attached_keeps_no_key_from_the_dialog(self):
        # The same program, told not to release the input first: the devices
        # hold no grab, so the dialog with the focus gets the key all the same.
        run = self.start(RENDER_FAULT_KEEP_INPUT="1")
        run.dismiss_error_dialog(timeout=3)
        self.assertEqual(run.exit_code(), 0)


class StopSignalTest(unittest.TestCase):
    """Ctrl-C (SIGINT) and SIGTERM end the program as Escape does: the render
    loop ends, the engine shuts down and its log ends as after a normal end."""

    def test_while_rendering_the_program_ends_as_when_its_window_is_closed(self):
        normal = Started(self)
        normal.close(self)
        last_line = normal.run.workspace.read("Ogre.log").splitlines()[-1]
        self.assertTrue(last_line)
        for name in ("SIGINT", "SIGTERM"):
            with self.subTest(signal=name):
                demo = Started(self)
                demo.run.program.process.send_signal(getattr(signal, name))
                self.assertEqual(demo.run.exit_code(), 0)
                log = demo.run.workspace.read("Ogre.log")
                self.assertIn(f"{name}: the render loop ends", log)
                # The engine's shutdown written to the end, the line's time aside.
                self.assertEqual(log.splitlines()[-1].partition(" ")[2], last_line.partition(" ")[2])
                self.assertNotIn(ERROR_DIALOG, demo.run.program.stderr())

    def test_during_the_settings_dialog_it_goes_and_nothing_is_saved(self):
        run = Run(self, ogre_cfg=False)
        run.window(harness.SETTINGS_DIALOG)
        run.program.process.send_signal(signal.SIGTERM)
        self.assertEqual(run.exit_code(), 0)
        harness.wait_until(lambda: run.display.find_window(harness.SETTINGS_DIALOG) is None, 5,
                           "the settings dialog to go")
        self.assertFalse(os.path.exists(run.workspace.file("ogre.cfg")), "nothing was saved")
        self.assertNotIn(RENDER_WINDOW, run.display.mapped_titles())


class TwoInstancesTest(unittest.TestCase):
    """A second demo started in the folder where one runs keeps a log of its
    own and says its name on standard error; the first one's Ogre.log stays
    whole, from its start-up to its shutdown, and neither echoes the log on
    its standard output. Once both have ended, the next start has Ogre.log
    again."""

    def test_the_second_one_writes_ogre_2_log_and_the_first_one_s_stays_whole(self):
        first = Started(self, args=["--field", "10"])
        ws = first.run.workspace
        second = Run(self, workspace=ws, args=["--field", "10"], output="second-")
        harness.wait_until(lambda: os.path.exists(ws.file("Ogre-2.log"))
                           and "*** Initializing OIS ***" in ws.read("Ogre-2.log"), 20,
                           "the second one's input in its log")
        second.program.process.send_signal(signal.SIGTERM)
        self.assertEqual(second.exit_code(), 0)
        first.close(self)

        self.assertIn(f"Ogre.log is the log of another instance running in {os.path.realpath(ws.path)}: "
                      "this one's log is Ogre-2.log", second.program.stderr())
        self.assertNotIn("Ogre-2.log", first.run.program.stderr())
        for name, ended_by_signal in (("Ogre.log", False), ("Ogre-2.log", True)):
            with self.subTest(log=name):
                log = ws.read(name)
                self.assertEqual(log.count("*-*-* OGRE Initialising"), 1, log[-2000:])
                self.assertEqual(log.count("*-*-* OGRE Shutdown"), 1, log[-2000:])
                self.assertEqual(log.count("*** Initializing OIS ***"), 1)
                self.assertEqual("SIGTERM: the render loop ends" in log, ended_by_signal)
        for run in (first.run, second):
            self.assertEqual(run.program.stdout(), "", "the engine's log echoed")


        kept = ws.read("Ogre-2.log")
        third = Run(self, workspace=ws, args=["--field", "10"], output="third-")
        window = third.render_window()
        third.rendered_frame(window)
        third.display.request_close(window)
        self.assertEqual(third.exit_code(), 0)
        self.assertNotIn("another instance", third.program.stderr())
        self.assertFalse(os.path.exists(ws.file("Ogre-3.log")))
        self.assertEqual(ws.read("Ogre-2.log"), kept)
        self.assertEqual(ws.read("Ogre.log").count("*-*-* OGRE Shutdown"), 1)


BUILDING = RENDER_WINDOW + " (building the field: "


class LargeFieldTest(unittest.TestCase):
    """A field of a million cubes takes seconds to build: the window's title
    shows how far the build got, and closing the window, Escape or a stop
    signal meanwhile ends the program at once, before the build is done."""

    def building(self):
        run = Run(self, args=["--field", "1000"])
        display = run.display

        def titled():
            if not run.program.running():
                raise AssertionError(f"the program ended (exit code {run.program.process.returncode})")
            for window in display.top_windows():
                title = display.title(window)
                if title and title.startswith(BUILDING) and display.viewable(window):
                    return window, title
            return None
        window, title = harness.wait_until(titled, 20, "the build's progress in the title")
        percent = title[len(BUILDING):]
        self.assertRegex(percent, r"^[0-9]{1,2} %\)$")
        return run, window

    @staticmethod
    def press(key):
        def end(run, window):
            left, top, width, height = run.display.geometry(window)
            harness.move_mouse_to(left + width // 2, top + height // 2)  # the focus follows the pointer
            harness.press_key(key)
        return end

    def test_a_request_to_end_during_the_build_ends_it(self):
        self.check_ends({
            "closed": lambda run, window: run.display.request_close(window),
            "escape": self.press("Escape"),
            "sigterm": lambda run, _window: run.program.process.send_signal(signal.SIGTERM),
        })

    def check_ends(self, ends):
        for name, end in ends.items():
            with self.subTest(end=name):
                run, window = self.building()
                end(run, window)
                self.assertEqual(run.exit_code(timeout=5), 0)
                log = run.workspace.read("Ogre.log")
                self.assertRegex(log, r"asked to end while the field was built \([0-9]+ of 1000000 cubes\)")
                self.assertNotIn("*** Initializing OIS ***", log, "the build ended before the listener came")
                self.assertNotIn(ERROR_DIALOG, run.program.stderr())

    def test_once_built_the_title_is_the_window_s_own_and_the_cubes_show(self):
        run, window = self.building()
        harness.wait_until(lambda: run.display.title(window) == RENDER_WINDOW, 60, "the build's end")
        image = run.rendered_frame(window, timeout=30)
        self.assertGreater(image.fraction(FIELD_SIDE, is_content), 0.25, "the cubes show")
        run.display.request_close(window)
        self.assertEqual(run.exit_code(timeout=60), 0)


if __name__ == "__main__":
    unittest.main()
