"""The page for a person at the keyboard or with a screen reader, in a
browser engine (TOLVANE_BROWSER), with the engine's own key events: Tab and
Shift+Tab move through every control and the link with the focus shown,
and never reach the program; Enter and Space press a focused button,
Enter follows the focused link and Space elsewhere scrolls the page; what is typed into a size field goes into
it; every other key reaches the program wherever the focus is. The drawing
has a text alternative that tells its view, said politely once a run of
keys has ended, and the buttons have names in words with their keys."""

import json
import unittest

from tolvane_testing import expected
from tolvane_testing.expected import key_code, keys
from tolvane_testing.browser import DRAWING_TEXT, PageTestCase
from tolvane_testing.programs import DEFAULT, WIDEST

# Everything the keyboard can reach, in the page's order, each by its link,
# its key or its id.
FOCUSABLE = """Array.from(document.querySelectorAll('a[href], button:not([hidden]), input'))
    .map(function (e) { return e.getAttribute('href') || e.dataset.key || e.id; })"""
# The focused element, as FOCUSABLE names it, and whether a ring shows it.
FOCUSED = """(function (e) {
    if (!e || e === document.body) return null;
    var style = getComputedStyle(e);
    return [e.getAttribute('href') || e.dataset.key || e.id,
            style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2];
})(document.activeElement)"""
# The words the live line under the drawing says, and how often it has
# changed.
SAID = "document.getElementById('view').textContent"
WATCH_SAID = """window.tolvaneSaid = 0;
    new MutationObserver(function () { window.tolvaneSaid++; })
        .observe(document.getElementById('view'), { childList: true, characterData: true,
                                                     subtree: true });
    window.tolvaneFrameTimes = [];
    window.tolvaneAfterSwap.push(function () { window.tolvaneFrameTimes.push(performance.now()); });"""
# How long a view must stay the same to be said, in milliseconds; a run of
# keys whose frames come further apart than this (a loaded machine) is
# rightly said in as many parts. The page counts from where a frame turns
# the view, the test from where it is shown, so frames this much nearer to
# or further from that time apart may be said either way.
QUIET_MS = 500
QUIET_UNCERTAIN_MS = 100


class FocusTestCase(PageTestCase):
    """A page opened, and what the keyboard can reach on it."""

    def setUp(self):
        super().setUp()
        self.open(DEFAULT)
        self.order = self.browser.evaluate(FOCUSABLE)

    def rotations(self):
        """The two turns of the last frame drawn: about X, then about Y."""
        turns = [args[0] for name, args in self.browser.calls() if name == "glRotatef"][-2:]
        return tuple(turns)

    def tab_to(self, name):
        """Tabs from the start of the page to the control named as FOCUSABLE
        names it."""
        for _ in range(self.order.index(name) + 1):
            self.browser.key("Tab")
        self.assertEqual(self.browser.evaluate(FOCUSED)[0], name)

    def assert_one_frame_of(self, key, angles, before):
        """key, typed now, makes exactly the next frame, and it shows angles:
        so nothing typed before it made a frame of its own."""
        self.browser.key(key)
        self.browser.wait_swaps(before + 1)
        self.assertEqual(self.browser.swaps(), before + 1, "frames before this key's")
        self.assertEqual(self.rotations(), angles)

    def skip_unless_the_window_has_the_focus(self, what):
        """Firefox here has no window manager to give its window the focus,
        and in a window without it no element matches :focus and no key
        presses a button, as for a person whose browser is in the
        background."""
        if not self.browser.evaluate("document.hasFocus()"):
            self.skipTest(f"{what}: the {self.browser.name} window does not have the focus here")

    def focused_after(self, key, times):
        found = []
        for _ in range(times):
            self.browser.key(key)
            found.append(self.browser.evaluate(FOCUSED))
        return found


