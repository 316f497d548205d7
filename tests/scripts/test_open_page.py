"""script/run --web's last step, opening the page in the user's browser,
started by the script, which sees it end. It tries each command of
$BROWSER, the desktop's default from its desktop entry, x-www-browser and
the browsers the page is proven in, in that order, until one shows it, and
says in one line which did. Where none can (no display, no browser, every
one ending at once with a failure), its first line says so with the page's
path, short lines follow with each browser's whole reason and how to choose
one, and the status is 1. A browser that keeps running, or that hands the
page to one already running and ends well, has shown it."""

import os
import shutil
import signal
import subprocess
import unittest

from tolvane_testing import scratch, settings
from tolvane_testing.programs import DEFAULT
from tolvane_testing.waiting import allowed

# In a folder with a space, as a user's clone may be.
PAGE = f"/nowhere/my clone/build-web/{DEFAULT}.html"
# What the script may run besides the browser.
TOOLS = ("bash", "mktemp", "grep", "tail", "rm", "sed", "tr", "head", "sleep", "awk", "dirname", "realpath")
# Chromium's whole message without a sandbox: longer than a line, its last
# word far past the 200th character, and a URL longer than a short line.
SANDBOX = ("[1226/120000.000:FATAL:zygote_host_impl_linux.cc(128)] No usable sandbox! Update your kernel "
           "or see https://chromium.googlesource.com/chromium/src/+/main/docs/linux/suid_sandbox_development.md "
           "for more information on developing with the SUID sandbox. If you want to live dangerously and "
           "need an immediate workaround, you can try using --no-sandbox to solve this")
# The longest line the scripts print of their own.
WIDTH = 100
# Stand-ins for browsers, each noting its name and the page it was given:
# one that dies as it starts, as Chromium does without a sandbox; one that
# keeps running, its pid noted; one that hands the page on to a browser
# already running.
NOTE = 'echo "${0##*/} ${@: -1}" >> "${0%/*}/given"\n'
DIES = f"""#!/usr/bin/env bash
{NOTE}echo "{SANDBOX}" >&2
exit 1
"""
RUNS = f"""#!/usr/bin/env bash
{NOTE}echo $$ >> "${{0%/*}}/running"
exec sleep 600
"""
HANDS_ON = f"""#!/usr/bin/env bash
{NOTE}"""


