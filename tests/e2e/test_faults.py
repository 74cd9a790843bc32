"""The demo with its files, media or surroundings wrong, and with its window
closed at awkward moments. Every case ends in one of three ways, each checked
to the end: the error dialog "An exception has occured!" with the engine's
description, then exit code 0; the settings dialog, cancelled, then exit code 0;
or a normal run that renders the cubes and ends with exit code 0 when its
window is closed. Never a crash, an abort, a hang or a changed file.

Most cases are rows of a table; each row becomes a test of its own."""

import errno
import os
import shutil
import subprocess
import time
import unittest

import harness
from harness import ERROR_DIALOG, OGRE_CFG, RENDER_WINDOW, SETTINGS_DIALOG, Run

# The left half of the 800 x 600 picture shows the cubes at the start, above
# the statistics overlay (see test_lifecycle.py).
FIELD_SIDE = (0, 0, 400, 400)
is_content = harness.differs_from(harness.BACKGROUND, 12)

RESOURCES_CFG = "[General]\nFileSystem=framework-media\nFileSystem=framework-media/fonts\nFileSystem=media\n"


def media_file(name):
    """A file of the demo's media or, failing that, of the framework's."""
    for variable in harness.MEDIA_FOLDERS.values():
        path = os.path.join(harness.env_path(variable), name)
        if os.path.exists(path):
            return read_bytes(path)
    raise FileNotFoundError(name)


def without_element(name):
    """The overlay script with the named element's block taken out."""
    text = media_file("DebugOverlay.overlay").decode()
    start = text.index("overlay_element " + name)
    end = text.index("}", start) + 1
    return text[:start] + text[end:]


def workspace(test, media_without=(), files=None):
    """A workspace for one test, with files replaced before the program starts:
    name -> text or bytes to write, None to delete, or a function from the
    file's present bytes (None if there is no such file) to its new content."""
    ws = harness.Workspace(media_without=media_without)
    test.addCleanup(ws.remove)
    for name, content in (files or {}).items():
        path = ws.file(name)
        if content is None:
            os.remove(path)
            continue
        if callable(content):
            content = content(read_bytes(path) if os.path.exists(path) else None)
        with open(path, "wb") as f:
            f.write(content.encode() if isinstance(content, str) else content)
    return ws


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


# --------------------------------------------------------------------------
# Outcomes: each drives the run to its end and checks what it showed.


# OGRE 1.12.10 itself leaks on three failure paths: the record of a plug-in
# library that fails to load (40 bytes, DynLibManager::load), an archive that
# fails to open (120 bytes, ZipArchiveFactory::createInstance via
# ArchiveManager::load) and a font whose file is missing (FreeType's library,
# 2,464 bytes: Font::createTextureFromFont opens the file after FT_Init_FreeType
# and does not free it when that throws). In a sanitizer build the leak check at exit would turn
# exit code 0 into 1, so it is off for the runs that take those paths; every
# other run keeps it. Without sanitizers the variable does nothing.
ENGINE_LEAKS = {"ASAN_OPTIONS": ":".join(filter(None, (os.environ.get("ASAN_OPTIONS"), "detect_leaks=0")))}


def read_from(ws):
    """The line after the engine's description that says where the
    configuration was read from: the workspace, as an absolute path."""
    return "Configuration files (plugins.cfg, ogre.cfg, resources.cfg) read from " + os.path.realpath(ws.path)


def how_to_start(_ws):
    """The line after that when a configuration file is missing: how the demo
    is meant to be started, with the checkout's own paths, which hold wherever
    it was started from."""
    checkout = os.path.dirname(harness.env_path("VANTREL_MEDIA"))
    run_dir = harness.env_path("VANTREL_RUN_DIR")
    return (f"The demo reads them from its working directory: start it with {checkout}/scripts/run-demo, "
            f"or from {run_dir} (cd {run_dir} && ../vantrel)")


