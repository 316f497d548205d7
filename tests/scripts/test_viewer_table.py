"""The build's CMake refuses a mistake with a message that names it, where
CMake alone would take the last of two values, drop an unknown field or a
mistyped keyword, file it among another's values, or leave a value out
without a word: in the programs' table as add_viewer reads it, naming the
program, and in the calls that register the tests, naming the call. Each
mistake is made in a copy of the tree, and the copy as it is configures."""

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
]


# Two calls of tests/CMakeLists.txt as they stand, each mistake made in one
# of them: what it is, the text as it becomes, and what the refusal says.
ROOTS = """add_python_test(scripts.roots FOLDER scripts ARGS -m unittest -v test_roots
                LABELS scripts root ENVIRONMENT ${native_environment})"""
DESKTOPS = """add_python_test_classes(desktop desktops test_desktops CLASSES Openbox Xfwm4 Weston"""
CALL_MISTAKES = [
    ("a mistyped keyword", ROOTS, ROOTS.replace("LABELS", "LABEL"),
     "add_python_test(scripts.roots): no LABELS given"),
    ("a keyword left out", ROOTS, ROOTS.replace("FOLDER scripts ", ""),
     "add_python_test(scripts.roots): no FOLDER given"),
    ("a folder that is not there", ROOTS, ROOTS.replace("FOLDER scripts", "FOLDER script"),
     "add_python_test(scripts.roots): no folder tests/script"),
    ("a keyword's value left out", ROOTS, ROOTS.replace("FOLDER scripts", "FOLDER"),
     "add_python_test(scripts.roots): no value given for FOLDER"),
    ("a label in capitals", ROOTS, ROOTS.replace("scripts root", "scripts ROOT"),
     "add_python_test(scripts.roots): 'ROOT' is not a label (lower case)"),
    ("a keyword among the classes", DESKTOPS, DESKTOPS.replace("Weston", "Weston LABEL x"),
     "add_python_test_classes(desktop): 'LABEL' is not a class's name, less its Test"),
    ("a module that is not there", DESKTOPS, DESKTOPS.replace("test_desktops", "test_desktop"),
     "add_python_test_classes(desktop): no module tests/desktops/test_desktop.py"),
]



class ConfigureTestCase(unittest.TestCase):
    """A copy of the tree, one of whose CMake files (EDITED) a test changes
    and configures with OPTIONS."""
    EDITED = OPTIONS = None

    def setUp(self):
        self.dir = scratch.folder("configure")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.tree = scratch.tree_copy(os.path.join(self.dir, "tree"))
        with open(os.path.join(self.tree, self.EDITED), encoding="utf-8") as edited:
            self.text = edited.read()

    def configure(self, text):
        with open(os.path.join(self.tree, self.EDITED), "w", encoding="utf-8") as out:
            out.write(text)
        build = os.path.join(self.dir, "build")
        shutil.rmtree(build, ignore_errors=True)
        return subprocess.run(["cmake", "-S", self.tree, "-B", build, *self.OPTIONS],
                              capture_output=True, text=True, timeout=allowed(3))


class ViewerTableTest(ConfigureTestCase):
    EDITED, OPTIONS = "CMakeLists.txt", ["-DBUILD_TESTING=OFF"]

    def test_each_mistake_in_the_table_stops_the_configure_naming_it(self):
        self.assertEqual(self.configure(self.text).returncode, 0, "the table as it is")
        # The entry runs from its opening line to the first line that closes it.
        entry = re.search(rf"^add_viewer\({DEFAULT}\n.*?\)$", self.text, re.M | re.S).group(0)
        for what, make, refusal in MISTAKES:
            with self.subTest(what):
                mistaken = make(entry)
                self.assertNotEqual(mistaken, entry, f"the entry with {what}")
                result = self.configure(self.text.replace(entry, mistaken, 1))
                self.assertNotEqual(result.returncode, 0, f"the configure with {what}")
                self.assertIn(f"add_viewer({DEFAULT}): {refusal}", " ".join(result.stderr.split()))


class CallsTest(ConfigureTestCase):
    EDITED, OPTIONS = os.path.join("tests", "CMakeLists.txt"), ["-DBUILD_TESTING=ON"]

    def test_each_mistake_in_a_call_stops_the_configure_naming_it(self):
        result = self.configure(self.text)
        self.assertEqual(result.returncode, 0, f"the calls as they are: {result.stderr}")
        for what, call, mistaken, refusal in CALL_MISTAKES:
            with self.subTest(what):
                self.assertIn(call, self.text, "the call as it stands")
                result = self.configure(self.text.replace(call, mistaken, 1))
                self.assertNotEqual(result.returncode, 0, f"the configure with {what}")
                self.assertIn(refusal, " ".join(result.stderr.split()))


if __name__ == "__main__":
    unittest.main()
