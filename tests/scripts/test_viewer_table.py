"""The programs' table in CMakeLists.txt, as add_viewer reads it: a mistake
in an entry stops the configure, naming the program and what is wrong,
where CMake alone would take the last of two values, drop an unknown field
or leave a field empty without a word. Each mistake is made in a copy of
the tree, and the copy as it is configures."""

import os
import re
import shutil
import subprocess
import unittest

from tolvane_testing import scratch
from tolvane_testing.programs import DEFAULT
from tolvane_testing.waiting import allowed


def after_first_line(line):
    return lambda entry: entry.replace("\n", f"\n{line}\n", 1)


def field_line(field, becomes):
    """The entry with the field's line made into becomes, in which {line}
    stands for the line as it was."""
    return lambda entry: re.sub(rf"^  {field} .*$", lambda old: becomes.format(line=old.group(0)),
                                entry, count=1, flags=re.M)


# Each mistake, made in the default program's entry: what it is, what it
# makes of the entry, and the words the refusal must have after the
# program's name.
MISTAKES = [
    ("a field given twice", after_first_line("  SCALE 5"), "SCALE given 2 times"),
    ("a field that is none", after_first_line("  COLOUR red"),
     "not a field, or a second value of one: COLOUR;red"),
    ("a second value of a field", field_line("ICON", "{line} extra"),
     "not a field, or a second value of one: extra"),
    ("a field left out", field_line("ICON", ""), "no ICON given"),
    ("another program that is not in the table", field_line("OTHER", "  OTHER NoSuchProgram)"),
     "OTHER NoSuchProgram is no program of the table"),
]


class ViewerTableTest(unittest.TestCase):

    def setUp(self):
        self.dir = scratch.folder("viewer-table")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.tree = scratch.tree_copy(os.path.join(self.dir, "tree"))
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
        # The entry runs from its opening line to the first line that closes it.
        entry = re.search(rf"^add_viewer\({DEFAULT}\n.*?\)$", self.table, re.M | re.S).group(0)
        for what, make, refusal in MISTAKES:
            with self.subTest(what):
                mistaken = make(entry)
                self.assertNotEqual(mistaken, entry, f"the entry with {what}")
                result = self.configure(self.table.replace(entry, mistaken, 1))
                self.assertNotEqual(result.returncode, 0, f"the configure with {what}")
                self.assertIn(f"add_viewer({DEFAULT}): {refusal}", " ".join(result.stderr.split()))


if __name__ == "__main__":
    unittest.main()