class ShowsError:
    """The error dialog with this text in the description, then exit code 0.
    early: the failure comes before the render window exists.
    env: what the run adds to the environment.
    then: the lines that follow the one with the text, each a function of the
    workspace giving the line's exact text."""

    def __init__(self, text, early=False, env=None, then=()):
        self.text = text
        self.early = early
        self.env = env
        self.then = then

    def check(self, test, run):
        run.dismiss_error_dialog()
        test.assertEqual(run.exit_code(), 0)
        stderr = run.program.stderr()
        test.assertIn(ERROR_DIALOG, stderr)
        test.assertIn(self.text, stderr)
        if self.then:
            lines = stderr.splitlines()
            # The engine's own echo of its log may say the same before.
            caption = lines.index(ERROR_DIALOG)
            at = next(i for i in range(caption, len(lines)) if self.text in lines[i])
            test.assertEqual(lines[at + 1:at + 1 + len(self.then)], [line(run.workspace) for line in self.then])
        if self.early:
            test.assertNotIn(RENDER_WINDOW, run.display.mapped_titles())


class AsksForSettings:
    """The settings dialog instead of a window; cancelled, the program ends
    quietly with exit code 0. said: a line that standard error and the
    engine's log must hold, saying why the dialog came."""

    def __init__(self, said=None):
        self.said = said

    def check(self, test, run):
        run.cancel_settings_dialog()
        test.assertEqual(run.exit_code(), 0)
        titles = run.display.mapped_titles()
        test.assertIn(SETTINGS_DIALOG, titles)
        test.assertNotIn(RENDER_WINDOW, titles)
        test.assertNotIn(ERROR_DIALOG, titles)
        test.assertNotIn(ERROR_DIALOG, run.program.stderr())
        if self.said:
            test.assertIn(self.said + "\n", run.program.stderr())
            test.assertIn(self.said, run.workspace.read("Ogre.log"))


MEDIA_NOT_FOUND = "Framework media not found:"


class Runs:
    """A normal run: the window shows the cubes; closed, it ends with exit
    code 0 and no error. log: a line that the engine's log must hold.
    missing: the line that names the framework's media that are missing,
    once on standard error and once in the log; without it, neither names
    any."""

    def __init__(self, log=None, missing=None):
        self.log = log
        self.missing = missing

    def check(self, test, run):
        window = run.render_window()
        image = run.rendered_frame(window)
        run.save(image, "running")
        test.assertGreater(image.fraction(FIELD_SIDE, is_content), 0.25, "the cubes show")
        run.display.request_close(window)
        test.assertEqual(run.exit_code(), 0)
        test.assertNotIn(ERROR_DIALOG, run.display.mapped_titles())
        test.assertNotIn(ERROR_DIALOG, run.program.stderr())
        log = run.workspace.read("Ogre.log")
        if self.log:
            test.assertTrue(self.log in log, f'no "{self.log}" in Ogre.log')
        stderr = run.program.stderr()
        if self.missing:
            said = [line for line in stderr.splitlines() if MEDIA_NOT_FOUND in line]
            test.assertEqual(said, [self.missing], "said once on standard error")
            test.assertEqual(log.count(MEDIA_NOT_FOUND), 1, "said once in the log")
            test.assertIn(self.missing, log)
        else:
            test.assertNotIn(MEDIA_NOT_FOUND, stderr)
            test.assertNotIn(MEDIA_NOT_FOUND, log)


def add_cases(cls, table):
    """Adds one test method per row (name, media_without, files, outcome)."""
    def case(media_without, files, outcome):
        def test(self):
            ws = workspace(self, media_without, files)
            saved = read_bytes(ws.file("ogre.cfg"))
            outcome.check(self, Run(self, workspace=ws, env=getattr(outcome, "env", None)))
            self.assertTrue(read_bytes(ws.file("ogre.cfg")) == saved, "ogre.cfg was changed")
        return test
    for name, media_without, files, outcome in table:
        setattr(cls, "test_" + name, case(media_without, files, outcome))
    return cls


# --------------------------------------------------------------------------
# Configuration files


def append(text):
    return lambda old: old + (text.encode() if isinstance(text, str) else text)


# A corrupt zip archive: a local file header's signature, then noise.
BROKEN_ZIP = b"PK\x03\x04" + bytes((i * 73 + 41) % 256 for i in range(2000))

NO_RENDER_SYSTEM = "No render system is loaded"

