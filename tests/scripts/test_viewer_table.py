"""The programs' table in CMakeLists.txt, as add_viewer reads it: a mistake
in an entry stops the configure, naming the program and what is wrong,
where CMake alone would take the last of two values, drop an unknown field
or leave a field empty without a word. Each mistake is made in a copy of
the tree, and the copy as it is configures."""

import os
import shutil
import subprocess
import unittest

from tolvane_testing import scratch, settings
from tolvane_testing.waiting import allowed

# Each mistake: what it is, the table's text and what it becomes, and the
# words the refusal must have.
MISTAKES = [
    ("a field given twice", "  SCALE 2.0\n", "  SCALE 2.0\n  SCALE 5\n",
     "add_viewer(Tolvane): SCALE given 2 times"),
    ("a field that is none", "  ICON tolvane\n", "  ICON tolvane\n  COLOUR red\n",
     "add_viewer(Tolvane): not a field, or a second value of one: COLOUR;red"),
    ("a second value of a field", "  ICON tolvane\n", "  ICON tolvane extra\n",
     "add_viewer(Tolvane): not a field, or a second value of one: extra"),
    ("a field left out", "  ICON tolvane\n", "",
     "add_viewer(Tolvane): no ICON given"),
    ("another program that is not in the table", "  OTHER TolvaneScaled)", "  OTHER TolvaneWide)",
     "add_viewer(Tolvane): OTHER TolvaneWide is no program of the table"),
]


class ViewerTableTest(unittest.TestCase):

    def setUp(self):
        self.dir = scratch.folder("viewer-table")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.tree = os.path.join(self.dir, "tree")
        os.makedirs(self.tree)
        subprocess.run(["bash", "-c", '. script/lib/common.sh && copy_tree "$0"', self.tree],
                       cwd=settings.source_dir(), check=True, timeout=allowed())
        with open(os.path.join(self.tree, "CMakeLists.txt"), encoding="utf-8") as table:
            self.table = table.read()

    def configure(self, table):
        with open(os.path.join(self.tree, "CMakeLists.txt"), "w", encoding="utf-8") as out:
            out.write(table)
        build = os.path.join(self.dir, "build")
        shutil.rmtree(build, ignore_errors=True)
        return subprocess.run(["cmake", "-S", self.tree, "-B", build, "-DBUILD_TESTING=OFF"],
                              capture_output=True, text=True, timeout=allowed(3))

    def test_each_mistake_in_the_table_stops_the_configure_naming_it(self):
        self.assertEqual(self.configure(self.table).returncode, 0, "the table as it is")
        for what, old, new, refusal in MISTAKES:
            with self.subTest(what):
                self.assertEqual(self.table.count(old), 1, f"the table's text for {what}")
                result = self.configure(self.table.replace(old, new))
                self.assertNotEqual(result.returncode, 0, f"the configure with {what}")
                self.assertIn(refusal, " ".join(result.stderr.split()))


if __name__ == "__main__":
    unittest.main()
