"""The build's functions check their arguments: a mistake in a call that
registers a test stops the configure with a message naming the call and
what is wrong, where cmake_parse_arguments alone would file a mistyped
keyword among another's values, or leave a value out, without a word. Each
mistake is made in a copy of the tree, and the copy as it is configures."""

import os
import shutil
import subprocess
import unittest

from tolvane_testing import scratch
from tolvane_testing.waiting import allowed

# Two calls of tests/CMakeLists.txt as they stand, each mistake made in one
# of them: what it is, the text as it becomes, and what the refusal says.
ROOTS = """add_python_test(scripts.roots FOLDER scripts ARGS -m unittest -v test_roots
                LABELS scripts root ENVIRONMENT ${native_environment})"""
DESKTOPS = """add_python_test_classes(desktop desktops test_desktops CLASSES Openbox Xfwm4 Weston"""
MISTAKES = [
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


class CMakeArgumentsTest(unittest.TestCase):

    def setUp(self):
        self.dir = scratch.folder("cmake-arguments")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.tree = scratch.tree_copy(os.path.join(self.dir, "tree"))
        self.listed = os.path.join(self.tree, "tests", "CMakeLists.txt")
        with open(self.listed, encoding="utf-8") as tests:
            self.tests = tests.read()

    def configure(self, tests):
        with open(self.listed, "w", encoding="utf-8") as out:
            out.write(tests)
        build = os.path.join(self.dir, "build")
        shutil.rmtree(build, ignore_errors=True)
        return subprocess.run(["cmake", "-S", self.tree, "-B", build, "-DBUILD_TESTING=ON"],
                              capture_output=True, text=True, timeout=allowed(3))

    def test_each_mistake_in_a_call_stops_the_configure_naming_it(self):
        result = self.configure(self.tests)
        self.assertEqual(result.returncode, 0, f"the calls as they are: {result.stderr}")
        for what, call, mistaken, refusal in MISTAKES:
            with self.subTest(what):
                self.assertIn(call, self.tests, "the call as it stands")
                result = self.configure(self.tests.replace(call, mistaken, 1))
                self.assertNotEqual(result.returncode, 0, f"the configure with {what}")
                self.assertIn(refusal, " ".join(result.stderr.split()))


if __name__ == "__main__":
    unittest.main()