CONFIGURATION_CASES = [
    ("resources_cfg_missing", (), {"resources.cfg": None},
     ShowsError("Cannot open file: resources.cfg", early=True, then=[read_from, how_to_start])),
    # Started from a folder that is not its own: the first file it reads is named.
    ("plugins_cfg_and_resources_cfg_missing", (), {"plugins.cfg": None, "resources.cfg": None},
     ShowsError("Cannot open file: plugins.cfg", early=True, then=[read_from, how_to_start])),
    # No locations: no error in itself; the mesh is then not found.
    ("resources_cfg_empty", (), {"resources.cfg": ""},
     ShowsError("Cannot locate resource Cube_d.mesh")),
    ("resources_cfg_binary", (), {"resources.cfg": bytes(range(256)) * 4},
     ShowsError("Cannot locate resource Cube_d.mesh")),
    ("resources_cfg_garbage_text", (), {"resources.cfg": "}{ ]]] [[[\n%%%%\n[General\nzzz\n"},
     ShowsError("Cannot locate resource Cube_d.mesh")),
    # Binary bytes after the real locations make a setting of an unknown archive type.
    ("resources_cfg_binary_after_the_locations", (),
     {"resources.cfg": RESOURCES_CFG.encode() + bytes(range(1, 256)) + b"\n"},
     ShowsError("Cannot find an archive factory", early=True)),
    ("resources_cfg_line_without_separator", (),
     {"resources.cfg": RESOURCES_CFG + "FileSystem media/elsewhere\n"}, Runs()),
    ("resources_cfg_location_that_does_not_exist", (),
     {"resources.cfg": RESOURCES_CFG + "FileSystem=no/such/folder\n"},
     Runs(log="Added resource location 'no/such/folder' of type 'FileSystem'")),
    ("resources_cfg_corrupt_zip", (),
     {"resources.cfg": RESOURCES_CFG + "Zip=broken.zip\n", "broken.zip": BROKEN_ZIP},
     ShowsError("Zip-file's central directory record missing", early=True, env=ENGINE_LEAKS)),
    ("resources_cfg_very_long_line", (),
     {"resources.cfg": RESOURCES_CFG + "FileSystem=" + "x" * 1_000_000 + "\n"}, Runs()),

    ("plugins_cfg_missing", (), {"plugins.cfg": None},
     ShowsError("Cannot open file: plugins.cfg", early=True, then=[read_from, how_to_start])),
    ("plugins_cfg_naming_a_plugin_that_does_not_exist", (),
     {"plugins.cfg": append("Plugin=Plugin_NoSuchThing\n")},
     ShowsError("Could not load dynamic library", early=True, env=ENGINE_LEAKS)),
    ("plugins_cfg_loading_no_render_system", (),
     {"plugins.cfg": lambda old: b"".join(line for line in old.splitlines(True)
                                          if b"RenderSystem" not in line)},
     ShowsError(NO_RENDER_SYSTEM, early=True)),

    # The render system would misread the size; refused with a clear message.
    ("ogre_cfg_video_mode_without_spaces", (), {"ogre.cfg": OGRE_CFG.replace("800 x 600", "800x600")},
     ShowsError("Video Mode '800x600' is not a window size", early=True)),
]

# Values the render system does not offer, which it would read as best it can
# (the last ran windowed): refused like the video mode, with the values it takes.
for _key, _value, _takes in [("FSAA", "abc", "'0', "), ("VSync", "perhaps", "'No', 'Yes'"),
                             ("Full Screen", "Maybe", "'No', 'Yes'")]:
    CONFIGURATION_CASES.append((
        "ogre_cfg_" + _key.lower().replace(" ", "_") + "_not_offered", (),
        {"ogre.cfg": OGRE_CFG.replace("Full Screen=No", "Full Screen=" + _value) if _key == "Full Screen"
         else OGRE_CFG + f"{_key}={_value}\n"},
        ShowsError(f"{_key} '{_value}' is not one of the values it takes ({_takes}", early=True)))

