"""The Windows program's own parts under Wine: the engine's Win32 settings
dialog, and the system's message box with the engine's description.

Wine draws no window frames without a window manager, so a window's X
geometry is its client area, and the positions below are inside it."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness
import test_lifecycle
from harness import ERROR_DIALOG, OGRE_CFG, RENDER_WINDOW, Run, Started

SETTINGS_DIALOG = "OGRE Engine Rendering Setup"
# In the dialog (576 x 439 under Wine): the OK and Cancel buttons.
OK_BUTTON = (410, 421)
CANCEL_BUTTON = (518, 421)


def click_in(run, window, point):
    left, top, _w, _h = run.display.geometry(window)
    harness.click(left + point[0], top + point[1])


class SettingsDialogTest(unittest.TestCase):
    """The engine's Win32 dialog: with no ogre.cfg, and with --settings."""

    def start(self):
        run = Run(self, ogre_cfg=False)
        return run, run.window(SETTINGS_DIALOG)

    def test_accept_writes_ogre_cfg_and_the_field_shows_in_a_window_that_fits(self):
        # The only render system is chosen already: OK alone accepts it. The
        # video mode offered first is the largest window that fits the
        # screen's work area with its frame (the screen's own mode does not),
        # and the window has that size.
        run, dialog = self.start()
        click_in(run, dialog, OK_BUTTON)
        window = run.render_window()
        run.rendered_frame(window)
        saved = run.workspace.read("ogre.cfg")
        self.assertIn("Render System=OpenGL Rendering Subsystem", saved)
        mode = re.search(r"^Video Mode=(\d+) x (\d+)$", saved, re.M)
        self.assertIsNotNone(mode, saved)
        size = tuple(map(int, mode.groups()))
        screen = run.display.x.screen()
        self.assertTrue(size[0] <= screen.width_in_pixels and size[1] <= screen.height_in_pixels, size)
        self.assertEqual(run.display.geometry(window)[2:], size)
        run.display.request_close(window)
        self.assertEqual(run.exit_code(), 0)
        self.assertNotIn(ERROR_DIALOG, run.display.mapped_titles())
        self.assertNotIn("Warning", run.program.stderr())

    def test_cancel_ends_with_exit_code_0_and_writes_nothing(self):
        run, dialog = self.start()
        click_in(run, dialog, CANCEL_BUTTON)
        self.assertEqual(run.exit_code(), 0)
        self.assertFalse(os.path.exists(run.workspace.file("ogre.cfg")))
        titles = run.display.mapped_titles()
        self.assertNotIn(RENDER_WINDOW, titles)
        self.assertNotIn(ERROR_DIALOG, titles)

    def test_settings_option_shows_it_over_saved_settings_and_starts_from_them(self):
        # The saved settings choose the renderer and its 800 x 600 window, so
        # OK alone starts the field with them.
        run = Run(self, args=["--settings"])
        dialog = run.window(SETTINGS_DIALOG)
        click_in(run, dialog, OK_BUTTON)
        window = run.render_window()
        run.rendered_frame(window)
        self.assertEqual(run.display.geometry(window)[2:], (800, 600))
        run.display.request_close(window)
        self.assertEqual(run.exit_code(), 0)


class VideoModeLargerThanTheScreenTest(unittest.TestCase):
    """Saved settings whose window does not fit the screen: the engine makes
    the window smaller, and standard error and the log say so, with both
    sizes."""

    def test_the_smaller_window_is_said(self):
        ws = harness.Workspace()
        self.addCleanup(ws.remove)
        ws.write("ogre.cfg", OGRE_CFG.replace("800 x 600", "1600 x 1200"))
        run = Run(self, workspace=ws, args=["--field", "10"])
        window = run.render_window()
        run.rendered_frame(window)
        width, height = run.display.geometry(window)[2:]
        self.assertTrue(width <= 1280 and height <= 1024, f"{width} x {height} on a screen of 1280 x 1024")
        said = (f'the render window ({width} x {height}) is smaller than its "Video Mode" (1600 x 1200): '
                "with its frame it does not fit the screen's work area")
        self.assertIn("Warning: " + said, run.program.stderr())
        run.display.request_close(window)
        self.assertEqual(run.exit_code(), 0)
        self.assertIn(said, ws.read("Ogre.log"))


