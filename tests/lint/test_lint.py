"""The field's own checks over the tree: shellcheck over the scripts,
pyflakes over the Python, cppcheck over the C++, and the compiler's
warnings as errors. Each finds nothing in the tree as it is (an exception
is written beside its line, with its reason), and each is seen to fail for
a fault of its kind planted in a scratch copy of what it checks."""

import os
import shutil
import subprocess
import unittest

from tolvane_testing import scratch, settings
from tolvane_testing.waiting import allowed


def source(*parts):
    return os.path.join(settings.source_dir(), *parts)


def run(argv, cwd):
    return subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=allowed(6))


def first_line(path):
    with open(path, "rb") as file:
        return file.readline().decode(errors="replace")


def files_under(top, folders, keep):
    """The files of the folders (relative to top) that keep takes, sorted."""
    found = []
    for folder in folders:
        for dir, _, names in os.walk(os.path.join(top, folder)):
            found += [os.path.relpath(os.path.join(dir, name), top) for name in names
                      if keep(os.path.join(dir, name))]
    return sorted(found)


class LintChecks:
    """A tool's check of the files it takes in a tree, for a TestCase:
    check(top) runs it in top and returns what it found, or "" for nothing.
    A class gives the files and a planted fault: a file's path and the text
    that replaces it."""

    def check(self, top):
        raise NotImplementedError

    def planted(self):
        raise NotImplementedError

    def test_the_tree_has_no_findings(self):
        self.assertEqual(self.check(settings.source_dir()), "")

    def test_a_planted_fault_is_found(self):
        copy = scratch.folder("lint")
        self.addCleanup(shutil.rmtree, copy, True)
        for path in self.files(settings.source_dir()):
            os.makedirs(os.path.dirname(os.path.join(copy, path)), exist_ok=True)
            shutil.copy2(source(path), os.path.join(copy, path))
        path, text = self.planted()
        with open(os.path.join(copy, path), "w") as file:
            file.write(text)
        self.assertIn(path, self.check(copy), "the planted fault, by its file")


class ShellcheckTest(LintChecks, unittest.TestCase):

    def files(self, top):
        return files_under(top, ["script", ".ci"], lambda path: path.endswith(".sh")
                           or first_line(path).startswith("#!/usr/bin/env bash"))

    def check(self, top):
        result = run(["shellcheck", "--external-sources", *self.files(top)], top)
        return result.stdout + result.stderr

    def planted(self):
        with open(source("script", "clean")) as clean:
            return "script/clean", clean.read().replace('cd "$(dirname "$0")/.."', 'cd $(dirname $0)/..', 1)


class PyflakesTest(LintChecks, unittest.TestCase):

    def files(self, top):
        return files_under(top, ["tests", "bench", "script", "debian"], lambda path: path.endswith(".py")
                           or first_line(path).startswith("#!/usr/bin/python3"))

    def check(self, top):
        result = run(["pyflakes3", *self.files(top)], top)
        return result.stdout + result.stderr

    def planted(self):
        with open(source("tests", "tolvane_testing", "tables.py")) as tables:
            return "tests/tolvane_testing/tables.py", tables.read().replace("import ast\n", "import ast\nimport json\n")


class CppcheckTest(LintChecks, unittest.TestCase):
    # cppcheck's warnings, and what would slow the code or tie it to a
    # platform; its style hints are matters of taste, and left out.
    CHECKS = "warning,performance,portability"

    def files(self, top):
        return files_under(top, ["viewer", "tests/probe", "tests/unit"],
                           lambda path: path.endswith((".cpp", ".h")))

    def check(self, top):
        sources = [path for path in self.files(top) if path.endswith(".cpp")]
        result = run(["cppcheck", "--quiet", f"--enable={self.CHECKS}", "--std=c++17", "--language=c++",
                      "--library=googletest", "--library=opengl", "--library=posix", "--inline-suppr",
                      "-I", "viewer", "-DSCALE=2.0", "--error-exitcode=1", *sources], top)
        return result.stdout + result.stderr

    def planted(self):
        with open(source("viewer", "height_map.cpp")) as height_map:
            return "viewer/height_map.cpp", height_map.read() + (
                "\nfloat pastTheEnd()\n{\n    return heightMap[MAP_SIZE][0];\n}\n")


class WarningsTest(unittest.TestCase):
    """The viewer built as script/test builds it, with warnings as errors:
    a copy with a warning planted stops at the compiler."""

    def test_a_planted_warning_stops_the_build(self):
        copy = scratch.folder("warnings")
        self.addCleanup(shutil.rmtree, copy, True)
        tree = scratch.tree_copy(os.path.join(copy, "tree"))
        with open(os.path.join(tree, "viewer", "height_map.cpp"), "a") as height_map:
            height_map.write("\nint narrowed(double wide)\n{\n    return wide;\n}\n")
        build = os.path.join(copy, "build")
        configure = run(["cmake", "-S", tree, "-B", build, "-DBUILD_TESTING=OFF",
                         "-DTOLVANE_WARNINGS_AS_ERRORS=ON"], copy)
        self.assertEqual(configure.returncode, 0, configure.stderr)
        built = run(["cmake", "--build", build, "--parallel", str(os.cpu_count())], copy)
        self.assertNotEqual(built.returncode, 0, "the build went on past the warning")
        self.assertRegex(built.stdout + built.stderr, r"-Werror=[a-z-]*conversion")


if __name__ == "__main__":
    unittest.main()