# Saved settings that are refused: the settings dialog asks again.
REFUSED_SETTINGS = {
    "binary": bytes(range(256)) * 3,
    "cut_inside_the_render_system_name": OGRE_CFG[:26],
    "naming_a_render_system_that_is_not_loaded": OGRE_CFG.replace("OpenGL", "Vulkan"),
    "with_an_option_the_render_system_does_not_have": OGRE_CFG + "Shading Quality=Ultra\n",
}
# Why the dialog came, where the engine itself says nothing.
_LOADED = ", ".join(harness.RENDER_SYSTEMS.values())
REFUSED_SETTINGS_SAID = {
    "cut_inside_the_render_system_name": f"ogre.cfg names the render system 'OpenGL Rende', which is not loaded "
                                         f"(loaded: {_LOADED}); the settings dialog asks again",
    "naming_a_render_system_that_is_not_loaded": f"ogre.cfg names the render system 'Vulkan Rendering Subsystem', "
                                                 f"which is not loaded (loaded: {_LOADED}); the "
                                                 f"settings dialog asks again",
}
for _name, _content in REFUSED_SETTINGS.items():
    CONFIGURATION_CASES.append(("ogre_cfg_" + _name, (), {"ogre.cfg": _content},
                                AsksForSettings(said=REFUSED_SETTINGS_SAID.get(_name))))


class ConfigurationFileTest(unittest.TestCase):
    pass


add_cases(ConfigurationFileTest, CONFIGURATION_CASES)


class RefusedSettingsAcceptedTest(unittest.TestCase):
    """Refused settings, then new ones accepted in the dialog: those are saved
    and the window opens with them."""

    def accept(self, content):
        ws = workspace(self, files={"ogre.cfg": content})
        run = Run(self, workspace=ws)
        run.accept_settings_dialog()
        window = run.render_window()
        run.rendered_frame(window)
        run.display.request_close(window)
        self.assertEqual(run.exit_code(), 0)
        saved = ws.read("ogre.cfg")
        self.assertIn("Render System=OpenGL Rendering Subsystem\n", saved)
        self.assertIn("\nVideo Mode=", saved)
        self.assertNotIn("Shading Quality", saved)
        self.assertNotIn(ERROR_DIALOG, run.program.stderr())

    def test_binary(self):
        self.accept(REFUSED_SETTINGS["binary"])

    def test_with_an_option_the_render_system_does_not_have(self):
        self.accept(REFUSED_SETTINGS["with_an_option_the_render_system_does_not_have"])


# --------------------------------------------------------------------------
# Media


def mesh_cut_at(size):
    return {"media/Cube_d.mesh": lambda _old: media_file("Cube_d.mesh")[:size]}


