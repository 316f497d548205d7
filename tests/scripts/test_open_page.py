"""script/run --web's last step, opening the page in the user's browser
($BROWSER, the desktop's default from its desktop entry, or x-www-browser),
started by the script, which sees it end: where there is no display, no
browser, or a browser that ends at once with a failure, one line on stderr
says which, with the page's path and the browsers it is proven in, and the
status is 1. A browser that keeps running, or that hands the page to one
already running and ends well, has shown it: status 0, and nothing said."""

import os
import shutil
import signal
import subprocess
import unittest

from tolvane_testing import scratch, settings
from tolvane_testing.programs import DEFAULT
from tolvane_testing.waiting import allowed

PAGE = f"/nowhere/build-web/{DEFAULT}.html"
# What the script may run besides the browser.
TOOLS = ("bash", "mktemp", "grep", "tail", "cut", "rm", "sed", "tr", "head", "sleep")
# Stand-ins for browsers, each noting the page it was given: one that dies
# as it starts, as Chromium does without a sandbox; one that keeps running,
# its pid noted; one that hands the page on to a browser already running.
DIES = """#!/usr/bin/env bash
echo "${@: -1}" > "${0%/*}/given"
echo "[1226/120000.000:FATAL:zygote_host_impl_linux.cc(128)] No usable sandbox!" >&2
exit 1
"""
RUNS = """#!/usr/bin/env bash
echo "${@: -1}" > "${0%/*}/given"
echo $$ > "${0%/*}/running"
exec sleep 600
"""
HANDS_ON = """#!/usr/bin/env bash
echo "${@: -1}" > "${0%/*}/given"
"""


class OpenPageTest(unittest.TestCase):

    def setUp(self):
        self.dir = scratch.folder("open-page")
        self.addCleanup(shutil.rmtree, self.dir)

    def open_page(self, browser=None, how="desktop", display=":5"):
        """Runs it with only the tools it needs on the PATH, and the browser
        set up as how says: as the desktop's default (an xdg-mime that names
        its desktop entry), as x-www-browser, or in BROWSER."""
        self.bin = os.path.join(self.dir, f"bin{len(os.listdir(self.dir))}")
        os.makedirs(self.bin)
        for tool in TOOLS:
            os.symlink(shutil.which(tool), os.path.join(self.bin, tool))
        env = {"PATH": self.bin, "HOME": self.bin, "XDG_DATA_HOME": os.path.join(self.bin, "data"),
               "XDG_DATA_DIRS": os.path.join(self.bin, "none"), "TMPDIR": self.bin}
        if browser:
            self.write(os.path.join(self.bin, "x-www-browser" if how == "x-www-browser" else "browser"),
                       browser)
        if browser and how == "desktop":
            self.write(os.path.join(self.bin, "xdg-mime"), "#!/usr/bin/env bash\necho some.desktop\n")
            entry = os.path.join(env["XDG_DATA_HOME"], "applications", "some.desktop")
            os.makedirs(os.path.dirname(entry))
            self.write(entry, f"[Desktop Entry]\nType=Application\nName=Some\n"
                              f"Exec={self.bin}/browser --new-window %U\n")
        if browser and how == "BROWSER":
            env["BROWSER"] = os.path.join(self.bin, "browser")
        if display:
            env["DISPLAY"] = display
        result = subprocess.run([os.path.join(settings.source_dir(), "script", "lib", "open-page"), "run", PAGE],
                                env=env, capture_output=True, text=True, timeout=allowed(1.5))
        running = os.path.join(self.bin, "running")
        if os.path.exists(running):
            with open(running) as pid:
                self.addCleanup(os.kill, int(pid.read()), signal.SIGKILL)
        return result

    @staticmethod
    def write(path, text):
        with open(path, "w") as out:
            out.write(text)
        os.chmod(path, 0o755)

    def given(self):
        """The page the browser was given, or None."""
        path = os.path.join(self.bin, "given")
        if not os.path.exists(path):
            return None
        with open(path) as given:
            return given.read().strip()

    def test_where_no_browser_shows_the_page_one_line_says_why_and_it_fails(self):
        for case, browser, how, display, why in [
                ("no display", RUNS, "desktop", None, "no display"),
                ("no browser", None, "desktop", ":5", "no browser is set up"),
                ("a default browser that dies", DIES, "desktop", ":5", "status 1"),
                ("an x-www-browser that dies", DIES, "x-www-browser", ":5", "status 1")]:
            with self.subTest(case=case):
                result = self.open_page(browser, how, display)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, "")
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertTrue(lines[0].startswith("run: "), "said as the user's command")
                self.assertIn(why, lines[0])
                self.assertIn(PAGE, lines[0])
                for engine in ("Chromium", "Firefox", "WebKit"):
                    self.assertIn(engine, lines[0])
                if browser is DIES:
                    self.assertIn("No usable sandbox!", lines[0])
                    self.assertEqual(self.given(), PAGE)
                if display is None:
                    self.assertIsNone(self.given(), "a browser started without a display")

    def test_a_browser_that_runs_or_hands_the_page_on_has_shown_it_quietly(self):
        for case, browser, how in [("the desktop's default, running", RUNS, "desktop"),
                                   ("BROWSER, handing it on", HANDS_ON, "BROWSER"),
                                   ("x-www-browser, running", RUNS, "x-www-browser")]:
            with self.subTest(case=case):
                result = self.open_page(browser, how)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
                self.assertEqual(self.given(), PAGE)


if __name__ == "__main__":
    unittest.main()
