"""The page zoomed in, in a browser engine (TOLVANE_BROWSER), as a person who
needs larger text zooms a desktop window: at 200, 300 and 400 % the drawing
is never smaller on the screen than at 100 %, the buttons that turn the
surface are below it, and at 400 % (a page 320 CSS pixels wide) nothing
scrolls sideways. A zoom is a density of that many device pixels to a CSS
pixel with a window as many times fewer CSS pixels wide and high."""

import unittest

from tolvane_testing import browser
from tolvane_testing.browser import Page, page_url
from tolvane_testing.programs import DEFAULT

WINDOW = (1280, 1024)
ZOOMS = (2, 3, 4)
# The drawing's width on the screen, in device pixels; the page's width and
# the window's, in CSS pixels; and whether every turn button is below the
# drawing.
MEASURE = """(function () {
    var drawing = document.getElementById('canvas').getBoundingClientRect();
    var below = Array.from(document.querySelectorAll('#keys button')).every(function (b) {
        return b.getBoundingClientRect().top >= drawing.bottom; });
    return [drawing.width * devicePixelRatio, document.documentElement.scrollWidth,
            document.documentElement.clientWidth, below];
})()"""


class ZoomTest(unittest.TestCase):

    def measure(self, zoom):
        """The page of the first program in a browser at the zoom."""
        engine = browser.start(density=zoom)
        try:
            engine.set_window(WINDOW[0] // zoom, WINDOW[1] // zoom)
            # As wide as the engine made its window, read off a page with
            # nothing in it: a page that runs past the window widens it.
            engine.open("about:blank")
            made = engine.evaluate("innerWidth")
            Page(engine, page_url(DEFAULT))
            return engine.evaluate(MEASURE) + [made]
        finally:
            engine.close()

    def test_zooming_in_never_shrinks_the_drawing_nor_scrolls_sideways(self):
        unzoomed = self.measure(1)[0]
        for zoom in ZOOMS:
            with self.subTest(zoom=f"{zoom * 100} %"):
                drawn, page_width, window_width, below, inner = self.measure(zoom)
                if inner != WINDOW[0] // zoom:
                    self.skipTest(f"{browser.engine_name()} makes its window {inner} CSS pixels "
                                  f"wide at least, not {WINDOW[0] // zoom}")
                self.assertGreaterEqual(drawn, unzoomed, "device pixels across the drawing")
                self.assertTrue(below, "turn buttons beside the drawing, as on a phone on its side")
                self.assertLessEqual(page_width, window_width, "the page scrolls sideways")


if __name__ == "__main__":
    unittest.main()