class KeyboardTest(FocusTestCase):

    def test_tab_and_shift_tab_go_through_every_control_and_the_link_with_the_focus_shown(self):
        self.assertEqual(len(self.order), 10, self.order)
        shown = self.browser.evaluate("document.hasFocus()")
        before = self.browser.swaps()
        self.assertEqual(self.focused_after("Tab", len(self.order)),
                         [[name, shown] for name in self.order])
        self.assertEqual(self.focused_after("Shift+Tab", len(self.order) - 1),
                         [[name, shown] for name in reversed(self.order[:-1])])
        self.focused_after("Tab", len(self.order) - 1)
        self.browser.key("Tab")
        self.assertNotEqual(self.browser.evaluate(FOCUSED), [self.order[-1], shown],
                            "the focus is trapped on the last control")
        # No Tab reached the program: the next frame is the next key's.
        self.browser.evaluate("document.activeElement.blur()")
        self.assert_one_frame_of(keys("turn +Y"), expected.turned(expected.START_ANGLES, keys("turn +Y")), before)


    def test_enter_follows_the_focused_link(self):
        # The link's activation, which is what follows it, is kept on this
        # page: the WebKit harness opens a copy of the page with no index
        # beside it.
        self.browser.evaluate("document.querySelector('a').addEventListener('click', function (e) {"
                              " window.tolvaneFollowed = e.target.getAttribute('href');"
                              " e.preventDefault(); })")
        self.tab_to("index.html")
        self.browser.key("Enter")
        self.assertEqual(self.browser.wait_for("window.tolvaneFollowed", "the link to be followed"),
                         "index.html")

    def test_what_is_typed_into_a_size_field_goes_into_it(self):
        self.tab_to("width")
        before = self.browser.swaps()
        self.browser.evaluate("document.getElementById('width').value = ''")
        self.browser.keys("800")
        self.assertEqual(self.browser.evaluate("document.getElementById('width').value"), "800")
        # A letter goes into the field too, where the size is refused.
        self.browser.key(keys("turn +X"))
        self.assertEqual(self.browser.evaluate("document.getElementById('width').value"),
                         "800" + keys("turn +X"))
        self.browser.evaluate("document.getElementById('width').value = '800'")
        # Enter in the field resizes, which is the next frame: so neither the
        # digits nor the letter made one.
        self.browser.key("Enter")
        self.browser.wait_swaps(before + 1)
        self.assertEqual(self.browser.swaps(), before + 1)
        self.assertEqual(self.page.size(), (800, expected.WINDOW_SIZE[1]))
        self.assertEqual(self.rotations(), expected.START_ANGLES)

    def test_other_keys_reach_the_program_wherever_the_focus_is(self):
        angles, before = expected.START_ANGLES, self.browser.swaps()
        for place, key in (("a", keys("turn +X")),
                           (f"#keys button[data-key='{key_code('turn -Y')}']", keys("turn +Y")),
                           ("#resize", keys("turn -X"))):
            with self.subTest(focus=place):
                self.browser.evaluate(f"document.querySelector({json.dumps(place)}).focus()")
                angles = expected.turned(angles, key)
                self.assert_one_frame_of(key, angles, before)
                before += 1


class KeyPressTest(FocusTestCase):
    """Apart, since an engine whose window has no focus here skips it."""

    def test_enter_and_space_press_a_focused_turn_button_once_each(self):
        self.skip_unless_the_window_has_the_focus("a key pressing a button")
        self.tab_to(str(key_code("turn +X")))
        before = self.browser.swaps()
        angles = expected.turned(expected.START_ANGLES, keys("turn +X"))
        self.assert_one_frame_of("Enter", angles, before)
        self.assert_one_frame_of(" ", expected.turned(angles, keys("turn +X")), before + 1)

    def test_space_on_the_page_scrolls_it_and_reaches_no_program(self):
        self.skip_unless_the_window_has_the_focus("a key scrolling the page")
        self.browser.evaluate("document.body.style.paddingBottom = '3000px';"
                              " document.activeElement.blur()")
        # Drawn taller before the key. Chromium scrolls on its compositor's
        # copy of the page, and under load that copy can still be the one
        # from before the padding, a new one waiting for its pixels: two
        # animation frames do not wait for it, and the key's scroll then
        # finds nothing to scroll. A picture of the page is taken from the
        # newest copy, so once one has been taken the key finds it taller.
        self.browser.canvas_screenshot()
        before = self.browser.swaps()
        self.browser.key(" ")
        self.browser.wait_for("scrollY > 0", "the page to scroll under Space")
        # The next frame is the next key's.
        self.assert_one_frame_of(keys("turn +Y"), expected.turned(expected.START_ANGLES, keys("turn +Y")),
                                 before)


