"""The settings dialog of the first start, as a user meets it: the render
system is chosen already (the saved one, else the first or only one loaded);
Accept with none chosen (the saved one gone, several loaded) says what is
missing, in the dialog; a plain click opens the renderer's menu and a click on an entry chooses it; and the
window size it starts with fits the screen's work area, inside a window
manager's frame too."""

import subprocess
import time
import unittest

from Xlib import X

import harness
from harness import RENDER_WINDOW, SETTINGS_DIALOG, Run, Workspace, words

GL = "OpenGL Rendering Subsystem"


def load_render_systems(ws, names):
    """plugins.cfg of the workspace with only the named render systems loaded
    (the build's lists every one the engine has)."""
    with open(ws.file("plugins.cfg")) as f:
        lines = [line for line in f.read().splitlines() if not line.startswith("Plugin=RenderSystem_")]
    at = next(i for i, line in enumerate(lines) if line.startswith("Plugin="))
    lines[at:at] = [f"Plugin={name}" for name in names]
    ws.write("plugins.cfg", "\n".join(lines) + "\n")


def saved(ws):
    """The saved settings as a dict of their lines (the section line left out)."""
    lines = ws.read("ogre.cfg").splitlines()
    return dict(line.split("=", 1) for line in lines if "=" in line)


class SettingsDialogTest(unittest.TestCase):

    def start(self, ws):
        run = Run(self, workspace=ws, args=["--field", "10"])
        dialog = run.window(SETTINGS_DIALOG)
        left, top, _w, _h = run.display.geometry(dialog)
        return run, dialog, (left, top)

    def workspace(self, ogre_cfg=None, two=False):
        ws = Workspace(ogre_cfg=False)
        self.addCleanup(ws.remove)
        # One render system loaded, or the OpenGL 3+ one beside it.
        load_render_systems(ws, ["RenderSystem_GL", "RenderSystem_GL3Plus"] if two else ["RenderSystem_GL"])
        if ogre_cfg is not None:
            ws.write("ogre.cfg", ogre_cfg)
        return ws

    def accept_and_expect_the_window(self, run, origin):
        harness.click(origin[0] + harness.SETTINGS_ACCEPT[0], origin[1] + harness.SETTINGS_ACCEPT[1])
        window = run.render_window()
        run.rendered_frame(window)
        return window

    def close(self, run, window):
        run.display.request_close(window)
        self.assertEqual(run.exit_code(), 0)

    def test_accept_alone_starts_with_the_one_render_system_or_the_one_saved(self):
        refused = f"Render System={GL}\n[{GL}]\nFull Screen=No\nVideo Mode=800 x 600\nNo Such Option=1\n"
        for name, ws, loaded in (("one loaded, nothing saved", self.workspace(), 1),
                                 ("two loaded, nothing saved: the first", self.workspace(two=True), 2),
                                 ("two loaded, the saved one refused for an unknown option",
                                  self.workspace(ogre_cfg=refused, two=True), 2)):
            with self.subTest(name):
                run, _dialog, origin = self.start(ws)
                window = self.accept_and_expect_the_window(run, origin)
                settings = saved(ws)
                self.assertEqual(settings.get("Render System"), GL)
                self.assertNotIn("No Such Option", settings)
                # The settings of every render system the dialog offered are
                # saved: the one the refused settings named did not keep the
                # other from being loaded.
                sections = [line for line in ws.read("ogre.cfg").splitlines() if line.startswith("[")]
                self.assertEqual(len(sections), loaded, sections)
                self.close(run, window)

    def test_accept_with_none_chosen_says_so_and_a_click_chooses_from_the_menu(self):
        # The saved renderer is no longer loaded: of the two that are, the
        # user chooses.
        ws = self.workspace(ogre_cfg="Render System=Direct3D9 Rendering Subsystem\n", two=True)
        run, dialog, origin = self.start(ws)
        display = run.display
        harness.click(origin[0] + harness.SETTINGS_ACCEPT[0], origin[1] + harness.SETTINGS_ACCEPT[1])

        def said():
            text = " ".join(harness.read_text(display.capture(dialog)))
            return "Choose a renderer first" in " ".join(words(text)) and text
        harness.wait_until(said, 10, "the dialog to say that a renderer is missing", interval=0.3)
        self.assertTrue(run.program.running())
        self.assertNotIn(RENDER_WINDOW, display.mapped_titles())

        def menu():
            return next((w for w in display.top_windows() if display.viewable(w) and display.title(w) is None),
                        None)
        harness.click(origin[0] + harness.SETTINGS_RENDERER[0], origin[1] + harness.SETTINGS_RENDERER[1])
        popup = harness.wait_until(menu, 5, "the renderer menu after a click")
        time.sleep(0.5 * harness.TIME_SCALE)
        self.assertIsNotNone(menu(), "the menu closed by itself")
        left, top, width, _h = display.geometry(popup)
        harness.click(left + width // 2, top + 8)  # its first entry
        harness.wait_until(lambda: menu() is None, 5, "the menu to close")
        window = self.accept_and_expect_the_window(run, origin)
        self.assertIn(saved(ws).get("Render System"), (GL, "OpenGL 3+ Rendering Subsystem"))
        self.close(run, window)

    def test_the_first_window_fits_the_work_area(self):
        # A work area announced on the root, as a desktop with a panel does,
        # and no window manager: no frame.
        subprocess.run(["xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                        "0, 0, 1280, 900"], check=True)
        self.addCleanup(subprocess.run, ["xprop", "-root", "-remove", "_NET_WORKAREA"])
        ws = self.workspace()
        run, _dialog, origin = self.start(ws)
        window = self.accept_and_expect_the_window(run, origin)
        self.assertEqual(saved(ws).get("Video Mode"), "1280 x 900")
        self.assertEqual(run.display.geometry(window)[2:], (1280, 900))
        self.close(run, window)


class SettingsDialogUnderAWindowManagerTest(unittest.TestCase):
    """Under openbox the first window, title bar and frame included, lies on
    the 1280 x 1024 screen."""

    def test_the_first_window_and_its_frame_fit_the_screen(self):
        ws = Workspace(ogre_cfg=False)
        self.addCleanup(ws.remove)
        load_render_systems(ws, ["RenderSystem_GL"])
        harness.start_window_manager(self, ws.path)
        run = Run(self, workspace=ws, args=["--field", "10"])
        dialog = run.window(SETTINGS_DIALOG)
        time.sleep(0.5 * harness.TIME_SCALE)  # placed by the window manager
        left, top, _w, _h = run.display.geometry(dialog)
        harness.click(left + harness.SETTINGS_ACCEPT[0], top + harness.SETTINGS_ACCEPT[1])
        window = run.render_window()
        run.rendered_frame(window)

        display = run.display
        extents_atom = display.x.intern_atom("_NET_FRAME_EXTENTS")
        extents = harness.wait_until(lambda: window.get_full_property(extents_atom, X.AnyPropertyType), 10,
                                     "the window's frame").value
        frame_left, frame_right, frame_top, frame_bottom = extents
        self.assertGreater(frame_top, 0, "a title bar")
        mode = saved(ws).get("Video Mode")
        width, height = (int(n) for n in mode.split(" x "))
        self.assertEqual((width + frame_left + frame_right, height + frame_top + frame_bottom), (1280, 1024), mode)

        def placed():
            x, y, w, h = display.geometry(window)
            return (x, y, w, h) if (w, h) == (width, height) else None
        x, y, w, h = harness.wait_until(placed, 10, "the window at its size")
        self.assertGreaterEqual(x - frame_left, 0)
        self.assertGreaterEqual(y - frame_top, 0)
        self.assertLessEqual(x + w + frame_right, 1280)
        self.assertLessEqual(y + h + frame_bottom, 1024)
        run.display.request_close(window)
        self.assertEqual(run.exit_code(), 0)


if __name__ == "__main__":
    unittest.main()
