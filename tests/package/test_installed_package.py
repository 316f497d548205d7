"""The programs as the installed Debian package put them in /usr/bin, on
whatever release installed it (script/test --installed DEB): each opens its
window and makes exactly the GL calls of the design."""

import os
import unittest

from tolvane_testing import expected, settings
from tolvane_testing.checks import assert_program_draws_exactly
from tolvane_testing.native import ViewerTestCase


class InstalledTest(ViewerTestCase):

    def test_installed_programs_draw_exactly(self):
        for program in expected.SCALES:
            with self.subTest(program=program):
                installed = settings.setting("INSTALLED_DIR") or "/usr/bin"
                assert_program_draws_exactly(self, os.path.join(installed, program), program)


if __name__ == "__main__":
    unittest.main()
