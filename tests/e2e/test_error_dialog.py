"""The error box on a small screen of a server that has only its built-in
fonts: by itself (title, text wrapped to fit, the keys and the click that
dismiss it, a text taller than the screen), and the demo's long messages,
which fit inside the screen and can be read from their first word to their
last."""

import os
import signal
import subprocess
import unittest

import harness
from harness import ERROR_DIALOG, OGRE_CFG, Run, Workspace

SCREEN = (800, 600)
SMALL_SCREEN_WITHOUT_FONTS = {"800x600_built_in_fonts": ("--size", "800x600", "--built-in-fonts")}

# The OK button's face, a grey that only the scroll bar's track shares (a
# box whose text fits has none).
is_button = harness.near((221, 221, 221), 2)


def start_box(test, title, text):
    """The box by itself, showing this title and text."""
    ws = Workspace(ogre_cfg=False)
    test.addCleanup(ws.remove)
    ws.write("message.txt", title + "\n" + text)
    return Run(test, executable=harness.env_path("MESSAGE_BOX_APP"), workspace=ws)


def assert_inside_screen(test, display, window):
    left, top, width, height = display.geometry(window)
    test.assertGreaterEqual(left, 0)
    test.assertGreaterEqual(top, 0)
    test.assertLessEqual(left + width, SCREEN[0])
    test.assertLessEqual(top + height, SCREEN[1])
    return left, top, width, height


def read_words(run, window):
    return harness.words(" ".join(harness.read_text(run.display.capture(window))))


class MessageBoxTest(unittest.TestCase):
    XVFB_SERVERS = SMALL_SCREEN_WITHOUT_FONTS

    TITLE = "A box of its own"
    TEXT = ("Beginning " + "the quick brown fox jumps over the lazy dog " * 10 +
            "/a/path/" + "folder/" * 30 + "file.txt Conclusion")

    def setUp(self):
        # Away from the box: with no window manager, keys go to the window
        # under the pointer unless the box has taken the focus itself.
        harness.move_mouse_to(0, 0)

    def test_title_and_text_wrapped_to_lines_inside_the_screen(self):
        run = start_box(self, self.TITLE, self.TEXT)
        box = run.window(self.TITLE)
        _left, _top, width, height = assert_inside_screen(self, run.display, box)
        self.assertLess(width, SCREEN[0])
        name = box.get_full_property(run.display.x.intern_atom("_NET_WM_NAME"),
                                     run.display.x.intern_atom("UTF8_STRING"))
        self.assertEqual(name.value.decode(), self.TITLE)
        self.assertEqual(box.get_wm_name(), self.TITLE)
        subprocess.run(["xwininfo", "-name", self.TITLE], check=True, capture_output=True, timeout=10)

        lines = harness.read_text(run.display.capture(box))
        read = harness.words(" ".join(lines))
        self.assertEqual(read[0], "Beginning")
        self.assertIn("Conclusion", read[-3:])
        self.assertGreaterEqual(len(lines), 5, "the text is wrapped to several lines")
        run.save(run.display.capture(box), "box")

    def check_dismissed(self, run):
        self.assertEqual(run.exit_code(timeout=10), 0)
        self.assertIsNone(run.display.find_window(self.TITLE))

    def test_return_enter_and_escape_dismiss_it(self):
        for key in ("Return", "KP_Enter", "Escape"):
            with self.subTest(key=key):
                run = start_box(self, self.TITLE, "Press a key.")
                run.window(self.TITLE)
                harness.press_until(key, lambda: not run.program.running(), "the box to go")
                self.check_dismissed(run)

    def test_click_on_ok_dismisses_it_and_a_click_on_the_text_does_not(self):
        run = start_box(self, self.TITLE, "Click the button.")
        box = run.window(self.TITLE)
        left, top, width, height = run.display.geometry(box)
        image = run.display.capture(box)
        button = image.centroid((0, 0, width, height), is_button, step=1)
        self.assertIsNotNone(button, "no OK button")

        harness.click(left + 14, top + 16)
        with self.assertRaises(TimeoutError):
            run.exit_code(timeout=1)

        harness.click(left + int(button[0]), top + int(button[1]))
        self.check_dismissed(run)

    def test_text_taller_than_the_screen_scrolls_to_its_last_line(self):
        rows = ["First row"] + [f"row {n}" for n in range(2, 200)] + ["Final row"]
        run = start_box(self, self.TITLE, "\n".join(rows))
        box = run.window(self.TITLE)
        assert_inside_screen(self, run.display, box)
        at_start = read_words(run, box)
        self.assertEqual(at_start[:2], ["First", "row"])
        self.assertNotIn("Final", at_start)
        self.assertIn("200", at_start, 'no "Lines 1-N of 200"')

        harness.press_key("End")
        harness.wait_until(lambda: "Final" in read_words(run, box), 10, "the last row after End")
        harness.press_key("Home")
        harness.wait_until(lambda: read_words(run, box)[:2] == ["First", "row"], 10, "the first row after Home")
        harness.press_key("Return")
        self.check_dismissed(run)


