"""The pages against axe-core's rules for WCAG 2.2 at levels A and AA, in a
browser engine (TOLVANE_BROWSER): each program's page at the start, after
Escape, and on a system that prefers a dark scheme, with no violation.
axe-core is the build's copy (TOLVANE_AXE), fetched from npm and checked
against its published SHA-512."""

import json
import os
import unittest

from tolvane_testing import settings
from tolvane_testing.browser import DRAWING_TEXT, PageTestCase
from tolvane_testing.programs import NAMES

RULES = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"]
# Each violation: its rule, how much it matters, and where.
VIOLATIONS = f"""axe.run(document, {{ runOnly: {{ type: 'tag', values: {json.dumps(RULES)} }} }})
    .then(function (results) {{ return results.violations.map(function (v) {{
        return [v.id, v.impact, v.nodes.map(function (n) {{ return n.target.join(' '); }})]; }}); }})"""


def axe_source():
    path = settings.setting("AXE")
    if not os.path.isfile(path):
        raise unittest.SkipTest(path or "TOLVANE_AXE names no axe-core")
    with open(path, encoding="utf-8") as source:
        return source.read()


class AccessibilityTest(PageTestCase):

    def violations(self):
        self.browser.evaluate(self.axe + "\n;true")
        return self.browser.evaluate(VIOLATIONS)

    def check_states(self):
        for program in NAMES:
            with self.subTest(program=program, state="at the start"):
                self.open(program)
                self.browser.wait_for(f"{DRAWING_TEXT}.indexOf('turned') >= 0", "the view's text")
                self.assertEqual(self.violations(), [])
            with self.subTest(program=program, state="after Escape"):
                self.page.quit()
                self.browser.wait_for("!document.getElementById('restart').hidden", "Start again")
                self.assertEqual(self.violations(), [])

    def test_the_pages_break_no_wcag_2_2_aa_rule_at_the_start_or_after_escape(self):
        self.axe = axe_source()
        self.check_states()


class DarkAccessibilityTest(AccessibilityTest):

    browser_options = {"dark": True}

    def test_the_pages_break_no_wcag_2_2_aa_rule_at_the_start_or_after_escape(self):
        self.axe = axe_source()
        if not self.browser.evaluate("matchMedia('(prefers-color-scheme: dark)').matches"):
            self.skipTest(f"{self.browser.name} here tells pages of no dark colour scheme")
        self.check_states()


if __name__ == "__main__":
    unittest.main()
