"""The demo on each OpenGL render system that the settings dialog offers: GL
with its fixed-function pipeline, GL3Plus and GLES2 with the shaders that the
engine's run-time shader system makes for the demo's materials. On each the
picture is the one GL draws: lit, textured cubes on the grey background, the
statistics panel's lines, the frame-time graph (G) with its legend's colour
bar, and the key help (H). Each render system is also offered by the
settings dialog. Every case is a test of its own."""

import unittest

import harness
import test_graph_help_options as graph_help
import test_lifecycle as lifecycle
import test_statistics_overlay as statistics
from harness import Run, Started

# The render systems that draw only with shaders: those without fixed function.
SHADERS_ONLY = {"gl3plus", "gles2"}

# What the engine's log says when the framework starts the shader generator.
SHADER_SYSTEM_LINE = "run-time shader system: FFPLib_Transform.glsl from "


def is_textured(rgb):
    """The cube texture's warm brown and sand, lit or in shade: red well above
    blue. The grey background and the panels are neutral or bluish."""
    return rgb[0] - rgb[2] >= 25


# The legend's colour bar (media/FrameTimeGraph.overlay: 8 pixels wide at
# (346, 216) in the 800 x 600 window, four bands of the legend's 15-pixel
# lines), the middle of each band, top to bottom: the rest, culling, the
# scene graph, the application's stage (framework/FrameTimeGraph.cpp).
LEGEND_BANDS = [((348, 216 + 15 * i + 4, 352, 216 + 15 * i + 11), colour)
                for i, colour in enumerate([(170, 170, 180), (70, 150, 240), (80, 200, 90), (240, 150, 40)])]


class RenderSystemTest(unittest.TestCase):

    def check_render_system(self, render_system, needs_shaders):
        workspace = harness.Workspace(ogre_cfg=False)
        self.addCleanup(workspace.remove)
        workspace.write("ogre.cfg", harness.saved_settings(render_system))
        demo = Started(self, workspace=workspace)
        run = demo.run

        # The cubes, as the fixed-function pipeline draws them (the camera's
        # first view, as in test_lifecycle).
        first = demo.capture()
        run.save(first, "first")
        self.assertGreater(first.fraction(lifecycle.EMPTY_SIDE, lifecycle.is_background), 0.98,
                           "right of the field only the background shows")
        content = first.fraction(lifecycle.FIELD_SIDE, lifecycle.is_content)
        self.assertGreater(content, 0.25, "the left half shows the cubes")
        self.assertLess(content, 0.75, "the background shows between the cubes")
        self.assertGreater(first.fraction(lifecycle.FIELD_SIDE, lifecycle.is_lit_face), 0.05,
                           "faces turned to the light are bright")
        self.assertGreater(first.fraction(lifecycle.FIELD_SIDE, is_textured), 0.2,
                           "the cubes show their texture's colours")

        # The statistics panel's six lines, with a rate and the cubes' triangles.
        last = []

        def panel_read():
            last[:] = statistics.panel_text(demo.capture())
            figures = statistics.read_lines(last)
            return figures if figures and float(figures["current"][0]) > 0 else None
        try:
            figures = harness.wait_until(panel_read, statistics.READ_TIMEOUT, "the statistics panel to read",
                                         interval=0.2)
        except TimeoutError as e:
            run.save(demo.capture(), "unreadable")
            raise AssertionError(f"{e}; last read: {last}") from None
        self.assertGreater(int(figures["triangles"][0]), 0)

        # G: the chart in its colours (not black), and the legend's bar.
        shown = demo.press_until("g", lambda im: im.fraction(graph_help.CHART, graph_help.is_chart) > 0.95 and im,
                                 "the graph in its colours")
        for box, colour in LEGEND_BANDS:
            self.assertGreater(shown.fraction(box, harness.near(colour, 8), step=1), 0.9,
                               f"the legend's band of {colour}")

        # H: the key help over the scene, readable.
        helped = demo.press_until("h", lambda im: im.fraction(graph_help.HELP, graph_help.is_help_panel) > 0.5 and im,
                                  "the key help")
        run.save(helped, "overlays")
        self.assertTrue(graph_help.reads(graph_help.help_text(helped), "Keys and mouse"))

        demo.close(self)
        self.assertNotIn("Exception", run.program.stderr())
        self.assertEqual(SHADER_SYSTEM_LINE in run.workspace.read("Ogre.log"), needs_shaders,
                         "the shader generator runs only for a render system without fixed function")


    def check_chosen_in_the_dialog(self, index, render_system):
        """Without saved settings the dialog offers the render system; chosen
        and accepted, it is saved and draws the cubes."""
        run = Run(self, ogre_cfg=False)
        run.accept_settings_dialog(renderer=index)
        window = run.render_window()
        image = run.rendered_frame(window)
        run.save(image, "chosen")
        self.assertIn(f"Render System={render_system}\n", run.workspace.read("ogre.cfg"))
        self.assertGreater(image.fraction((0, 0, image.width // 2, image.height // 2), lifecycle.is_content), 0.25,
                           "the cubes show")
        run.display.request_close(window)
        self.assertEqual(run.exit_code(), 0)


def _drawn(render_system, needs_shaders):
    return lambda self: self.check_render_system(render_system, needs_shaders)


def _chosen(index, render_system):
    return lambda self: self.check_chosen_in_the_dialog(index, render_system)


for _index, (_name, _system) in enumerate(harness.RENDER_SYSTEMS.items()):
    setattr(RenderSystemTest, f"test_{_name}_draws_the_cubes_and_every_overlay",
            _drawn(_system, _name in SHADERS_ONLY))
    setattr(RenderSystemTest, f"test_{_name}_is_offered_by_the_settings_dialog", _chosen(_index, _system))

if __name__ == "__main__":
    unittest.main()
