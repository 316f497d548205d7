"""A lost GL context, in a browser engine (TOLVANE_BROWSER), as a GPU reset
or a phone short of memory loses it, through WEBGL_lose_context: the page
says so at once and its controls wait; when the context comes back, the
page starts again by itself with the same view, angles and size, and the
same picture; and when it does not, the page offers to start again so."""

import unittest

from tolvane_testing import expected
from tolvane_testing.expected import keys
from tolvane_testing.browser import PageTestCase
from tolvane_testing.waiting import allowed
from tolvane_testing.programs import WIDEST
from tolvane_testing.images import picture_difference

STATUS = "document.getElementById('status').textContent"
CONTROLS_DISABLED = ("Array.from(document.querySelectorAll('.controls button, .controls input'))"
                     ".every(function (c) { return c.disabled; })")
# Loses the context, keeping the extension that gives it back.
LOSE = ("window.tolvaneLoss = Module.ctx.getExtension('WEBGL_lose_context');"
        " window.tolvaneLoss.loseContext()")
# Back to a view shown before (a turn about Y and back), which the page
# keeps no longer, and on to new ones.
KEYS = keys("turn +X", "turn +Y", "turn -Y", "turn +Y", "turn -X")
SIZE = (500, 300)


class LostContextTest(PageTestCase):

    def turn_and_resize(self):
        """A view that is not the start's, and its picture."""
        page = self.open(WIDEST)
        for key in KEYS:
            page.type_key(key)
        page.resize(*SIZE)
        return page.screenshot()

    def lose(self):
        self.browser.evaluate(LOSE)
        # At once: within a quarter of an ordinary wait.
        said = self.browser.wait_for(f"{STATUS}.indexOf('lost') >= 0 && {STATUS}", "the loss to be said",
                                     timeout=allowed(0.25))
        self.assertIn("coming back", said)
        self.assertTrue(self.browser.evaluate(CONTROLS_DISABLED), "the controls wait")

    def assert_same_view_again(self, picture):
        """The page has started again, and shows the view and the picture of
        before the loss."""
        angles = expected.START_ANGLES
        for key in KEYS:
            angles = expected.turned(angles, key)
        self.browser.wait_for(
            f"Module.tolvaneWindowSize().join() === '{SIZE[0]},{SIZE[1]}' &&"
            " (function (turns) { return turns.length >= 2 &&"
            f" turns[turns.length - 2] === {angles[0]} && turns[turns.length - 1] === {angles[1]};"
            " })(window.tolvaneCalls.filter(function (c) { return c[0] === 'glRotatef'; })"
            ".map(function (c) { return c[1][0]; }))", "the same view")
        self.assertIsNone(picture_difference(self.page.screenshot(), picture), "the picture")
        self.assertEqual(self.browser.evaluate(STATUS), "")
        self.assertFalse(self.browser.evaluate(CONTROLS_DISABLED), "the controls enabled")

    def test_the_same_view_comes_back_with_the_context(self):
        picture = self.turn_and_resize()
        self.lose()
        self.browser.start_again("window.tolvaneLoss.restoreContext()")
        self.assert_same_view_again(picture)

    def test_a_context_that_stays_lost_is_offered_to_start_again(self):
        picture = self.turn_and_resize()
        self.lose()
        self.browser.wait_for("!document.getElementById('again').hidden", "the offer to start again")
        self.assertIn("not come back", self.browser.evaluate(STATUS))
        self.browser.start_again(lambda: self.browser.click("#again"))
        self.assert_same_view_again(picture)


if __name__ == "__main__":
    unittest.main()
