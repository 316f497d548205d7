"""The page on the desktop screens most people have, at 100 % and zoomed in,
in a browser engine (TOLVANE_BROWSER), as a person who needs larger text
zooms a window: at 200, 300 and 400 % the drawing is never smaller on the
screen than at 100 % of the same window, the page never scrolls sideways,
and nothing on it is cut off, down to 320 CSS pixels wide (a 1280-pixel
window at 400 %). At 100 % the controls sit beside the drawing, and on a
1280 x 800 screen the drawing, the turn buttons, the switch and the key help
are all on the first screen. A zoom is a density of that many device pixels
to a CSS pixel with a window as many times fewer CSS pixels wide and high.

The windows are the common desktop and laptop screens, from 1280 x 800 to
2560 x 1440, with 1280 x 1024 for the squarest: between them they cover the
widths at which the layout changes (the controls beside or below the
drawing, the turn buttons in one column or two) at every zoom."""

import unittest

from tolvane_testing import browser
from tolvane_testing.browser import Page, page_url
from tolvane_testing.programs import DEFAULT

WINDOWS = ((1280, 800), (1366, 768), (1440, 900), (1536, 864), (1920, 1080), (2560, 1440),
           (1280, 1024))
ZOOMS = (1, 2, 3, 4)
# A 1280 x 800 screen's first screen: its height less a browser's own bars.
FIRST_SCREEN = (1280, 720)
# The drawing's width on the screen, in device pixels; the page's width and
# the window's, in CSS pixels; whether the controls are beside the drawing;
# every element shown that runs past either side of the window; and whether
# the switch's label is beside the switch rather than wrapped under it.
MEASURE = """(function () {
    var drawing = document.getElementById('canvas').getBoundingClientRect();
    var panel = document.getElementById('panel').getBoundingClientRect();
    var width = document.documentElement.clientWidth, cut = [];
    document.querySelectorAll('h1, a, p, li, button, input, label, svg, span').forEach(function (e) {
        var r = e.getBoundingClientRect();
        if (r.width > 0 && (r.left < -0.5 || r.right > width + 0.5)) {
            cut.push((e.id || e.tagName) + ' ' + e.textContent.slice(0, 30) + ' ' + r.left + '..' + r.right);
        }
    });
    var toggle = document.getElementById('letters').getBoundingClientRect();
    var label = document.querySelector("label[for='letters']").getBoundingClientRect();
    return [drawing.width * devicePixelRatio, document.documentElement.scrollWidth, width,
            panel.left >= drawing.right, cut, label.left >= toggle.right && label.top < toggle.bottom];
})()"""
# The bottom of each thing a person needs first, in CSS pixels.
FIRST_NEEDED = """(function () {
    function bottom(selector) { return document.querySelector(selector).getBoundingClientRect().bottom; }
    return { 'the drawing': bottom('#canvas'), 'the turn buttons': bottom('#keys'),
             'the switch': bottom('.switch'), 'the key help': bottom('.help') };
})()"""


class ZoomTest(unittest.TestCase):

    def engine_at(self, zoom):
        engine = browser.start(density=zoom)
        self.addCleanup(engine.close)
        return engine

    def open_in(self, engine, width, height):
        """The first program's page in a window of width x height CSS
        pixels; None where the engine makes its window wider."""
        engine.set_window(width, height)
        # As wide as the engine made its window, read off a page with
        # nothing in it: a page that runs past the window widens it.
        engine.open("about:blank")
        if engine.evaluate("innerWidth") != width:
            return None
        Page(engine, page_url(DEFAULT))
        return engine

    def test_zooming_in_never_shrinks_the_drawing_scrolls_sideways_or_cuts_anything_off(self):
        unzoomed, missing = {}, []
        for zoom in ZOOMS:
            engine = self.engine_at(zoom)
            for window in WINDOWS:
                with self.subTest(window=f"{window[0]} x {window[1]}", zoom=f"{zoom * 100} %"):
                    if not self.open_in(engine, window[0] // zoom, window[1] // zoom):
                        missing.append(f"{window[0] // zoom} CSS pixels")
                        continue
                    drawn, page_width, window_width, beside, cut, labelled = engine.evaluate(MEASURE)
                    self.assertTrue(labelled, "the switch's label wrapped under it")
                    self.assertLessEqual(page_width, window_width, "the page scrolls sideways")
                    self.assertEqual(cut, [], "cut off at the window's edge")
                    if zoom == 1:
                        unzoomed[window] = drawn
                        self.assertTrue(beside, "the controls below the drawing on a wide screen")
                    elif window in unzoomed:
                        self.assertGreaterEqual(drawn, unzoomed[window], "device pixels across the drawing")
        if missing:
            self.skipTest(f"{browser.engine_name()} makes no window as narrow as "
                          f"{', '.join(sorted(set(missing)))}")

    def test_on_a_1280_by_800_screen_what_is_needed_first_is_on_the_first_screen(self):
        engine = self.engine_at(1)
        self.open_in(engine, *FIRST_SCREEN)
        for what, bottom in engine.evaluate(FIRST_NEEDED).items():
            with self.subTest(what=what):
                self.assertLessEqual(bottom, FIRST_SCREEN[1], f"{what} below the first screen")


if __name__ == "__main__":
    unittest.main()
