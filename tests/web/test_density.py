"""The page on a high-density screen, in a browser engine (TOLVANE_BROWSER),
at two device pixels to a CSS pixel: the drawing's backing store has the
screen's pixels while the program sees its window in CSS pixels and makes
the calls it makes at one; its lines stay 2 CSS pixels wide, so that the
picture is the reference renderer's at twice the size with 4-pixel lines;
and a new density while the page runs (a zoom, another screen) is followed."""

import unittest

from tolvane_testing import browser, expected, settings
from tolvane_testing.expected import keys
from tolvane_testing.browser import Page, page_url
from tolvane_testing.checks import photograph_views
from tolvane_testing.images import pixels_off
from tolvane_testing.programs import DEFAULT, NAMES
from tolvane_testing.reference import reference_pictures
from tolvane_testing.traces import assert_run
from test_web import COLOUR_STEP, PICTURE_KEYS, frame, reshape, start_up

DENSITY = 2
# Pixels more than COLOUR_STEP levels off the reference at twice the size
# are allowed four times as many as at one, for four times the pixels
# (Engine.pixels_off_allowed). Hard edges: about 2.1 times those of the
# reference at one device pixel to a CSS pixel.
# A hard edge: neighbours whose red, green and blue differ by more than this
# in all. A picture scaled up from the window's pixels has next to none.
HARD_STEP = 300
BACKING_STORE = "[Module.canvas.width, Module.canvas.height]"


def hard_edges(picture):
    """How many pairs of neighbours in a row differ by more than HARD_STEP."""
    pixels, count = picture.pixels, 0
    for y in range(picture.height):
        row = y * picture.width * 3
        for n in range(row, row + (picture.width - 1) * 3, 3):
            count += sum(abs(pixels[n + c] - pixels[n + 3 + c]) for c in range(3)) > HARD_STEP
    return count


class DensityTest(unittest.TestCase):

    def setUp(self):
        self.browser = browser.start(density=DENSITY)
        self.addCleanup(lambda: self.browser.close())

    def test_the_backing_store_has_the_screens_pixels_and_the_calls_stay(self):
        width, height = expected.WINDOW_SIZE
        for program in NAMES:
            with self.subTest(program=program):
                page = Page(self.browser, page_url(program))
                self.assertEqual(self.browser.evaluate(BACKING_STORE),
                                 [width * DENSITY, height * DENSITY])
                self.assertEqual(self.browser.evaluate("Module.tolvaneWindowSize()"),
                                 [width, height])
                assert_run(self, program, page.calls(),
                           [start_up() + reshape(width, height) +
                            frame(program, expected.START_ANGLES)], swap="glutSwapBuffers")

    def test_the_picture_is_the_reference_at_twice_the_size_with_4_pixel_lines(self):
        if not self.browser.screenshots_in_device_pixels:
            self.skipTest(f"{self.browser.name}'s screenshots are in CSS pixels")
        for program in NAMES:
            with self.subTest(program=program):
                views, pictures, _ = photograph_views(Page(self.browser, page_url(program)),
                                                      PICTURE_KEYS)
                wanted = reference_pictures(program, views, density=DENSITY)
                at_one = reference_pictures(program, views)
                for view, picture, want, one in zip(views, pictures, wanted, at_one):
                    self.assertEqual((picture.width, picture.height), (want.width, want.height),
                                     f"size at {view}")
                    off = pixels_off(picture, want, COLOUR_STEP)
                    if settings.setting("WEB_MEASURE"):
                        print(f"{program} {view}: {off} px off, {hard_edges(picture)} hard edges,"
                              f" {hard_edges(one)} at one")
                    self.assertLessEqual(off,
                                         self.browser.pixels_off_allowed[DENSITY],
                                         f"pixels more than {COLOUR_STEP} levels off at {view}")
                    self.assertGreaterEqual(hard_edges(picture), hard_edges(one),
                                            f"hard edges at {view}")

    def test_a_new_density_is_followed_at_once(self):
        # Down from the start's and up from it, each in a browser of its own:
        # Chromium's emulation tells a page of the first change only.
        width, height = expected.WINDOW_SIZE
        for density in (1, 3):
            with self.subTest(density=density):
                if density != 1:
                    self.browser.close()
                    self.browser = browser.start(density=DENSITY)
                page = Page(self.browser, page_url(DEFAULT))
                page.type_key(keys("turn +X"))
                before = self.browser.swaps()
                self.browser.set_density(density)
                self.browser.wait_swaps(before + 1)
                self.assertEqual(self.browser.evaluate(BACKING_STORE),
                                 [width * density, height * density])
                # The program hears of it as a resize to the same size, and
                # redraws the same view.
                last = page.calls()[-9600:]
                self.assertIn(("glViewport", (0, 0, width, height)), last)
                turns = [args[0] for name, args in last if name == "glRotatef"][-2:]
                self.assertEqual(tuple(turns), expected.turned(expected.START_ANGLES, keys("turn +X")))

if __name__ == "__main__":
    unittest.main()