class OpenPageTest(unittest.TestCase):

    def setUp(self):
        self.dir = scratch.folder("open-page")
        self.addCleanup(shutil.rmtree, self.dir)

    def open_page(self, browsers, display=":5"):
        """Runs it with only the tools it needs on the PATH, and each browser
        set up as its role says: "desktop", the desktop's default (an
        xdg-mime that names its desktop entry); "BROWSER", the first of the
        two commands that variable lists; "x-www-browser"; or a browser the
        page is proven in, by its command's name."""
        self.bin = os.path.join(self.dir, f"bin{len(os.listdir(self.dir))}")
        os.makedirs(self.bin)
        for tool in TOOLS:
            os.symlink(shutil.which(tool), os.path.join(self.bin, tool))
        env = {"PATH": self.bin, "HOME": self.bin, "XDG_DATA_HOME": os.path.join(self.bin, "data"),
               "XDG_DATA_DIRS": os.path.join(self.bin, "none"), "TMPDIR": self.bin}
        for role, browser in browsers.items():
            command = {"desktop": "default-browser", "BROWSER": "chosen-browser"}.get(role, role)
            self.write(os.path.join(self.bin, command), browser)
            if role == "desktop":
                self.write(os.path.join(self.bin, "xdg-mime"), "#!/usr/bin/env bash\necho some.desktop\n")
                entry = os.path.join(env["XDG_DATA_HOME"], "applications", "some.desktop")
                os.makedirs(os.path.dirname(entry))
                self.write(entry, f"[Desktop Entry]\nType=Application\nName=Some\n"
                                  f"Exec={self.bin}/{command} --new-window %U\n")
            if role == "BROWSER":
                env["BROWSER"] = f"{self.bin}/{command} --new-tab %s:no-such-browser"
        if display:
            env["DISPLAY"] = display
        result = subprocess.run([os.path.join(settings.source_dir(), "script", "lib", "open-page"), "run", PAGE],
                                env=env, capture_output=True, text=True, timeout=allowed(1.5) * len(browsers or [1]))
        running = os.path.join(self.bin, "running")
        if os.path.exists(running):
            with open(running) as pids:
                for pid in pids.read().split():
                    self.addCleanup(os.kill, int(pid), signal.SIGKILL)
        return result

    @staticmethod
    def write(path, text):
        with open(path, "w") as out:
            out.write(text)
        os.chmod(path, 0o755)

    def given(self):
        """Each browser started, in order, with the page it was given."""
        path = os.path.join(self.bin, "given")
        if not os.path.exists(path):
            return []
        with open(path) as given:
            return [line.split(" ", 1) for line in given.read().splitlines()]

    def assert_lines_short_and_whole(self, said):
        for line in said.splitlines():
            self.assertLessEqual(len(line), WIDTH, f"a line longer than a terminal's: {line!r}")
        self.assertIn(" ".join(SANDBOX.split()), " ".join(said.split()), "the browser's message, whole")

    def test_where_no_browser_shows_the_page_it_says_why_for_each_and_fails(self):
        for case, browsers, display, why in [
                ("no display", {"desktop": RUNS}, None, "no display"),
                ("no browser", {}, ":5", "no browser is set up"),
                ("a default browser that dies", {"desktop": DIES}, ":5", "no browser could show"),
                ("every browser dies", {"BROWSER": DIES, "desktop": DIES, "x-www-browser": DIES,
                                        "chromium": DIES, "epiphany-browser": DIES}, ":5",
                 "no browser could show")]:
            with self.subTest(case=case):
                result = self.open_page(browsers, display)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, "")
                first, *rest = result.stderr.splitlines()
                self.assertTrue(first.startswith("run: "), "said as the user's command")
                self.assertIn(why, first)
                self.assertIn(PAGE, first)
                self.assertTrue(all(line.startswith("  ") for line in rest), result.stderr)
                for told in ("Chromium", "Firefox", "WebKit", "BROWSER="):
                    self.assertIn(told, result.stderr)
                started = [name for name, _ in self.given()]
                if display is None:
                    self.assertEqual(started, [], "a browser started without a display")
                    continue
                self.assertEqual(sorted(started), sorted(
                    {"desktop": "default-browser", "BROWSER": "chosen-browser"}.get(role, role)
                    for role in browsers), "each browser tried once")
                for name in started:
                    self.assertIn(f"{name} ended at once with status 1", " ".join(result.stderr.split()))
                if started:
                    self.assert_lines_short_and_whole(result.stderr)
                if "BROWSER" in browsers:
                    self.assertIn("no-such-browser, which BROWSER names, is not installed",
                                  " ".join(result.stderr.split()))

    def test_the_first_browser_that_shows_the_page_is_named_and_kept(self):
        # Each case with the browsers started, in order: the last showed it.
        for case, browsers, started in [
                ("the desktop's default, running", {"desktop": RUNS}, ["default-browser"]),
                ("BROWSER, handing it on", {"BROWSER": HANDS_ON, "desktop": RUNS}, ["chosen-browser"]),
                ("x-www-browser, running", {"x-www-browser": RUNS}, ["x-www-browser"]),
                ("a dying default, then x-www-browser", {"desktop": DIES, "x-www-browser": RUNS},
                 ["default-browser", "x-www-browser"]),
                ("all dying but a proven engine", {"BROWSER": DIES, "desktop": DIES, "x-www-browser": DIES,
                                                   "firefox-esr": RUNS},
                 ["chosen-browser", "default-browser", "x-www-browser", "firefox-esr"])]:
            with self.subTest(case=case):
                result = self.open_page(browsers)
                self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)
                self.assertEqual(result.stderr, f"run: {PAGE} is shown in {started[-1]}\n")
                self.assertEqual(self.given(), [[name, PAGE] for name in started])


if __name__ == "__main__":
    unittest.main()
