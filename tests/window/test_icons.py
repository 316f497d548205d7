"""The icons: made from the programs' windows twice, in two X servers, they
must come out as the same bytes both times, and the same as the ones in the
tree, which the package installs."""

import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from harness import BIN_DIR, TIMEOUT, ViewerTestCase, XServer

SOURCE_DIR = os.environ.get("TOLVANE_SOURCE_DIR", "")
MAKE_ICONS = os.path.join(SOURCE_DIR, "data", "make_icons.py")
COMMITTED = os.path.join(SOURCE_DIR, "data", "icons")
ICONS = [f"{name}-{size}.png" for name in ("tolvane", "tolvane-scaled") for size in (256, 48)]


class IconTest(ViewerTestCase):

    def make_icons(self, x):
        out = tempfile.mkdtemp(prefix="tolvane-icons-")
        self.addCleanup(shutil.rmtree, out, True)
        subprocess.run([sys.executable, MAKE_ICONS, BIN_DIR, out], env=x.env(),
                       stdin=subprocess.DEVNULL, timeout=10 * TIMEOUT, check=True)
        return out

    def test_icons_come_out_the_same_as_the_committed_ones(self):
        first = self.make_icons(self.x)
        other = XServer()
        self.addCleanup(other.stop)
        second = self.make_icons(other)
        self.assertEqual(sorted(os.listdir(first)), sorted(ICONS))
        for icon in ICONS:
            with self.subTest(icon=icon):
                self.assertTrue(filecmp.cmp(os.path.join(first, icon), os.path.join(second, icon),
                                            shallow=False), "two runs differ")
                self.assertTrue(filecmp.cmp(os.path.join(first, icon), os.path.join(COMMITTED, icon),
                                            shallow=False), "the committed icon differs")


if __name__ == "__main__":
    unittest.main()
