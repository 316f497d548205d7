"""Where the focus goes, and what the drawing says, when the program can do
no more for a while or for good, in a browser engine (TOLVANE_BROWSER):
Escape on a button moves the focus to Start again, which starts the program
at its first view with the focus back where it was; a lost drawing moves
the focus to the line that says so, and the page that starts again has the
focus and the fields as they were. The drawing's text says that it ended
or was lost, and each program's describes its own drawing, as the index
does."""

import json
import os
import re
import unittest

from tolvane_testing import expected
from tolvane_testing.expected import keys
from tolvane_testing.browser import DRAWING_TEXT, LAST_TURNS, PageTestCase, web_dir
from tolvane_testing.programs import DEFAULT, NAMES

FOCUSED = "document.activeElement.id || document.activeElement.dataset.key || null"
FIELDS = "['width', 'height'].map(function (id) { return document.getElementById(id).value; })"
END = str(27)


def index_descriptions():
    """What the index says each program draws."""
    with open(os.path.join(web_dir(), "index.html"), encoding="utf-8") as index:
        return dict(re.findall(r'<li>(?:<img [^>]*>)?<a href="(\w+)\.html">[^<]*</a>: ([^<]+)</li>', index.read()))


class FocusTest(PageTestCase):

    def focus(self, selector):
        self.browser.evaluate(f"document.querySelector({json.dumps(selector)}).focus()")

    def test_escape_on_a_button_moves_the_focus_to_start_again_at_the_first_view(self):
        page = self.open(DEFAULT)
        page.type_key(keys("turn +X"))
        self.focus(f"button[data-key='{END}']")
        self.assertEqual(page.quit(), 0)
        self.assertEqual(self.browser.evaluate(FOCUSED), "restart")
        self.assertTrue(self.browser.evaluate("document.getElementById('restart').offsetWidth > 0"))
        # Still so once a view the s made would have been told (half a
        # second after it), which must not come after the end.
        self.browser.evaluate(f"setTimeout(function () {{ window.tolvaneLabelLater = {DRAWING_TEXT}; }}, 600)")
        later = self.browser.wait_for("window.tolvaneLabelLater", "the drawing's text after the end")
        self.assertIn("ended", later)
        self.assertNotIn("turned", later)
        self.browser.start_again("document.getElementById('restart').click()")
        self.assertEqual(tuple(self.browser.wait_for(f"{LAST_TURNS}.length == 2 && {LAST_TURNS}", "a view")),
                         expected.START_ANGLES)
        self.assertEqual(self.browser.evaluate("Module.exitStatus === undefined"), True)
        self.assertEqual(self.browser.evaluate(FOCUSED), END, "the focus after starting again")
        self.assertTrue(self.browser.evaluate("document.getElementById('restart').hidden"))

    def test_a_lost_drawing_has_the_focus_on_its_line_and_back_as_it_was_after(self):
        page = self.open(DEFAULT)
        self.browser.evaluate("document.getElementById('width').value = '500';"
                              "document.getElementById('height').value = '300';"
                              "document.getElementById('resize').click()")
        self.browser.wait_for("Module.tolvaneWindowSize().join() === '500,300'", "the new size")
        page.type_key(keys("turn +Y"))
        self.focus("#resize")
        self.browser.evaluate("window.tolvaneLoss = Module.ctx.getExtension('WEBGL_lose_context');"
                              " window.tolvaneLoss.loseContext()")
        self.browser.wait_for(f"({FOCUSED}) === 'status'", "the focus on the line that says why")
        self.assertIn("lost", self.browser.evaluate(DRAWING_TEXT))
        self.assertNotIn("turned", self.browser.evaluate(DRAWING_TEXT))
        self.browser.start_again("window.tolvaneLoss.restoreContext()")
        self.browser.wait_for(f"{LAST_TURNS}.join() === "
                              f"'{','.join(f'{a:g}' for a in expected.turned(expected.START_ANGLES, keys('turn +Y')))}'",
                              "the same view")
        self.assertEqual(self.browser.evaluate(FIELDS), ["500", "300"])
        self.assertEqual(self.browser.evaluate(FOCUSED), "resize")

    def test_each_programs_drawing_is_described_as_the_index_describes_it(self):
        described = index_descriptions()
        self.assertEqual(sorted(described), sorted(NAMES))
        labels = {}
        for program in NAMES:
            with self.subTest(program=program):
                self.open(program)
                labels[program] = self.browser.wait_for(
                    f"{DRAWING_TEXT}.indexOf('turned') >= 0 && {DRAWING_TEXT}", "the view's text")
                self.assertIn(described[program], labels[program])
        self.assertEqual(len(set(labels.values())), len(NAMES), "programs described alike")


if __name__ == "__main__":
    unittest.main()