MEDIA_CASES = [
    ("media_folder_missing", (), {"media": None},
     ShowsError("Cannot locate resource Cube_d.mesh", then=[
         read_from, lambda _ws: "Resource locations searched (from resources.cfg): "
                                "framework-media, framework-media/fonts, media (no such folder)"])),
    # Cut in the header, in the geometry and in the bounding box at the end.
    # Left to the engine, the second gave an empty mesh (a run showing no
    # cubes), and the third a box with its minimum above its maximum, which
    # stopped the program on an assertion.
    ("mesh_cut_inside_its_header", ["Cube_d.mesh"], mesh_cut_at(16), ShowsError("Cube_d.mesh is cut short")),
    ("mesh_cut_inside_its_geometry", ["Cube_d.mesh"], mesh_cut_at(500), ShowsError("Cube_d.mesh is cut short")),
    ("mesh_cut_inside_its_bounds", ["Cube_d.mesh"], mesh_cut_at(992), ShowsError("Cube_d.mesh is cut short")),
    ("mesh_empty", ["Cube_d.mesh"], mesh_cut_at(0), ShowsError("Couldn't read 16 bit header value")),
    ("mesh_that_is_an_image", ["Cube_d.mesh"], {"media/Cube_d.mesh": lambda _old: media_file("StatsPanel.png")},
     ShowsError("Header chunk didn't match either endian")),
    # The engine falls back on its defaults and says so in its log.
    ("material_missing", ["Cube_d.material"], {}, Runs(log="Can't assign material 'Cube_d'")),
    ("texture_missing", ["Cube_d.dds"], {}, Runs(log="Error: preparing texture 'Cube_d.dds'")),
    ("overlay_script_with_syntax_errors", ["DebugOverlay.overlay"],
     {"framework-media/DebugOverlay.overlay": lambda _old: media_file("DebugOverlay.overlay")
      .replace(b"zorder 500", b"zorder five hundred")
      .replace(b"overlay_element Core/NumTris TextArea", b"overlay_element Core/NumTris TextArea }}} {{")},
     Runs(log="Error: ScriptCompiler")),
    # The framework's media: each one missing is named, with where it was looked for.
    ("overlay_missing", ["DebugOverlay.overlay"], {},
     Runs(missing=MEDIA_NOT_FOUND + " DebugOverlay.overlay (the statistics panel, F); resource locations "
                                    "searched (from resources.cfg): framework-media, framework-media/fonts, media")),
    # The font's definition without its file: the engine fails on the first
    # frame that draws text, as for any resource it cannot find.
    ("font_file_missing", ["DejaVuSans.ttf"], {},
     ShowsError("Cannot locate resource DejaVuSans.ttf", env=ENGINE_LEAKS, then=[
         read_from, lambda _ws: "Resource locations searched (from resources.cfg): "
                                "framework-media, framework-media/fonts, media"])),
    ("framework_media_location_missing", (), {"resources.cfg": "[General]\nFileSystem=media\n"},
     Runs(missing=MEDIA_NOT_FOUND + " DebugOverlay.overlay (the statistics panel, F), DebugOverlay.material "
                                    "(the statistics panel's backing), StatsPanel.png (the statistics panel's "
                                    "backing), KeyHelp.overlay (the key help, H), KeyHelp.material (the key "
                                    "help's backing), KeyHelpPanel.png (the key help's backing), "
                                    "FrameTimeGraph.overlay (the frame-time graph, G), DejaVuSans.fontdef (the "
                                    "overlays' text), DejaVuSans.ttf (the overlays' text); resource locations "
                                    "searched (from resources.cfg): media")),
    ("overlay_element_missing", ["DebugOverlay.overlay"],
     {"framework-media/DebugOverlay.overlay": lambda _old: without_element("Core/NumTris")}, Runs()),
]


class MediaTest(unittest.TestCase):
    pass


add_cases(MediaTest, MEDIA_CASES)


# --------------------------------------------------------------------------
# Surroundings


class NoDisplayTest(unittest.TestCase):
    """No X display at all: the render system fails while the root loads it.
    No dialog can be shown, so the engine's description goes to standard
    error, which says so below it, and the exit code is that of any engine
    failure."""

    def check(self, env):
        ws = workspace(self)
        program = harness.Program(harness.env_path("VANTREL"), ws, env={"WAYLAND_DISPLAY": None, **env})
        self.addCleanup(program.kill)
        self.assertEqual(program.wait(15), 0)
        stderr = program.stderr()
        self.assertIn(ERROR_DIALOG, stderr)
        self.assertIn("RenderingAPIException: Couldn`t open X display", stderr)
        self.assertIn("No dialog could be shown (cannot open the X display", stderr)

    def test_display_unset(self):
        self.check({"DISPLAY": None})

    def test_display_empty(self):
        self.check({"DISPLAY": ""})


