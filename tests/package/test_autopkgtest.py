"""The package's autopkgtest, debian/tests/programs, run here against the
built programs as autopkgtest runs it against the installed ones: it must
pass, and it must fail for a program that draws the green band wrong. It
starts its X servers itself, as it does under autopkgtest."""

import os
import re
import subprocess
import tempfile
import unittest

from tolvane_testing import expected, settings
from tolvane_testing.programs import NAMES, TITLES
from tolvane_testing.waiting import allowed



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
            return subprocess.run([os.path.join("debian", "tests", "programs")],
                                  cwd=settings.source_dir(), capture_output=True, text=True,
                                  timeout=allowed(15), env=dict(os.environ, TOLVANE_INSTALLED_DIR=folder,
                                                        AUTOPKGTEST_TMP=folder))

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
        self.assertRegex(result.stderr, rf"^{NAMES[0]} at angles "
                                        rf"{re.escape(str(expected.START_ANGLES))}: \d+ of \d+ pixels differ")


if __name__ == "__main__":
    unittest.main()
