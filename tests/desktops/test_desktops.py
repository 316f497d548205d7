"""Both programs on the desktops users have (desktops.py): one window with
its title and its drawing area at the size asked for, the picture after keys identical to
an independent rendering, a resize through the window manager that gives the
next frame the new viewport and projection and then the picture at that
size, and a close as the user makes it, with status 0 and no output."""

import unittest

from tolvane_testing import desktops, expected
from tolvane_testing.checks import assert_pictures, photograph_views
from tolvane_testing.native import ViewerTestCase
from tolvane_testing.programs import TITLES
from tolvane_testing.traces import assert_calls, split_frames


# Typed in turn, the window photographed after each group: both axes, both
# ways, x down through 0 to 345.
KEY_GROUPS = ["", expected.keys("turn +X", "turn +Y"), expected.keys(("turn -X", 4)),
              expected.keys(("turn -Y", 2)) + expected.keys("turn +Y").upper()]
RESIZED = (500, 400)


class DesktopTest(ViewerTestCase):
    """Runs the programs under one desktop; the subclasses name which."""

    desktop = None

    def setUp(self):
        self.x = self.desktop()
        self.addCleanup(self.x.stop)
        print(f"\ndesktop: {self.x.name}", flush=True)

    def test_window_keys_and_resize(self):
        for program in expected.SCALES:
            with self.subTest(program=program, desktop=self.x.name):
                with self.launch(program, trace=True) as viewer:
                    self.assertEqual(viewer.title(), TITLES[program])
                    self.assertEqual(viewer.geometry()[2:], expected.WINDOW_SIZE, "the drawing area")
                    self.assertEqual(self.x.program_windows(TITLES[program]), [viewer.window],
                                     "exactly one window")
                    views, pictures, first_resized = photograph_views(viewer, KEY_GROUPS,
                                                                      RESIZED)
                    self.assertEqual(viewer.geometry()[2:], RESIZED, "the resized drawing area")
                    self.assertEqual(viewer.quit(), 0, "exit status after Escape")
                    calls = viewer.calls()
                frame = split_frames(calls)[first_resized - 1]
                assert_calls(self, expected.reshape_calls(*RESIZED)
                             + expected.frame_calls(program, views[-1][0]), frame,
                             f"{program} under {self.x.name}, the first frame after the resize")
                assert_pictures(self, program, views, pictures, f"{program} under {self.x.name}")

    def test_closing_the_window_ends_the_program(self):
        for program in expected.SCALES:
            with self.subTest(program=program, desktop=self.x.name), \
                    self.launch(program) as viewer:
                self.assertEqual(viewer.ask_to_close(), 0, "exit status after closing")
                self.assertEqual(viewer.output(), ("", ""), "stdout and stderr")


class OpenboxTest(DesktopTest):
    desktop = desktops.Openbox


class Xfwm4Test(DesktopTest):
    desktop = desktops.Xfwm4


class WestonTest(DesktopTest):
    desktop = desktops.Weston


del DesktopTest  # a base, not a test of its own

if __name__ == "__main__":
    unittest.main()
