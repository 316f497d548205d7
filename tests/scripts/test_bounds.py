"""CTest's own bound on each test, as a configure writes it: past the
longest the test's own waits allow, and so multiplied by the load factor
(TOLVANE_LOAD_FACTOR) that multiplies those waits, rounded up to a whole
second. A factor that is no number stops the configure, naming it."""

import glob
import math
import os
import re
import shutil
import subprocess
import unittest

from tolvane_testing import scratch, settings
from tolvane_testing.waiting import allowed


class BoundsTest(unittest.TestCase):

    def setUp(self):
        self.dir = scratch.folder("bounds")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def configure(self, factor):
        """The configure's run at that factor, and each test's bound."""
        build = os.path.join(self.dir, f"build-{factor}")
        env = dict(os.environ, TOLVANE_LOAD_FACTOR=factor)
        result = subprocess.run(["cmake", "-S", settings.source_dir(), "-B", build, "-DBUILD_TESTING=ON"],
                                env=env, capture_output=True, text=True, timeout=allowed(3))
        bounds = {}
        for listed in glob.glob(os.path.join(build, "**", "CTestTestfile.cmake"), recursive=True):
            with open(listed) as tests:
                # An entry's properties can run over lines (a skip pattern
                # holds a newline): each runs to the next test's.
                for entry in tests.read().split("set_tests_properties(")[1:]:
                    name = entry.split()[0].strip("[]=")
                    bound = re.search(r'TIMEOUT "([0-9]+)"', entry.split("add_test(")[0])
                    if bound:
                        bounds[name] = int(bound.group(1))
        return result, bounds

    def test_each_bound_grows_with_the_load_factor(self):
        result, plain = self.configure("1")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertGreater(len(plain), 10, "the tests' bounds")
        for factor in ("2.5", "0.333", "3"):
            with self.subTest(factor=factor):
                result, scaled = self.configure(factor)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(scaled, {name: math.ceil(bound * float(factor) - 1e-9)
                                          for name, bound in plain.items()})

    def test_a_factor_that_is_no_number_stops_the_configure(self):
        for factor in ("fast", "2x", "-1", "1,5"):
            with self.subTest(factor=factor):
                result, _ = self.configure(factor)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(f"TOLVANE_LOAD_FACTOR is '{factor}'", result.stderr)


if __name__ == "__main__":
    unittest.main()
