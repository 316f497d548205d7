"""What every visitor sees of the page, in a browser engine (TOLVANE_BROWSER):
the legend of the drawing's colours, as the program draws them; what each
program draws, in words on the page; that the drawing can be dragged; every
control at least 44 x 44 CSS pixels in every state, and the end in view
after Escape wherever the focus was; a dark page for a system that prefers
one, with the drawing in the program's own colours; and a print of the
drawing and its view on one page, without the controls."""

import re
import unittest
import zlib

from tolvane_testing import expected
from tolvane_testing.browser import DRAWING_TEXT, PageTestCase
from tolvane_testing.expected import keys
from tolvane_testing.programs import DEFAULT, NAMES

FINGER = 44
# A 1280 x 800 screen less a browser's own bars.
WINDOW = (1280, 720)
# The legend's entries as shown: the swatch's colour and the words.
LEGEND = """Array.from(document.querySelectorAll('#legend li')).map(function (item) {
    var r = item.getBoundingClientRect();
    return [getComputedStyle(item.querySelector('.swatch')).backgroundColor, item.textContent,
            r.width > 1 && r.height > 1 && r.right <= innerWidth]; })"""
# Every control shown, with its size.
CONTROLS = """Array.from(document.querySelectorAll('a[href], button, input')).filter(function (c) {
    return c.getClientRects().length > 0; }).map(function (c) {
    var r = c.getBoundingClientRect(); return [c.id || c.dataset.key || c.textContent, r.width, r.height]; })"""
# Whether an element is wholly inside the window.
IN_VIEW = """(function (e) { var r = e.getBoundingClientRect();
    return r.height > 0 && r.top >= 0 && r.bottom <= innerHeight; })(document.querySelector(SELECTOR))"""
END = str(27)
# The page's colours, as [red, green, blue] levels: its ground and its text.
COLOURS = """[getComputedStyle(document.body).backgroundColor, getComputedStyle(document.body).color]
    .map(function (c) { return c.match(/[0-9.]+/g).slice(0, 3).map(Number); })"""
# What a print shows: each control's display, the drawing's copy, and the view.
PRINTED = """[Array.from(document.querySelectorAll('button, input, nav')).filter(function (c) {
        return c.getClientRects().length > 0; }).length,
    getComputedStyle(document.getElementById('canvas')).display,
    (function (copy) { return [getComputedStyle(copy).display, copy.naturalWidth, copy.naturalHeight]; })
        (document.getElementById('printed')),
    document.getElementById('printed-view').textContent]"""


def pages(pdf):
    """How many pages a PDF has: its page objects, in the file or in its
    compressed streams."""
    found = len(re.findall(rb"/Type\s*/Page\b", pdf))
    for stream in re.findall(rb"stream\r?\n(.*?)\r?\nendstream", pdf, re.S):
        try:
            found += len(re.findall(rb"/Type\s*/Page\b", zlib.decompress(stream)))
        except zlib.error:
            pass
    return found


def rgb(colour):
    return f"rgb({', '.join(str(round(level * 255)) for level in colour)})"


def said(number):
    """A band's bound as the page writes it, with a true minus sign."""
    return f"{number:g}".replace("-", "\u2212")


def luminance(levels):
    """WCAG's relative luminance of a colour given in levels of 255."""
    def linear(level):
        c = level / 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(level) for level in levels)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


class TellingTest(PageTestCase):

    def test_the_legend_what_is_drawn_and_the_drag_are_told_on_the_page(self):
        for program in NAMES:
            with self.subTest(program=program):
                self.browser.set_window(*WINDOW)
                self.open(program)
                legend = self.browser.evaluate(LEGEND)
                self.assertEqual([colour for colour, _, _ in legend],
                                 [rgb(colour) for colour, _, _ in expected.BANDS], "the swatches")
                bottom = None
                for (_, words, shown), (_, name, top) in zip(legend, expected.BANDS):
                    self.assertTrue(shown, f"the {name} band's entry is not shown")
                    self.assertTrue(words.lower().startswith(name), words)
                    bounds = [said(b) for b in (bottom, top) if b is not None]
                    self.assertEqual(re.findall(r"[\u2212-]?[0-9]+\.[0-9]+", words), bounds, words)
                    bottom = top
                # What the drawing's text says the program draws, a sighted
                # visitor reads on the page too.
                described = self.browser.wait_for(f"{DRAWING_TEXT}.indexOf('turned') >= 0 && {DRAWING_TEXT}",
                                                  "the view's text")
                about = self.browser.evaluate("document.querySelector('.about').innerText")
                self.assertIn(" ".join(about.split()[-6:]), described, "the program's own sentence")
                self.assertEqual(self.browser.evaluate("getComputedStyle(document.getElementById('canvas')).cursor"),
                                 "grab", "the drawing's cursor")
                self.assertIn("mouse", self.browser.evaluate("document.querySelector('.help').innerText"))


