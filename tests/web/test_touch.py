"""The page on a phone, in a browser engine (TOLVANE_BROWSER): held upright
or on its side, the whole drawing and the buttons that turn it are on the
screen at once, the drawing scaled down in its proportions, which the
program hears of as a resize; the button that ends the program stands well
apart from the others, and every control and the link is large enough for
a finger. A finger dragged over the drawing turns the surface in the
program's own steps, by its keys, with nothing logged, and neither scrolls
nor zooms the page, which scrolls as usual under a finger elsewhere; two
fingers on it zoom the page as anywhere else, and turn nothing."""

import unittest

from tolvane_testing import expected
from tolvane_testing.expected import key_code, keys
from tolvane_testing.browser import PageTestCase
from tolvane_testing.programs import DEFAULT

# The phones: upright and on its side, in CSS pixels.
PHONES = {"upright": (390, 844), "on its side": (844, 390)}
# The least a fingertip hits reliably, and the least room around the end.
FINGER = 44
APART = 16
# A drag's 15-degree step, in CSS pixels.
DRAG_STEP = 30
# Where each button and the link is: [x, y, width, height], by its key or href.
TARGETS = """Array.from(document.querySelectorAll('a[href], button:not([hidden]), input'))
    .map(function (e) { var r = e.getBoundingClientRect();
                        return [e.getAttribute('href') || e.dataset.key || e.id,
                                [r.x, r.y, r.width, r.height]]; })"""
TURNS = tuple(str(key_code(turn)) for turn in expected.TURNS)
END = "27"
# Makes the page taller than the screen, and keeps, for every touch move,
# whether the page's own listeners cancelled it.
SCROLLABLE = """document.body.style.paddingBottom = '3000px';
    window.tolvaneCancelled = [];
    window.addEventListener('touchmove', function (event) {
        window.tolvaneCancelled.push(event.defaultPrevented); }, { passive: true });"""


def gap(a, b):
    """The distance between two boxes, [x, y, width, height]; 0 where they meet."""
    dx = max(b[0] - (a[0] + a[2]), a[0] - (b[0] + b[2]), 0)
    dy = max(b[1] - (a[1] + a[3]), a[1] - (b[1] + b[3]), 0)
    return (dx * dx + dy * dy) ** 0.5


class PhoneTest(PageTestCase):

    browser_options = {"touch": True}

    def test_upright_and_on_its_side_the_drawing_and_its_buttons_are_on_the_screen(self):
        wide, high = expected.WINDOW_SIZE
        for held, size in PHONES.items():
            with self.subTest(held=held):
                if held == "on its side" and not self.browser.touch_pointer:
                    self.skipTest(f"{self.browser.name} has no phone on its side to show, with"
                                  f" a finger for its pointer: {self.browser.touch_pointer_missing}")
                self.browser.set_viewport(*size)
                page = self.open(DEFAULT)
                inner = self.browser.evaluate("[innerWidth, innerHeight]")
                width, height = page.size()
                self.assertLess(width, wide, "the drawing was not scaled down")
                self.assertAlmostEqual(width / height, wide / high, delta=2 / height,
                                       msg="the drawing's proportions")
                # The program heard of it as a resize, and drew at the size.
                viewports = [args for name, args in page.calls() if name == "glViewport"]
                self.assertEqual(viewports[-1], (0, 0, width, height))
                targets = dict(self.browser.evaluate(TARGETS))
                for name, box in [("the drawing", self.browser.rect("#canvas"))] + \
                        [(f"the button for {key}", targets[key]) for key in TURNS]:
                    self.assertTrue(box[0] >= 0 and box[1] >= 0 and box[0] + box[2] <= inner[0]
                                    and box[1] + box[3] <= inner[1],
                                    f"{name} at {box} is off the {inner} screen")
                self.assertLessEqual(self.browser.evaluate("document.documentElement.scrollWidth"),
                                     inner[0], "the page is wider than the phone")
                if held == "upright":
                    # The turn buttons in pairs, a row about each axis.
                    rows = [targets[key][1] for key in TURNS]
                    self.assertEqual((rows[0] == rows[1], rows[2] == rows[3], rows[0] < rows[2]),
                                     (True, True, True), f"the turn buttons' rows: {rows}")

    def test_every_target_fits_a_finger_and_the_end_stands_apart(self):
        for held, size in PHONES.items():
            with self.subTest(held=held):
                self.browser.set_viewport(*size)
                self.open(DEFAULT)
                targets = self.browser.evaluate(TARGETS)
                for name, box in targets:
                    self.assertGreaterEqual(min(box[2], box[3]), FINGER, f"{name}: {box}")
                end = dict(targets)[END]
                for name, box in targets:
                    if name != END:
                        self.assertGreaterEqual(gap(end, box), APART, f"the end and {name}")


