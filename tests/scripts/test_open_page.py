"""script/run --web's last step, opening the page: in the desktop's browser
through xdg-open where there is one, and otherwise (no display, no browser,
a browser that dies at once) one line on stderr that says no browser could
show it, with the page's path and the browsers it is proven in, status 1 and
nothing of xdg-open's own on the terminal."""

import os
import shutil
import subprocess
import unittest

from tolvane_testing import scratch, settings
from tolvane_testing.programs import NAMES
from tolvane_testing.waiting import allowed

PAGE = f"/nowhere/build-web/{NAMES[0]}.html"
# Stand-ins for xdg-open: one that finds no browser, as xdg-utils does on a
# machine without one, and one that opens the page (it notes what it got).
NO_BROWSER = """#!/usr/bin/env bash
for n in {1..20}; do echo "xdg-open: x-www-browser: not found" >&2; done
exit 3
"""
OPENS = """#!/usr/bin/env bash
echo "$1" > "${0%/*}/opened"
"""
# One whose browser dies as it starts: xdg-open passes on its status.
DIES = """#!/usr/bin/env bash
echo "Trace/breakpoint trap (core dumped)" >&2
exit 133
"""


class OpenPageTest(unittest.TestCase):

    def setUp(self):
        self.dir = scratch.folder("open-page")
        self.addCleanup(shutil.rmtree, self.dir)

    def open_page(self, xdg_open=None, display=":5"):
        """Runs it with only bash on the PATH, and xdg-open if given."""
        self.bin = os.path.join(self.dir, f"bin{len(os.listdir(self.dir))}")
        os.makedirs(self.bin)
        os.symlink(shutil.which("bash"), os.path.join(self.bin, "bash"))
        if xdg_open:
            path = os.path.join(self.bin, "xdg-open")
            with open(path, "w") as script:
                script.write(xdg_open)
            os.chmod(path, 0o755)
        env = {"PATH": self.bin, "HOME": self.dir}
        if display:
            env["DISPLAY"] = display
        return subprocess.run([os.path.join(settings.source_dir(), "script", "lib", "open-page"), PAGE],
                              env=env, capture_output=True, text=True, timeout=allowed(1.5))

    def test_without_a_browser_that_shows_it_one_line_says_so_and_it_fails(self):
        for case, xdg_open, display in [("no display", OPENS, None),
                                        ("no xdg-open", None, ":5"),
                                        ("no browser", NO_BROWSER, ":5"),
                                        ("a browser that dies", DIES, ":5")]:
            with self.subTest(case=case):
                result = self.open_page(xdg_open, display)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, "")
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn("no browser could show the page", lines[0])
                self.assertIn(PAGE, lines[0])
                for engine in ("Chromium", "Firefox", "WebKit"):
                    self.assertIn(engine, lines[0])
                self.assertFalse(os.path.exists(os.path.join(self.bin, "opened")))

    def test_on_a_desktop_the_browser_opens_the_page_quietly(self):
        result = self.open_page(OPENS)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        with open(os.path.join(self.bin, "opened")) as opened:
            self.assertEqual(opened.read().strip(), PAGE)


if __name__ == "__main__":
    unittest.main()
