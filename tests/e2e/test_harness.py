"""The harness itself, against a window that goes away while it is polled: its
queries answer "no title", "not viewable", "no protocols", and a wait on
anything of that window runs to its deadline and says so, instead of ending the
test with the X error of the first query after the window went."""

import unittest

from Xlib import X

import harness
from harness import Display


class GoneWindowTest(unittest.TestCase):

    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.close)

    def gone_window(self):
        x = self.display.x
        window = self.display.root.create_window(10, 10, 50, 40, 0, x.screen().root_depth)
        window.set_wm_name("going")
        window.map()
        x.sync()
        harness.wait_until(lambda: self.display.find_window("going"), 5, "the window to map")
        window.destroy()
        x.sync()
        return window

    def test_queries_of_a_gone_window_answer_nothing(self):
        window = self.gone_window()
        self.assertIsNone(self.display.title(window))
        self.assertFalse(self.display.viewable(window))
        self.assertEqual(self.display.protocols(window), [])
        self.assertIsNone(self.display.find_window("going"))

    def test_a_wait_on_a_gone_window_times_out_naming_the_x_error(self):
        window = self.gone_window()
        for query in (self.display.capture, self.display.geometry):
            with self.subTest(query=query.__name__):
                with self.assertRaises(TimeoutError) as caught:
                    harness.wait_until(lambda: query(window), 0.3, "the gone window")
                self.assertIn("the gone window", str(caught.exception))
                self.assertIn("last X error", str(caught.exception))

    def test_a_wait_ends_once_the_window_is_back_after_x_errors(self):
        # The first polls fail with X errors, a later one succeeds: the wait
        # returns that answer.
        display = self.display
        window = self.gone_window()
        polls = []

        def poll():
            polls.append(1)
            if len(polls) < 3:
                return display.capture(window)
            return display.root.get_geometry()
        self.assertEqual(harness.wait_until(poll, 5, "an answer", interval=0.01).width,
                         display.x.screen().width_in_pixels)
        self.assertEqual(len(polls), 3)


if __name__ == "__main__":
    unittest.main()
