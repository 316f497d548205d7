"""What a person or an address gives the page, in a browser engine
(TOLVANE_BROWSER), refused where the page could not have meant it: a size
outside the fields' bounds or not a whole number is said beside its field,
which is marked invalid, and the drawing keeps its size; a #replay= address
the page did not write starts the program at its first view with one line
that says so, and sizes in one it did are held to the fields' bounds; and
the single-letter keys, which act wherever the focus is, can be turned off,
leaving the buttons and Escape."""

import json
import unittest
from urllib.parse import quote

from tolvane_testing import expected
from tolvane_testing.expected import key_code, keys
from tolvane_testing.browser import LAST_TURNS, PageTestCase, page_url
from tolvane_testing.programs import DEFAULT

FIELDS = ("width", "height")
# Sizes the fields refuse, as they would be typed: out of bounds, empty, not
# whole, and numbers or words that are not digits alone, which one engine's
# number parsing or another's would take.
REFUSED = ("0", "-1", "", "4097", "1.5", "1e9", "1e3", "0x10", "12px", "+12", "abc")
LARGEST = expected.LARGEST_PAGE_SIZE
WINDOW = "Module.tolvaneWindowSize()"
# The line that says at what size the drawing is shown, where it is shown.
SHOWN = ("(function (line) { return line.offsetHeight > 0 ? line.textContent : ''; })"
         "(document.getElementById('shown'))")
# The two turns of the last frame drawn.


def field_state(field):
    """A field's value, whether it is marked invalid, and the words tied to it."""
    return f"""(function (field) {{
        var tied = document.getElementById(field.getAttribute('aria-describedby'));
        return [field.value, field.getAttribute('aria-invalid'),
                tied && tied.offsetHeight > 0 ? tied.textContent : ''];
    }})(document.getElementById({json.dumps(field)}))"""


class SizeFieldsTest(PageTestCase):

    def setUp(self):
        super().setUp()
        self.open(DEFAULT)

    def resize_to(self, values):
        for field, value in zip(FIELDS, values):
            self.browser.evaluate(f"document.getElementById({json.dumps(field)}).value = "
                                  f"{json.dumps(value)}")
        self.browser.evaluate("document.getElementById('resize').click()")

    def test_a_size_outside_the_bounds_or_not_whole_is_refused_beside_its_field(self):
        for n, field in enumerate(FIELDS):
            for value in REFUSED:
                with self.subTest(field=field, value=value):
                    values = ["640", "480"]
                    values[n] = value
                    before = self.browser.swaps()
                    self.resize_to(values)
                    _, invalid, said = self.browser.evaluate(field_state(field))
                    self.assertEqual(invalid, "true")
                    self.assertIn(field.capitalize(), said)
                    self.assertIn(f"1 to {LARGEST}", said)
                    self.assertEqual(self.browser.evaluate("document.activeElement.id"), field)
                    other = self.browser.evaluate(field_state(FIELDS[1 - n]))
                    self.assertEqual(other[1:], ["false", ""], "the other field refused too")
                    # The next frame is a key's that turns nothing: none came
                    # for the refused size, nor any at another size.
                    self.browser.evaluate("document.activeElement.blur()")
                    self.page.type_key("1")
                    self.assertEqual(self.browser.swaps(), before + 1, "a frame for a refused size")
                    self.assertEqual(tuple(self.browser.evaluate(WINDOW)), expected.WINDOW_SIZE)
        # A size within them is taken, and what was said goes.
        self.resize_to(["500", "300"])
        self.browser.wait_for(f"{WINDOW}.join() === '500,300'", "the new size")
        for field in FIELDS:
            self.assertEqual(self.browser.evaluate(field_state(field))[1:], ["false", ""])

    def test_the_fields_are_labelled_by_the_words_they_show(self):
        for field in FIELDS:
            label = self.browser.evaluate(
                f"(function (l) {{ return l && l.offsetWidth > 0 ? l.textContent : null; }})"
                f"(document.querySelector(\"label[for='{field}']\"))")
            self.assertEqual(label, field.capitalize())
            self.assertIsNone(self.browser.evaluate(
                f"document.getElementById({json.dumps(field)}).getAttribute('aria-label')"),
                "a name other than the label's")


