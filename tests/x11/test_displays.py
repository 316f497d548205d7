"""The programs on the screens and GL drivers people have besides a 24-bit
screen with Mesa's llvmpipe: 16- and 30-bit screens, and Mesa's softpipe.
Each picture is held, pixel for pixel, to the reference rendering shown in
the same server with the same driver. An 8-bit screen offers no GL visual:
there the toolkit must say so in one line and end the program at once."""

import subprocess
import unittest

from tolvane_testing import expected, settings
from tolvane_testing.checks import assert_pictures_shown, photograph_views
from tolvane_testing.images import picture_difference
from tolvane_testing.native import ON_SCREEN, ViewerTestCase
from tolvane_testing.reference import shown_reference_pictures
from tolvane_testing.waiting import allowed
from tolvane_testing.xserver import XServer


# The start, and a turn about each axis.
KEYS = ["", expected.keys("turn +X", "turn +Y")]
RESIZED = (800, 300)
SOFTPIPE = {"LIBGL_ALWAYS_SOFTWARE": "1", "GALLIUM_DRIVER": "softpipe"}


class ShownPictures:
    """Every picture of the programs against the reference in the same server."""

    env = None

    def assert_pictures_match(self):
        for program in expected.SCALES:
            with self.subTest(program=program), \
                    self.launch(program, ON_SCREEN, env=self.env) as viewer:
                views, pictures, _ = photograph_views(viewer, KEYS, RESIZED)
                self.assertEqual(viewer.quit(), 0)
                assert_pictures_shown(self, self.x, program, views, pictures, self.env)
        return program, views[0], pictures[0]

    def screen_depth(self):
        out = self.x.run(["xwininfo", "-root"]).stdout
        return int(out.split("Depth:")[1].split()[0])


class SixteenBitScreenTest(ShownPictures, ViewerTestCase):
    screen = "1280x1024x16"

    def test_pictures_match_the_reference(self):
        self.assertEqual(self.screen_depth(), 16)
        self.assert_pictures_match()


class ThirtyBitScreenTest(ShownPictures, ViewerTestCase):
    screen = "1280x1024x30"

    def test_pictures_match_the_reference(self):
        self.assertEqual(self.screen_depth(), 30)
        self.assert_pictures_match()


class SoftpipeTest(ShownPictures, ViewerTestCase):
    env = SOFTPIPE

    def test_pictures_match_the_reference_drawn_by_the_same_driver(self):
        program, view, picture = self.assert_pictures_match()
        # The driver really changed: llvmpipe draws the same view otherwise.
        llvmpipe = shown_reference_pictures(self.x, program, [view])[0]
        self.assertIsNotNone(picture_difference(picture, llvmpipe), "softpipe's picture is llvmpipe's")


class EightBitScreenTest(unittest.TestCase):

    def test_the_toolkit_says_in_one_line_that_there_is_no_gl(self):
        x = XServer("1280x1024x8")
        self.addCleanup(x.stop)
        for program in expected.SCALES:
            with self.subTest(program=program):
                result = subprocess.run([f"{settings.bin_dir()}/{program}"], env=x.env(), timeout=allowed(),
                                        stdin=subprocess.DEVNULL, capture_output=True, text=True)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, "")
                self.assertRegex(result.stderr,
                                 r"^freeglut \(.*\): OpenGL GLX extension not supported by "
                                 r"display ':\d+'\n$")


if __name__ == "__main__":
    unittest.main()