class DemoLongMessageTest(unittest.TestCase):
    """The demo's own dialog for messages far wider than the screen."""
    XVFB_SERVERS = SMALL_SCREEN_WITHOUT_FONTS

    def check(self, ws, advice=None, env=None):
        run = Run(self, workspace=ws, env=env)
        dialog = run.window(ERROR_DIALOG)
        assert_inside_screen(self, run.display, dialog)
        run.save(run.display.capture(dialog), "dialog")
        read = read_words(run, dialog)
        run.dismiss_error_dialog()
        self.assertEqual(run.exit_code(), 0)
        # Standard error holds the caption and then the whole message.
        stderr = run.program.stderr()
        message = harness.words(stderr[stderr.index(ERROR_DIALOG) + len(ERROR_DIALOG):])
        # Punctuation right after a word is now and then read as a letter.
        self.assertTrue(read[0].startswith(message[0]), f"first word {message[0]!r}, read {read[0]!r}")
        for word, seen in zip(message[-2:], read[-2:]):
            self.assertTrue(seen.startswith(word), f"last words {message[-2:]}, read {read[-2:]}")
        if advice:
            self.assertIn(" ".join(harness.words(advice)), " ".join(read))

    def test_unreadable_video_mode(self):
        ws = harness.plain_named_workspace(self)
        ws.write("ogre.cfg", OGRE_CFG.replace("800 x 600", "banana"))
        self.check(ws, advice="delete that file to choose the settings again")

    def test_long_path(self):
        ws = harness.plain_named_workspace(self)
        folder = "/".join(f"a_rather_long_folder_name_number_{i}" for i in range(6))
        os.makedirs(ws.file(folder))
        ws.write(folder + "/broken.zip", "PK\x03\x04 not a zip archive")
        ws.write("resources.cfg", ws.read("resources.cfg") + f"\n[Extra]\nZip={folder}/broken.zip\n")
        # An archive that fails to open leaks inside the engine (see test_faults.py).
        leaks = {"ASAN_OPTIONS": ":".join(filter(None, (os.environ.get("ASAN_OPTIONS"), "detect_leaks=0")))}
        self.check(ws, env=leaks)


class DialogStopSignalTest(unittest.TestCase):
    """A stop signal while the demo's error dialog waits for the user takes
    the dialog away and ends the program as that signal ends any program."""

    def test_one_sigterm_ends_the_program_with_the_signal_s_status(self):
        ws = harness.plain_named_workspace(self)
        ws.write("ogre.cfg", OGRE_CFG.replace("800 x 600", "banana"))
        run = Run(self, workspace=ws)
        run.window(ERROR_DIALOG)
        run.program.process.send_signal(signal.SIGTERM)
        # Killed by the signal itself (as Python reports it) or, through a
        # launcher, the shell's 128 + the signal's number.
        self.assertIn(run.exit_code(timeout=5), (-signal.SIGTERM, 128 + signal.SIGTERM))
        self.assertIsNone(run.display.find_window(ERROR_DIALOG))


if __name__ == "__main__":
    unittest.main()