class ReplayTest(PageTestCase):

    # Addresses the page never writes: not JSON, JSON cut off, a broken
    # %-escape, an Escape, a key that is no key code, no list.
    MALFORMED = {"garbage": "xyz", "cut off": quote("[[83,0],[87"), "bad escape": "%5B%E0%A4%A",
                 "escape": quote("[[27,0]]"), "no key code": quote('[["s",0]]'),
                 "not a list": quote('{"size":[1,2]}')}

    def open_replay(self, fragment, n):
        """The first program's page opened anew (a query of its own each
        time, so that a fragment alone does not keep the document)."""
        return self.open(DEFAULT, page_url(DEFAULT, f"?replay-case={n}") + "#replay=" + fragment)

    def test_a_malformed_replay_starts_the_program_at_its_first_view_and_says_so(self):
        for n, (case, fragment) in enumerate(self.MALFORMED.items()):
            with self.subTest(case=case):
                self.open_replay(fragment, n)
                self.assertEqual(self.browser.evaluate("location.hash"), "", "the fragment kept")
                self.assertEqual(tuple(self.browser.evaluate(LAST_TURNS)), expected.START_ANGLES)
                self.assertEqual(tuple(self.browser.evaluate(WINDOW)), expected.WINDOW_SIZE)
                self.assertEqual(self.browser.evaluate("document.getElementById('status').textContent"),
                                 "", "the program did not run")
                said = self.browser.evaluate("window.tolvaneConsole")
                self.assertEqual([level for level, _ in said], ["warn"], said)
                self.assertIn("first view", said[0][1])
                self.page.type_key(keys("turn +X"))  # and it runs
                self.assertEqual(tuple(self.browser.evaluate(LAST_TURNS)),
                                 expected.turned(expected.START_ANGLES, keys("turn +X")))

    def test_a_replay_is_given_again_with_its_sizes_held_to_the_bounds(self):
        for n, (size, held) in enumerate((((500, 300), (500, 300)), ((1, 100000), (1, LARGEST)),
                                          ((0, -5), (1, 1)), ((99999, -4), (LARGEST, 1)))):
            with self.subTest(size=size):
                replay = [[expected.key_code("turn +X"), 0], ["size", *size]]
                self.open_replay(quote(json.dumps(replay)), len(self.MALFORMED) + n)
                turned = list(expected.turned(expected.START_ANGLES, expected.keys("turn +X")))
                self.browser.wait_for(f"Module.tolvaneSizeWanted().join() === '{held[0]},{held[1]}' && "
                                      f"{LAST_TURNS}.join() === {json.dumps(','.join(f'{a:g}' for a in turned))}",
                                      "the replayed view")
                self.assertEqual(self.browser.evaluate("window.tolvaneConsole"), [])
                # The fields say the size given, and where the drawing is
                # smaller, a line says at what size it is shown.
                self.assertEqual([self.browser.evaluate(field_state(f))[0] for f in FIELDS],
                                 [str(held[0]), str(held[1])], "the fields")
                shown = self.browser.evaluate(WINDOW)
                line = self.browser.evaluate(SHOWN)
                if tuple(shown) == held:
                    self.assertEqual(line, "", "a line for a drawing at the size given")
                else:
                    self.assertIn(f"{shown[0]} × {shown[1]}", line, "the size it is shown at")
                    self.assertIn(f"{held[0]} × {held[1]}", line, "the size given")


class LetterKeysTest(PageTestCase):

    def test_the_letter_keys_can_be_turned_off_leaving_the_buttons_and_escape(self):
        page = self.open(DEFAULT)
        switch = "document.getElementById('letters')"
        self.assertTrue(self.browser.evaluate(f"{switch}.checked"), "the letter keys start off")
        self.assertTrue(self.browser.evaluate(f"{switch}.offsetWidth > 0 && "
                                              f"document.querySelector(\"label[for='letters']\")"
                                              ".offsetWidth > 0"), "the switch is not shown")
        self.browser.evaluate(f"{switch}.click(); {switch}.blur()")
        before = self.browser.swaps()
        self.browser.keys(keys("turn +X", "turn +Y") + "1")
        self.browser.settle()
        # The next frame is the button's: no letter made one, nor turned.
        self.browser.evaluate(f"document.querySelector(\"button[data-key='{key_code('turn +X')}']\").click()")
        self.browser.wait_swaps(before + 1)
        self.browser.settle()
        self.assertEqual(self.browser.swaps(), before + 1, "frames for the letters")
        angles = expected.turned(expected.START_ANGLES, keys("turn +X"))
        self.assertEqual(tuple(self.browser.evaluate(LAST_TURNS)), angles, "the letters turned it")
        # On again, the letters turn the surface.
        self.browser.evaluate(f"{switch}.click(); {switch}.blur()")
        page.type_key(keys("turn +Y"))
        self.assertEqual(tuple(self.browser.evaluate(LAST_TURNS)), expected.turned(angles, keys("turn +Y")))
        # Off, Escape still ends the program.
        self.browser.evaluate(f"{switch}.click(); {switch}.blur()")
        self.assertEqual(page.quit(), 0)

    def test_with_the_focus_on_the_switch_the_letters_and_escape_reach_the_program(self):
        page = self.open(DEFAULT)
        self.browser.evaluate("document.getElementById('letters').focus()")
        page.type_key(keys("turn +X"))
        self.assertEqual(tuple(self.browser.evaluate(LAST_TURNS)),
                         expected.turned(expected.START_ANGLES, keys("turn +X")))
        self.assertTrue(self.browser.evaluate("document.getElementById('letters').checked"),
                        "the letter flipped the switch")
        self.assertEqual(page.quit(), 0)


if __name__ == "__main__":
    unittest.main()