class DragTest(PageTestCase):

    browser_options = {"touch": True}

    def setUp(self):
        super().setUp()
        self.browser.set_viewport(*PHONES["upright"])
        self.page = self.open(DEFAULT)
        self.browser.evaluate(SCROLLABLE)
        self.centre = self.browser.centre("#canvas")

    def turns(self):
        return tuple(args[0] for name, args in self.browser.calls() if name == "glRotatef")[-2:]

    def drag_over_the_drawing(self, dx, dy):
        x, y = self.centre
        before = self.browser.swaps()
        self.browser.drag((x - dx / 2, y - dy / 2), (x + dx / 2, y + dy / 2))
        self.browser.wait_swaps(before + 1)
        self.page.type_key("1")  # a key with no action: its frame comes after the drag's

    def test_a_drag_turns_the_surface_in_its_steps_with_nothing_logged(self):
        # Right, then up, by a step and a half more than whole steps: across
        # about Y, up about X, the way the keys turn it.
        angles = expected.START_ANGLES
        for dx, dy, turns in ((3.5 * DRAG_STEP, 0, keys(("turn +Y", 3))),
                              (0, -2.5 * DRAG_STEP, keys(("turn -X", 2))),
                              (-1.5 * DRAG_STEP, 1.5 * DRAG_STEP, keys("turn -Y", "turn +X"))):
            with self.subTest(drag=(dx, dy)):
                self.drag_over_the_drawing(dx, dy)
                for key in turns:
                    angles = expected.turned(angles, key)
                self.assertEqual(self.turns(), angles)
        self.assertEqual(self.browser.evaluate("window.tolvaneConsole"), [])
        logged = self.browser.logged()
        if logged is not None:
            self.assertEqual(logged, [], "the browser's own messages")

    def test_a_drag_that_ends_on_the_end_button_does_not_press_it(self):
        end = self.browser.centre(f"button[data-key='{END}']")
        before = self.browser.swaps()
        self.browser.drag(self.centre, end)
        self.browser.wait_swaps(before + 1)  # the drag's turns
        self.page.type_key("1")  # still running: a key still draws
        self.assertEqual(self.browser.evaluate("Module.exitStatus === undefined"), True)

    def test_the_page_stays_still_under_a_drag_on_the_drawing_and_scrolls_elsewhere(self):
        self.drag_over_the_drawing(0, -4 * DRAG_STEP)
        self.assertEqual(self.browser.evaluate("scrollY"), 0, "the page scrolled")
        cancelled = self.browser.evaluate("window.tolvaneCancelled")
        if not cancelled:
            self.skipTest(f"{self.browser.name} sends no touch events for its touch input")
        self.assertEqual(set(cancelled), {True}, "touch moves left to the page")
        # Below the drawing and the controls, the page's own ground: the
        # page leaves the touches there to the browser, which scrolls.
        inner = self.browser.evaluate("[innerWidth, innerHeight]")
        self.browser.evaluate("window.tolvaneCancelled = []")
        self.browser.drag((inner[0] / 2, inner[1] - 40), (inner[0] / 2, inner[1] - 340))
        self.assertEqual(set(self.browser.wait_for("window.tolvaneCancelled.length &&"
                                                   " window.tolvaneCancelled", "the touch moves")),
                         {False}, "touch moves off the drawing cancelled")
        if self.browser.touch_scrolls:
            self.browser.wait_for("scrollY > 0", "the page to scroll under a finger")


class PinchTest(PageTestCase):

    def test_two_fingers_on_the_drawing_zoom_the_page_and_turn_nothing(self):
        self.browser.set_viewport(*PHONES["upright"])
        page = self.open(DEFAULT)
        self.browser.pinch(self.browser.centre("#canvas"), 2.5)
        self.browser.wait_for("visualViewport.scale > 1.5", "the page to zoom under two fingers")
        page.type_key("1")  # a key with no action: its frame comes after any of the pinch's
        turns = tuple(args[0] for name, args in self.browser.calls() if name == "glRotatef")[-2:]
        self.assertEqual(turns, expected.START_ANGLES, "the pinch turned the surface")


if __name__ == "__main__":
    unittest.main()