class TargetsTest(PageTestCase):

    def assert_fit_a_finger(self, state):
        for name, width, height in self.browser.evaluate(CONTROLS):
            with self.subTest(state=state, control=name):
                self.assertGreaterEqual(min(width, height), FINGER, f"{width} x {height}")

    def test_every_control_fits_a_finger_at_the_start_after_escape_and_with_the_drawing_lost(self):
        self.browser.set_window(*WINDOW)
        self.open(DEFAULT)
        self.assert_fit_a_finger("at the start")
        self.browser.evaluate("window.tolvaneLoss = Module.ctx.getExtension('WEBGL_lose_context');"
                              " window.tolvaneLoss.loseContext()")
        self.browser.wait_for("!document.getElementById('again').hidden", "the offer to start again")
        self.assert_fit_a_finger("with the drawing lost")
        self.browser.start_again(lambda: self.browser.click("#again"))
        self.page.quit()
        self.assert_fit_a_finger("after Escape")

    def test_after_escape_the_end_and_start_again_are_in_view_wherever_the_focus_was(self):
        for focus in ("a[href]", f"button[data-key='{END}']", "#width"):
            with self.subTest(focus=focus):
                self.browser.set_window(*WINDOW)
                page = self.open(DEFAULT)
                self.browser.evaluate(f"document.querySelector({focus!r}).focus(); scrollTo(0, 0)")
                self.assertEqual(page.quit(), 0)
                for what in ("#status", "#restart"):
                    self.assertTrue(self.browser.wait_for(IN_VIEW.replace("SELECTOR", repr(what)),
                                                          f"{what} in view"))


class DarkTest(PageTestCase):

    browser_options = {"dark": True}

    def test_a_dark_system_gets_a_dark_page_and_the_programs_own_colours(self):
        self.open(DEFAULT)
        if not self.browser.evaluate("matchMedia('(prefers-color-scheme: dark)').matches"):
            self.skipTest(f"{self.browser.name} here tells pages of no dark colour scheme")
        ground, text = self.browser.evaluate(COLOURS)
        self.assertLess(luminance(ground), 0.05, f"the page's ground {ground}")
        self.assertGreaterEqual((luminance(text) + 0.05) / (luminance(ground) + 0.05), 7,
                                f"the text {text} on {ground}")
        picture = self.page.screenshot()
        self.assertEqual(picture.pixel(2, 2), (255, 255, 255), "the program's own white ground")
        self.assertGreater(sum(1 for p in picture.around(picture.width // 2, picture.height // 2, 40)
                               if p[0] > 200 and p[1] < 60 and p[2] < 60) +
                           sum(1 for p in picture.around(picture.width // 2, picture.height // 2, 40)
                               if p[2] > 200 and p[0] < 60), 0, "the bands' colours")


class PrintTest(PageTestCase):

    def test_a_print_is_the_drawing_and_its_view_on_one_page_without_controls(self):
        self.browser.set_window(*WINDOW)
        page = self.open(DEFAULT)
        page.type_key(keys("turn +X"))
        view = expected.turned(expected.START_ANGLES, keys("turn +X"))
        self.browser.wait_for(f"{DRAWING_TEXT}.indexOf('turned {view[0]:g}°') >= 0", "the view told")
        for landscape in (False, True):
            with self.subTest(landscape=landscape):
                pdf = self.browser.print_pages(landscape)
                self.assertEqual(pages(pdf), 1, "pages printed")
        self.browser.emulate_print()
        shown, canvas, copy, told = self.browser.wait_for(
            f"document.getElementById('printed').naturalWidth > 0 && {PRINTED}", "the drawing's copy")
        self.assertEqual(shown, 0, "controls printed")
        self.assertEqual((canvas, copy[0]), ("none", "block"), "the drawing printed as a copy")
        self.assertEqual(copy[1:], self.browser.evaluate("[canvas.width, canvas.height]"), "the copy's size")
        self.assertIn(f"Turned {view[0]:g}° about X and {view[1]:g}° about Y", told)


if __name__ == "__main__":
    unittest.main()