class NamesTest(PageTestCase):

    def test_the_buttons_are_named_in_words_with_their_keys(self):
        self.open(DEFAULT)
        names = self.browser.evaluate(
            "Array.from(document.querySelectorAll('#keys button')).map(function (b) {"
            " return [b.dataset.key, b.getAttribute('aria-label') || b.textContent.trim()]; })")
        for code, name in names:
            with self.subTest(key=code):
                key = "Esc" if code == "27" else chr(int(code))
                self.assertTrue(name.endswith(f"({key})"), name)
                self.assertGreaterEqual(len(name.split()), 3, "words")
        self.assertEqual(self.browser.evaluate(
            "document.getElementById('status').getAttribute('role')"), "status")
        if self.browser.reads_accessibility_tree:
            self.assert_accessible_names(names)

    def assert_accessible_names(self, names):
        """As Chromium's accessibility tree gives them to a screen reader."""
        tree = self.browser.call("Accessibility.getFullAXTree", session=True)["nodes"]
        named = {(node.get("role", {}).get("value"), node.get("name", {}).get("value"))
                 for node in tree}
        for _, name in names:
            self.assertIn(("button", name), named)
        images = [name for role, name in named if role == "image"]
        self.assertEqual(len(images), 1, images)
        self.assertIn("sine wave", images[0])

    def test_the_drawing_tells_its_view_once_a_run_of_keys_has_ended(self):
        self.open(WIDEST)
        start = expected.START_ANGLES
        self.assertIn(f"turned {start[0]:g}° about X and {start[1]:g}° about Y",
                      self.browser.evaluate(DRAWING_TEXT))
        self.assertEqual(self.browser.evaluate(SAID), "", "said at the start")
        self.browser.evaluate(WATCH_SAID)
        angles = start
        before = self.browser.swaps()
        self.browser.keys(keys(("turn +X", 3)))
        self.browser.wait_swaps(before + 1)
        for key in keys(("turn +X", 3)):
            angles = expected.turned(angles, key)
        words = f"{angles[0]:g}° about X and {angles[1]:g}° about Y"
        self.browser.wait_for(f"document.getElementById('view').textContent.indexOf("
                              f"{json.dumps(words)}) >= 0", "the view to be said")
        self.assertIn(words, self.browser.evaluate(DRAWING_TEXT))
        times = self.browser.evaluate("window.tolvaneFrameTimes")
        gaps = [later - earlier for earlier, later in zip(times, times[1:])]
        fewest = 1 + sum(gap > QUIET_MS + QUIET_UNCERTAIN_MS for gap in gaps)
        most = 1 + sum(gap >= QUIET_MS - QUIET_UNCERTAIN_MS for gap in gaps)
        parts = self.browser.evaluate("window.tolvaneSaid")
        self.assertIn(parts, range(fewest, most + 1),
                      f"said other than once for each run of the three keys' frames, at {times} ms")
        # A key that turns nothing draws a frame that says nothing new; the
        # next turn is said, and only it.
        self.page.type_key("1")
        angles = expected.turned(angles, keys("turn +Y"))
        self.page.type_key(keys("turn +Y"))
        words = f"{angles[0]:g}° about X and {angles[1]:g}° about Y"
        self.browser.wait_for(f"document.getElementById('view').textContent.indexOf("
                              f"{json.dumps(words)}) >= 0", "the next view to be said")
        self.assertEqual(self.browser.evaluate("window.tolvaneSaid"), parts + 1)

    def test_a_view_that_stayed_its_half_second_is_told_though_its_timer_runs_late(self):
        # As on a loaded machine, where the page drew the next frame before
        # it ran the timer that was due: here each timer of half a second is
        # held back ten times as long.
        self.open(WIDEST)
        self.browser.evaluate(WATCH_SAID)
        self.browser.evaluate("(function (timeout) { window.setTimeout = function (f, ms) {"
                              " return timeout.call(window, f, ms === 500 ? 5000 : ms); }; })(window.setTimeout)")
        angles = expected.START_ANGLES
        said = []
        for key in keys(("turn +X", 2)):
            if said:
                self.browser.wait_for("performance.now() - window.tolvaneFrameTimes[window.tolvaneFrameTimes.length - 1]"
                                      f" > {QUIET_MS + QUIET_UNCERTAIN_MS}", "the view to stay")
            self.page.type_key(key)
            angles = expected.turned(angles, key)
            said.append(f"{angles[0]:g}° about X and {angles[1]:g}° about Y")
        self.browser.wait_for(f"{SAID}.indexOf({json.dumps(said[0])}) >= 0", "the view that stayed to be said")
        self.assertEqual(self.browser.evaluate("window.tolvaneSaid"), 1, "said before the last view's time")
        self.browser.wait_for(f"{SAID}.indexOf({json.dumps(said[1])}) >= 0", "the last view to be said")
        self.assertEqual(self.browser.evaluate("window.tolvaneSaid"), 2)


if __name__ == "__main__":
    unittest.main()
