"""The package's autopkgtest, debian/tests/programs, run here against the
built programs as autopkgtest runs it against the installed ones: it must
pass, and it must fail for a program that draws the green band wrong. Here
it runs in an X server of the test's own rather than under xvfb-run, whose
choice of a free display number can race with the other tests' servers."""

import os
import subprocess
import tempfile
import unittest

from tolvane_testing import expected, settings
from tolvane_testing.programs import TITLES
from tolvane_testing.xserver import XServer



class AutopkgtestTest(unittest.TestCase):

    def run_programs_test(self, preload):
        """Runs the test against wrappers that start the built programs with
        preload (and whatever the build's own runs must preload)."""
        with tempfile.TemporaryDirectory(prefix="tolvane-autopkgtest-") as folder:
            preloads = ":".join(filter(None, [preload, settings.extra_preload()]))
            for program in TITLES:
                wrapper = os.path.join(folder, program)
                with open(wrapper, "w") as script:
                    script.write(f"#!/bin/sh\nLD_PRELOAD='{preloads}' "
                                 f"exec '{os.path.join(settings.bin_dir(), program)}' \"$@\"\n")
                os.chmod(wrapper, 0o755)
            x = XServer()
            try:
                return subprocess.run([os.path.join("debian", "tests", "programs")],
                                      cwd=settings.source_dir(), capture_output=True, text=True, timeout=300,
                                      env=dict(x.env(), TOLVANE_INSTALLED_DIR=folder,
                                               AUTOPKGTEST_TMP=folder))
            finally:
                x.stop()

    def test_passes_for_the_programs_as_built(self):
        result = self.run_programs_test(None)
        self.assertEqual(result.returncode, 0, result.stderr)
        for program, title in TITLES.items():
            self.assertIn(f"{program}: '{title}', {' x '.join(map(str, expected.WINDOW_SIZE))}, the reference picture", result.stdout)

    def test_fails_for_a_wrong_colour(self):
        wrong_colour = settings.setting("WRONG_COLOUR")
        self.assertTrue(os.path.isfile(wrong_colour), "TOLVANE_WRONG_COLOUR must name the build's")
        result = self.run_programs_test(wrong_colour)
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertRegex(result.stderr, r"^Tolvane at angles \(30, 45\): \d+ pixels differ")


if __name__ == "__main__":
    unittest.main()
