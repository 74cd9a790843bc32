"""The demo built against the installed framework (demo/), run in the folder
it was built into, as its user runs it: the window comes up and shows its
cubes, the framework's statistics overlay shows its figures, and Escape ends
it with exit code 0. Paths come from package_test.sh."""

import unittest

import harness
from harness import BACKGROUND, OGRE_CFG, Run
from test_statistics_overlay import panel_text, read_lines

# The row of cubes across the middle of the 800 x 600 window.
ROW = (0, 260, 800, 340)
is_content = harness.differs_from(BACKGROUND, 12)


class RunFolder(harness.Workspace):
    """The demo's build folder, where vantrel_add_run_folder made its
    configuration: a workspace that is not laid out again, only given the
    settings (a window, no dialog)."""

    def __init__(self, path):
        self.path = path
        self.write("ogre.cfg", OGRE_CFG)


class InstalledDemoTest(unittest.TestCase):

    def test_runs_with_the_framework_s_overlay_and_ends_on_escape(self):
        folder = RunFolder(harness.env_path("DEMO_RUN_FOLDER"))
        run = Run(self, executable=harness.env_path("DEMO"), workspace=folder)
        window = run.render_window()
        image = run.rendered_frame(window)
        run.save(image, "running")
        self.assertGreater(image.fraction(ROW, is_content), 0.3, "the cubes show")

        def figures():
            return read_lines(panel_text(run.display.capture(window)))
        lines = harness.wait_until(figures, 20, "the statistics overlay with its figures", interval=0.5)
        self.assertGreater(int(lines["triangles"][0]), 0)

        harness.press_key("Escape", 0.25)
        self.assertEqual(run.exit_code(), 0)
        stderr = run.program.stderr()
        self.assertNotIn("Framework media not found", stderr)
        self.assertNotIn(harness.ERROR_DIALOG, stderr)


if __name__ == "__main__":
    unittest.main()
