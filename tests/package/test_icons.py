"""The icons: made from the programs' windows twice, each time in a new X
server, they must come out as the same bytes both times, and the same as
the ones in the tree, which the package installs and the Windows programs
carry. So must the README's screenshots, made the same way."""

import filecmp
import os
import shutil
import subprocess
import sys
import unittest

from tolvane_testing import scratch, settings
from tolvane_testing.programs import PROGRAMS
from tolvane_testing.waiting import allowed

ICONS = [f"{program.icon}{kind}" for program in PROGRAMS.values()
         for kind in ("-256.png", "-48.png", ".ico")]


class IconTest(unittest.TestCase):

    def make_icons(self, kind="icons"):
        out = scratch.folder(kind)
        self.addCleanup(shutil.rmtree, out, True)
        subprocess.run([sys.executable, os.path.join(settings.source_dir(), "script", "lib", "pictures.py"),
                        kind, out], stdin=subprocess.DEVNULL, timeout=allowed(10), check=True)
        return out

    def test_screenshots_come_out_as_the_committed_ones(self):
        made = self.make_icons("screenshots")
        for program in PROGRAMS:
            with self.subTest(program=program):
                self.assertTrue(filecmp.cmp(os.path.join(made, f"{program}.png"),
                                            os.path.join(settings.source_dir(), "docs", f"{program}.png"),
                                            shallow=False), "docs/ holds other bytes: run script/screenshot")

    def test_icons_come_out_the_same_as_the_committed_ones(self):
        first, second = self.make_icons(), self.make_icons()
        committed = os.path.join(settings.source_dir(), "data", "icons")
        self.assertEqual(sorted(os.listdir(first)), sorted(ICONS))
        for icon in ICONS:
            with self.subTest(icon=icon):
                self.assertTrue(filecmp.cmp(os.path.join(first, icon), os.path.join(second, icon),
                                            shallow=False), "two runs differ")
                self.assertTrue(filecmp.cmp(os.path.join(first, icon), os.path.join(committed, icon),
                                            shallow=False), "the committed icon differs")


if __name__ == "__main__":
    unittest.main()