def without_media(ws):
    os.remove(ws.file("media"))


def without_resources_cfg(ws):
    os.remove(ws.file("resources.cfg"))


def unreadable_video_mode(ws):
    ws.write("ogre.cfg", OGRE_CFG.replace("800 x 600", "banana"))


def press_return(run, box):
    run.display.focus(box)
    harness.press_key("Return")


def click_ok(run, box):
    # The box's one button, centred under the text.
    _left, _top, width, height = run.display.geometry(box)
    click_in(run, box, (width // 2, height - 18))


class MessageBoxTest(unittest.TestCase):
    """A failure at start-up: the system's box "An exception has occured!"
    with the engine's description and where the configuration was read from
    (and, with a configuration file missing, how to start the program), as
    standard error has it too; Return or OK dismisses it, and the program
    ends with 0."""

    # (case, how the workspace is broken, words the box must show, how it is dismissed)
    CASES = [
        ("media folder gone", without_media, "Cannot locate resource Cube_d.mesh", press_return),
        ("unreadable video mode", unreadable_video_mode, "delete that file to choose the settings again",
         click_ok),
        # How the program is meant to be started, after where it looked.
        ("resources.cfg gone", without_resources_cfg, "start it in the folder that holds vantrel.exe",
         press_return),
    ]

    def test_cases(self):
        for name, spoil, says, dismiss in self.CASES:
            with self.subTest(name):
                ws = harness.plain_named_workspace(self)
                spoil(ws)
                run = Run(self, workspace=ws)
                box = run.window(ERROR_DIALOG)
                # The text is on standard error before the box is shown.
                stderr = run.program.stderr()
                self.assertIn(ERROR_DIALOG, stderr)
                message = harness.words(stderr[stderr.index(ERROR_DIALOG) + len(ERROR_DIALOG):])
                self.assertIn(" ".join(harness.words(says)), " ".join(message))

                # The box shows that text from its first word to its last, then
                # its button (which OCR does not always read). OCR now and then
                # reads punctuation right after a word as a letter. The box may
                # be mapped before its text is drawn.
                def shown():
                    image = run.display.capture(box)
                    read = harness.words(" ".join(harness.read_text(image, scale=3, smooth=True)))
                    if read[-1:] == ["OK"]:
                        read.pop()
                    return (image, read) if read and read[0].startswith(message[0]) else None
                image, read = harness.wait_until(shown, 10, f"the box to show {message[0]!r}", interval=0.5)
                run.save(image, name.replace(" ", "_"))
                for word, seen in zip(message[-2:], read[-2:]):
                    self.assertTrue(seen.startswith(word), f"last words {message[-2:]}, read {read[-2:]}")
                self.assertIn(" ".join(harness.words(says)), " ".join(read))

                dismiss(run, box)
                harness.wait_until(lambda: run.display.find_window(ERROR_DIALOG) is None, 10, "the box to go")
                self.assertEqual(run.exit_code(), 0)

class StopWhileTheBoxIsUpTest(unittest.TestCase):
    """The program is a GUI program: no console's Ctrl+C reaches it (nor,
    under Wine, a SIGINT). Windows asks such a program to stop by closing its
    windows (taskkill without /F): the error box takes that as its OK, and the
    program ends with exit code 0."""

    def test_taskkill_ends_the_program(self):
        ws = harness.Workspace()
        self.addCleanup(ws.remove)
        without_media(ws)
        run = Run(self, workspace=ws)
        run.window(ERROR_DIALOG)
        asked = subprocess.run(["wine", "taskkill", "/im", "vantrel.exe"], capture_output=True,
                               timeout=30 * harness.TIME_SCALE)
        self.assertEqual(asked.returncode, 0, asked.stderr)
        self.assertEqual(run.exit_code(timeout=5), 0)
        self.assertIsNone(run.display.find_window(ERROR_DIALOG))


def windows_now():
    """Windows' own list of the shown top-level windows, topmost first, as
    (title, "shown" or "minimized", owner's title, message text) from
    windows_of.exe in the same Wine prefix."""
    out = subprocess.run(["wine", harness.env_path("VANTREL_WINDOWS_OF")], capture_output=True,
                         timeout=30 * harness.TIME_SCALE).stdout.decode("utf-8")
    return [tuple(line.split("\t")) for line in out.splitlines() if line.count("\t") == 3]


def box_listed(run):
    """windows_now() once the error box is in it."""
    run.window(ERROR_DIALOG)
    return harness.wait_until(lambda: (lambda now: now if any(w[0] == ERROR_DIALOG for w in now) else None)(
        windows_now()), 10, "the box in Windows' list of windows")


class ErrorBoxPlaceTest(unittest.TestCase):
    """A start that fails once the render window is up (the media are gone):
    the box comes up above the render window, owned by it, or, in full
    screen, where that window covers the screen topmost, with the window
    hidden. Return dismisses it, and the exit code is 0."""

    def test_in_a_window_and_in_full_screen(self):
        for full_screen in ("No", "Yes"):
            with self.subTest(full_screen=full_screen):
                ws = harness.Workspace()
                self.addCleanup(ws.remove)
                without_media(ws)
                ws.write("ogre.cfg", OGRE_CFG.replace("Full Screen=No", "Full Screen=" + full_screen))
                run = Run(self, workspace=ws)
                shown = box_listed(run)
                self.assertEqual(shown[0][0], ERROR_DIALOG, f"not the topmost window: {shown}")
                render = [w for w in shown if w[0] == RENDER_WINDOW]
                if full_screen == "Yes":
                    self.assertEqual(render, [], "the full-screen window is still shown")
                else:
                    self.assertEqual(render[0][1], "shown")
                    self.assertEqual(shown[0][2], RENDER_WINDOW, "the render window does not own the box")
                run.dismiss_error_dialog()
                self.assertEqual(run.exit_code(), 0)


class NonAsciiFolderTest(unittest.TestCase):
    """The program in a folder named with accents and Japanese: it runs and
    saves its screenshots there, and the error box shows the folder's name as
    written."""

    FOLDER = "Spiele für Jürgen 日本"

    def workspace(self):
        ws = harness.Workspace()
        parent = tempfile.mkdtemp(prefix="vantrel-e2e-")
        self.addCleanup(shutil.rmtree, parent, ignore_errors=True)
        path = os.path.join(parent, self.FOLDER)
        os.rename(ws.path, path)
        ws.path = path
        return ws

    def test_runs_there_and_saves_a_screenshot(self):
        ws = self.workspace()
        run = Run(self, workspace=ws)
        window = run.render_window()
        run.rendered_frame(window)
        run.display.focus(window)
        harness.press_until("Print", lambda: os.path.exists(ws.file("screenshot_1.png")), "screenshot_1.png")
        run.display.request_close(window)
        self.assertEqual(run.exit_code(), 0)

    def test_the_error_box_shows_the_folder_s_name_as_written(self):
        ws = self.workspace()
        without_media(ws)
        run = Run(self, workspace=ws)
        box = next(w for w in box_listed(run) if w[0] == ERROR_DIALOG)
        self.assertIn(self.FOLDER, box[3])
        self.assertIn("Cannot locate resource Cube_d.mesh", box[3])
        self.assertIn(self.FOLDER, run.program.stderr())
        run.dismiss_error_dialog()
        self.assertEqual(run.exit_code(), 0)


class CommandLineWithoutConsoleTest(unittest.TestCase):
    """Started with no standard streams and no console (from the desktop;
    Wine's "start" does that), --help and a bad command line show their text
    in a box, and the exit codes stay 0 and 2."""

    CASES = [
        ("--help", ["--help"], "Usage: vantrel [OPTIONS]", 0),
        ("bad option", ["--bogus"], "vantrel: The following argument was not expected: --bogus", 2),
    ]

    def test_cases(self):
        for name, args, says, code in self.CASES:
            with self.subTest(name):
                run = Run(self, launcher=["start", "/wait", "/unix"], args=args)
                box = run.window("vantrel")
                shown = harness.wait_until(lambda: [w for w in windows_now() if w[0] == "vantrel"], 10,
                                           "the box in Windows' list")
                self.assertIn(says, shown[0][3].replace("\\n", "\n"))
                self.assertIn("--field N", shown[0][3])
                self.assertEqual(run.workspace.read("stdout.txt") + run.program.stderr(), "")
                run.display.focus(box)
                harness.press_key("Return")
                self.assertEqual(run.exit_code(), code)


class CommandLineInAConsoleTest(unittest.TestCase):
    """Started from a console window with no standard streams (as a GUI
    program started from cmd has none), --help and a bad command line write
    their text into that console, on a line after its prompt, and the exit
    codes stay 0 and 2: no box comes up, which would keep the program from
    ending."""

    CASES = [
        ("--help", ["--help"], "Usage: vantrel [OPTIONS]", 0),
        ("bad option", ["--bogus"], "vantrel: The following argument was not expected: --bogus", 2),
    ]

    def test_cases(self):
        program = harness.env_path("VANTREL")
        for name, args, says, code in self.CASES:
            with self.subTest(name):
                shown = subprocess.run(["wine", harness.env_path("VANTREL_IN_CONSOLE"), os.path.basename(program),
                                        *args], cwd=os.path.dirname(program), stdin=subprocess.DEVNULL,
                                       capture_output=True, timeout=30 * harness.TIME_SCALE)
                self.assertEqual(shown.returncode, code, shown.stderr)
                lines = shown.stdout.decode("utf-8").splitlines()
                self.assertEqual(lines[0], "", "the text does not start on a line of its own")
                self.assertIn(says, lines[1:3])
                self.assertIn("  --field N", "\n".join(lines))


class WhereFilesGoTest(unittest.TestCase):
    """The program's own files, ogre.cfg, Ogre.log and screenshots, are kept
    in the folder it is started in (its own) when it can write there, else
    in the user's %APPDATA%\\Vantrel; started in a folder that is not its own
    it says so and leaves nothing there."""

    def app_data(self):
        users = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users")
        return os.path.join(users, os.environ.get("USER", "root"), "AppData", "Roaming", "Vantrel")

    def test_a_folder_it_cannot_write_leaves_them_in_app_data(self):
        ws = harness.Workspace(ogre_cfg=False)
        self.addCleanup(ws.remove)
        # Root writes any folder whatever its permissions; an immutable one
        # it cannot. The output files are made first, as the harness opens them.
        for name in ("stdout.txt", "stderr.txt"):
            ws.write(name, "")
        if subprocess.run(["chattr", "+i", ws.path], capture_output=True).returncode != 0:
            self.skipTest("the folder cannot be made immutable here (chattr +i)")
        self.addCleanup(subprocess.run, ["chattr", "-i", ws.path])
        run = Run(self, workspace=ws)
        dialog = run.window(SETTINGS_DIALOG)
        click_in(run, dialog, OK_BUTTON)
        window = run.render_window()
        run.rendered_frame(window)
        run.display.focus(window)
        kept = self.app_data()
        harness.press_until("Print", lambda: os.path.exists(os.path.join(kept, "screenshot_1.png")),
                            "screenshot_1.png in " + kept)
        run.display.request_close(window)
        self.assertEqual(run.exit_code(), 0)
        for name in ("ogre.cfg", "Ogre.log", "screenshot_1.png"):
            self.assertTrue(os.path.exists(os.path.join(kept, name)), name)
            self.assertFalse(os.path.exists(ws.file(name)), name)
        self.assertIn("Render System=OpenGL Rendering Subsystem", open(os.path.join(kept, "ogre.cfg")).read())

    def test_another_folder_is_told_to_start_it_in_its_own_and_left_alone(self):
        ws = harness.Workspace()
        self.addCleanup(ws.remove)
        for name in ("plugins.cfg", "resources.cfg", "media", "framework-media", "plugins", "ogre.cfg"):
            path = ws.file(name)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            elif os.path.lexists(path):
                os.remove(path)
        run = Run(self, workspace=ws)
        run.window(ERROR_DIALOG)
        self.assertIn("start it in the folder that holds vantrel.exe", run.program.stderr())
        run.dismiss_error_dialog()
        self.assertEqual(run.exit_code(), 0)
        self.assertEqual(sorted(os.listdir(ws.path)), ["stderr.txt", "stdout.txt"])


class TwoInstancesTest(unittest.TestCase):
    """The Linux case of two demos started in one folder, ended Windows' way:
    the second one writes Ogre-2.log and says so on standard error, the first
    one's Ogre.log stays whole, and once both have ended the next start has
    Ogre.log again."""

    def other_render_window(self, run, first):
        def found():
            for window in run.display.top_windows():
                if window.id != first.id and run.display.title(window) == RENDER_WINDOW \
                        and run.display.viewable(window):
                    return window
            return None
        return harness.wait_until(found, 20, "the second render window")

    def test_the_second_one_writes_ogre_2_log_and_the_first_one_s_stays_whole(self):
        first = Started(self, args=["--field", "10"])
        ws = first.run.workspace
        second = Run(self, workspace=ws, args=["--field", "10"], output="second-")
        second_window = self.other_render_window(second, first.window)
        second.rendered_frame(second_window)
        second.display.request_close(second_window)
        self.assertEqual(second.exit_code(), 0)
        first.close(self)

        folder = "Z:" + os.path.realpath(ws.path).replace("/", "\\")
        self.assertIn(f"Ogre.log is the log of another instance running in {folder}: "
                      "this one's log is Ogre-2.log", second.program.stderr())
        self.assertNotIn("Ogre-2.log", first.run.program.stderr())
        for name in ("Ogre.log", "Ogre-2.log"):
            with self.subTest(log=name):
                log = ws.read(name)
                self.assertEqual(log.count("*-*-* OGRE Initialising"), 1, log[-2000:])
                self.assertEqual(log.count("*-*-* OGRE Shutdown"), 1, log[-2000:])
                self.assertEqual(log.count("*** Initializing OIS ***"), 1)

        kept = ws.read("Ogre-2.log")
        third = Started(self, args=["--field", "10"], workspace=ws)
        third.close(self)
        self.assertNotIn("another instance", third.run.program.stderr())
        self.assertFalse(os.path.exists(ws.file("Ogre-3.log")))
        self.assertEqual(ws.read("Ogre-2.log"), kept)
        self.assertEqual(ws.read("Ogre.log").count("*-*-* OGRE Shutdown"), 1)


class LargeFieldTest(test_lifecycle.LargeFieldTest):
    """The Linux cases of a long build, with Windows' ways to end it: the
    window's close, Escape and Q (no stop signal reaches a Windows program
    under Wine)."""

    def test_a_request_to_end_during_the_build_ends_it(self):
        self.check_ends({
            "closed": lambda run, window: run.display.request_close(window),
            "escape": self.press("Escape"),
            "q": self.press("q"),
        })


if __name__ == "__main__":
    unittest.main()
