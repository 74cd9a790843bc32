"""The release, vantrel-windows-x64.zip (scripts/build-windows --package), as
a Windows user gets it: unzipped into a folder whose name has spaces and
letters beyond ASCII, it starts with the settings dialog, shows the field and
ends on Escape with 0; it holds every DLL its programs import that the system
does not have, each named with its licence, and nothing of the machine that
built it."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import harness
from harness import RENDER_WINDOW, Run

ZIP_ROOT = "vantrel-windows-x64"


def release():
    path = os.path.join(harness.env_path("VANTREL_RUN_DIR"), ZIP_ROOT + ".zip")
    if not os.path.exists(path):
        raise AssertionError(f"no {path}: make it with scripts/build-windows --package")
    return path


class Unzipped(harness.Workspace):
    """The release unzipped into `parent`/`folder`, used as the workspace."""

    def __init__(self, parent, folder):  # pylint: disable=super-init-not-called
        with zipfile.ZipFile(release()) as z:
            z.extractall(os.path.join(parent, folder))
        self.path = os.path.join(parent, folder, ZIP_ROOT)


def binaries(folder):
    return sorted(os.path.join(d, f) for d, _dirs, files in os.walk(folder) for f in files
                  if f.lower().endswith((".exe", ".dll")))


class ReleaseTest(unittest.TestCase):

    def setUp(self):
        parent = tempfile.mkdtemp(prefix="vantrel-release-")
        self.addCleanup(shutil.rmtree, parent, ignore_errors=True)
        self.ws = Unzipped(parent, "Programme für Jürgen 日本")

    def test_unzipped_it_asks_for_settings_shows_the_field_and_escape_ends_it(self):
        run = Run(self, executable=self.ws.file("vantrel.exe"), workspace=self.ws)
        dialog = run.window("OGRE Engine Rendering Setup")
        left, top, _w, _h = run.display.geometry(dialog)
        harness.click(left + 410, top + 421)  # OK: the only render system is chosen
        window = run.render_window()
        image = run.rendered_frame(window)
        run.save(image, "field")
        run.display.focus(window)
        harness.press_key("Escape", 0.3)
        self.assertEqual(run.exit_code(), 0)
        self.assertIn("Render System=OpenGL Rendering Subsystem", self.ws.read("ogre.cfg"))

    def test_each_dll_imported_is_in_it_or_the_system_s_and_named_with_its_licence(self):
        system32 = os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows", "system32")
        system = {name.lower() for name in os.listdir(system32)}
        shipped = {os.path.basename(b).lower() for b in binaries(self.ws.path)}
        readme = self.ws.read("README.txt").lower()
        for binary in binaries(self.ws.path):
            name = os.path.relpath(binary, self.ws.path)
            with self.subTest(name):
                dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", "-h", binary], capture_output=True,
                                      text=True, check=True).stdout
                for dll in re.findall(r"DLL Name: (\S+)", dump):
                    self.assertTrue(dll.lower() in shipped or dll.lower() in system, f"{name} imports {dll}")
                self.assertNotIn(".debug_", dump, "not stripped")
                self.assertIn(os.path.splitext(os.path.basename(binary))[0].lower(), readme,
                              "not named in README.txt with its licence")
        # Each licence file README.txt names is there.
        for licence in set(re.findall(r"[\w+-]+(?:\.[\w+-]+)*\.txt", self.ws.read("README.txt"))):
            self.assertTrue(os.path.exists(self.ws.file(os.path.join("licenses", licence)))
                            or os.path.exists(self.ws.file(licence)), licence)

    def test_nothing_of_the_building_machine_in_the_binaries(self):
        # The folders a build passes through: the checkout, the build
        # folder, the libraries' cache (under the home folder unless
        # VANTREL_CACHE says otherwise), temporary folders.
        checkout = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        folders = [checkout, os.path.realpath(harness.env_path("VANTREL_RUN_DIR")), os.path.expanduser("~"),
                   "/tmp/"] + ([os.environ["VANTREL_CACHE"]] if os.environ.get("VANTREL_CACHE") else [])
        for binary in binaries(self.ws.path):
            with self.subTest(os.path.relpath(binary, self.ws.path)):
                text = subprocess.run(["strings", "-a", "-n", "4", binary], capture_output=True, text=True,
                                      errors="replace", check=True).stdout
                for folder in folders:
                    self.assertNotIn(folder, text)
                # The compiler may store a long string in pieces of eight
                # bytes, written by the code: the home folder's first piece
                # is enough to see one.
                home = os.path.expanduser("~")[:8]
                self.assertFalse([line for line in text.splitlines() if line.startswith(home)], home)

    def test_the_program_carries_its_manifest_icon_and_version(self):
        exe = self.ws.file("vantrel.exe")
        text = subprocess.run(["strings", "-a", exe], capture_output=True, text=True, check=True).stdout
        self.assertIn("PerMonitorV2", text)
        self.assertIn("<activeCodePage", text)
        wide = subprocess.run(["strings", "-a", "-e", "l", exe], capture_output=True, text=True, check=True).stdout
        self.assertIn("Vantrel cube field", wide)
        self.assertIn("FileVersion", wide)
        dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-h", exe], capture_output=True, text=True,
                              check=True).stdout
        self.assertIn(".rsrc", dump)


if __name__ == "__main__":
    unittest.main()