class UnwritableFolderTest(unittest.TestCase):
    """A working directory where nothing can be written. Root may write
    anywhere, so as root the program runs as the unprivileged user nobody
    (who can read the workspace but not write to it); as anyone else the
    folder's missing write permission is enough. The engine's log then goes
    nowhere and the program runs all the same; a screenshot fails, which the
    program reports on standard error (and its status line) and renders on;
    nothing that was there is changed."""

    @staticmethod
    def files(ws):
        """Every entry of the workspace but the output files of the harness:
        name -> content (None for the media folder)."""
        return {name: None if os.path.isdir(ws.file(name)) else read_bytes(ws.file(name))
                for name in os.listdir(ws.path) if name not in ("stdout.txt", "stderr.txt")}

    def launcher(self):
        """What runs the program as a user who cannot write the workspace."""
        if os.geteuid() != 0:
            return []
        if not shutil.which("setpriv"):
            self.skipTest("running as root, and setpriv is not there to run as another user")
        launcher = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
        # A system whose root folder is closed to other users (a chroot made
        # in a private temporary folder) does not let the user nobody run any
        # program.
        probe = subprocess.run([*launcher, "true"], capture_output=True, text=True, timeout=10)
        if probe.returncode != 0:
            self.skipTest("the user nobody cannot run programs on this system: " + probe.stderr.strip())
        return launcher

    def read_only(self, ws):
        os.chmod(ws.path, 0o555)
        self.addCleanup(os.chmod, ws.path, 0o755)

    def cannot_write(self, ws, name):
        """What the program says of a file it cannot write in the workspace."""
        return f"{name} cannot be written in {os.path.realpath(ws.path)} (Permission denied)"

    def test_log_and_screenshot_cannot_be_written(self):
        launcher = self.launcher()
        ws = workspace(self, files={"screenshot_1.png": b"an earlier run's screenshot"})
        self.read_only(ws)
        before = self.files(ws)

        run = Run(self, workspace=ws, launcher=launcher)
        window = run.render_window()
        run.rendered_frame(window)
        said = self.cannot_write(ws, "Ogre.log") + ": the engine's log is not kept"
        self.assertIn(said + "\n", run.program.stderr())
        report = "Screenshot not saved: screenshot_2.png: "
        harness.press_until("Print", lambda: report in run.program.stderr(), "the report on standard error",
                            hold=0.25)
        line = next(line for line in run.program.stderr().splitlines() if line.startswith(report))
        # The system's reason and the folder follow the file name.
        self.assertEqual(line, f"{report}{os.strerror(errno.EACCES)}, in the folder {ws.path}")
        # Still rendering: the spinning cubes change the picture.
        first = run.display.capture(window)
        harness.wait_until(lambda: run.display.capture(window).rgb != first.rgb, 5, "a new frame")
        self.assertTrue(run.program.running())
        self.assertIsNone(run.display.find_window(ERROR_DIALOG))

        harness.press_key("Escape", 0.25)
        self.assertEqual(run.exit_code(), 0)
        self.assertNotIn(ERROR_DIALOG, run.display.mapped_titles())
        after = self.files(ws)
        self.assertEqual(sorted(after), sorted(before))
        for name, content in before.items():
            self.assertTrue(after[name] == content, f"{name} was changed")
        self.assertEqual(run.program.stderr().count(said), 1, "said once")

    def test_settings_that_cannot_be_saved_are_an_error_naming_the_file_the_folder_and_the_reason(self):
        launcher = self.launcher()
        ws = workspace(self, files={"ogre.cfg": None})
        self.read_only(ws)
        run = Run(self, workspace=ws, launcher=launcher)
        run.accept_settings_dialog()
        run.dismiss_error_dialog()
        self.assertEqual(run.exit_code(), 0)
        self.assertIn("Cannot save the render settings: " + self.cannot_write(ws, "ogre.cfg"), run.program.stderr())
        self.assertNotIn(RENDER_WINDOW, run.display.mapped_titles())
        self.assertFalse(os.path.exists(ws.file("ogre.cfg")))


# --------------------------------------------------------------------------
# The window closed through the window manager's close message


class WindowClosedTest(unittest.TestCase):

    def assert_ends_cleanly(self, run):
        self.assertEqual(run.exit_code(timeout=10), 0)
        self.assertNotIn(ERROR_DIALOG, run.display.mapped_titles())
        self.assertNotIn(ERROR_DIALOG, run.program.stderr())

    def started(self):
        run = Run(self)
        window = run.render_window()
        run.rendered_frame(window)
        return run, window

    def test_as_soon_as_it_appears(self):
        # The message waits while the scene is built; the first frame reads it.
        run = Run(self)
        run.display.request_close(run.render_window())
        self.assert_ends_cleanly(run)

    def test_while_a_key_is_held(self):
        run, window = self.started()
        harness.key_down("w")
        self.addCleanup(harness.key_up, "w")
        time.sleep(0.5)  # several frames see the key held and fly forward
        run.display.request_close(window)
        self.assert_ends_cleanly(run)

    def test_twice_in_a_row(self):
        run, window = self.started()
        run.display.request_close(window, times=2)
        self.assert_ends_cleanly(run)


if __name__ == "__main__":
    unittest.main()
