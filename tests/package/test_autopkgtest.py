"""The package's autopkgtest, debian/tests/programs, run here against the
built programs as autopkgtest runs it against the installed ones: it must
pass, and it must fail for a program that draws the green band wrong. It
starts its X servers itself, as it does under autopkgtest."""

import os
import re
import unittest

from tolvane_testing import expected, settings
from tolvane_testing.checks import assert_programs_test_passed, run_programs_test
from tolvane_testing.programs import DEFAULT


class AutopkgtestTest(unittest.TestCase):

    def run_programs_test(self, preload):
        """Runs the test against the built programs started with preload
        (and whatever the build's own runs must preload)."""
        preloads = ":".join(filter(None, [preload, settings.extra_preload()]))
        return run_programs_test(["env", f"LD_PRELOAD={preloads}"])

    def test_passes_for_the_programs_as_built(self):
        assert_programs_test_passed(self, self.run_programs_test(None))

    def test_fails_for_a_wrong_colour(self):
        wrong_colour = settings.setting("WRONG_COLOUR")
        self.assertTrue(os.path.isfile(wrong_colour), "TOLVANE_WRONG_COLOUR must name the build's")
        result = self.run_programs_test(wrong_colour)
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertRegex(result.stderr, rf"^{DEFAULT} at angles "
                                        rf"{re.escape(str(expected.START_ANGLES))}: \d+ of \d+ pixels differ")


if __name__ == "__main__":
    unittest.main()
