"""A third program, added to a copy of the tree as docs/testing.md's "Adding
a program" says: its row in the table, then its icons made by the script's
own picture maker from its window, and its screenshot. The copy is built, and a part of its
suite shows the new program drawn (its pictures in the views the oracle's
rule chooses, and its icons cut by the oracle's rule), turned by its keys
(its call stream through the key sequences), and its unit tests passing on
the grid the oracle works out for its SCALE; the copy installs it, with a
desktop entry, icons, manual page and metainfo made from its row; and
scripts.programs names each text that still lists only the two."""

import os
import re
import shutil
import subprocess
import sys
import unittest

from tolvane_testing import scratch, settings
from tolvane_testing.programs import NAMES, PROGRAMS, table_rows
from tolvane_testing.waiting import allowed

# The new program's row, between the two programs' SCALEs.
NEW = "TolvaneWide"
ROW = f"""add_viewer({NEW}
  SCALE 4.0
  TITLE "A height map representing a tolvane drawn twice as wide"
  NAME "Tolvane Wide"
  ICON tolvane-wide
  APPSTREAM_ID org.tolvane.TolvaneWide
  COMMENT "Turn a 3-D height map of a radial sine wave, drawn twice as wide"
  DESCRIPTION "The grid is drawn twice as wide as in Tolvane.")
"""
# The part of the copy's suite that shows it drawn and keyed.
SUITE = rf"^({NEW}\.|x11\.(calls|picture)$|package\.icons$)"
# The texts that list the programs by name, each of which scripts.programs
# must name once they are stale.
LISTING_TEXTS = ["README.md", "debian/control", "web/README.txt.in", "data/README-windows.txt.in",
                 "docs/platforms.md"]


def run(command, cwd, env=None, waits=6):
    return subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True,
                          timeout=allowed(waits))


@unittest.skipIf(settings.sanitized(), "the copy's build is a plain one, the same in every build "
                 "of the tree; it is tested from the plain build")
class NewProgramTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.dir = scratch.folder("new-program")
        try:
            cls.tree = scratch.tree_copy(os.path.join(cls.dir, "tree"))
            cls.build = os.path.join(cls.dir, "build")
            cls.add_row()
            cls.configure_and_build()
            cls.make_pictures("icons", os.path.join("data", "icons"))
            cls.make_pictures("screenshots", "docs")
        except BaseException:
            shutil.rmtree(cls.dir, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    @classmethod
    def add_row(cls):
        path = os.path.join(cls.tree, "CMakeLists.txt")
        with open(path, encoding="utf-8") as cmake:
            text = cmake.read()
        last = list(re.finditer(r"(?ms)^add_viewer\(\w+\n.*?\)$\n", text))[-1]
        with open(path, "w", encoding="utf-8") as cmake:
            cmake.write(text[:last.end()] + ROW + text[last.end():])

    @classmethod
    def configure_and_build(cls):
        for command in (["cmake", "-S", cls.tree, "-B", cls.build, "-DBUILD_TESTING=ON",
                         "-DTOLVANE_WARNINGS_AS_ERRORS=ON"],
                        ["cmake", "--build", cls.build, "--parallel", str(os.cpu_count() or 2)]):
            result = run(command, cls.dir, waits=15)
            if result.returncode:
                raise AssertionError(f"{' '.join(command[:2])} of the copy failed:\n"
                                     f"{result.stdout[-3000:]}{result.stderr[-3000:]}")

    @classmethod
    def make_pictures(cls, kind, folder):
        """The icons or screenshots, as script/icons and script/screenshot
        make them, with the copy's build."""
        result = run([sys.executable, os.path.join("script", "lib", "pictures.py"), kind,
                      os.path.join(cls.tree, folder)], cls.tree, cls.copy_environment())
        if result.returncode:
            raise AssertionError(f"the copy's {kind} could not be made: {result.stderr[-3000:]}")

    @classmethod
    def copy_environment(cls):
        return {**os.environ, "PYTHONPATH": os.path.join(cls.tree, "tests"),
                "TOLVANE_BIN_DIR": cls.build,
                "TOLVANE_FRAME_PROBE": os.path.join(cls.build, "tests", "frame_probe.so")}

    def test_the_copys_oracle_takes_the_new_row_as_its_statement(self):
        self.assertEqual(list(table_rows(os.path.join(self.tree, "CMakeLists.txt"))),
                         [*NAMES, NEW])
        self.assertNotIn(NEW, PROGRAMS, "the new program in this tree's own table")

    def test_it_is_drawn_and_keyed_and_its_unit_tests_pass(self):
        listed = run(["ctest", "-N", "-R", SUITE], self.build)
        self.assertIn(f"{NEW}.GridMappingTest", listed.stdout, "the new program's unit tests")
        result = run(["ctest", "--output-on-failure", "--parallel", "2", "-R", SUITE], self.build,
                     waits=30)
        self.assertEqual(result.returncode, 0, result.stdout[-6000:])
        self.assertIn("100% tests passed", result.stdout)
        # The same tests, with the new program gone from the build, must fail
        # for it: they run every program of the copy's table.
        program = os.path.join(self.build, NEW)
        os.rename(program, program + ".away")
        self.addCleanup(os.rename, program + ".away", program)
        result = run(["ctest", "--output-on-failure", "--parallel", "2", "-R", r"^x11\.(calls|picture)$"],
                     self.build, waits=15)
        self.assertNotEqual(result.returncode, 0, "x11.calls and x11.picture without the new program")
        self.assertIn(f"program={NEW!r}", result.stdout, "the failures, named for the new program")

    def test_it_installs_with_data_made_from_its_row(self):
        prefix = os.path.join(self.dir, "usr")
        result = run(["cmake", "--install", self.build, "--prefix", prefix], self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        share = os.path.join(prefix, "share")
        self.assertTrue(os.access(os.path.join(prefix, "bin", NEW), os.X_OK))
        for size in (48, 256):
            self.assertTrue(os.path.isfile(os.path.join(
                share, "icons", "hicolor", f"{size}x{size}", "apps", "tolvane-wide.png")))
        said = {
            os.path.join("applications", "tolvane-wide.desktop"):
                ["Name=Tolvane Wide", f"Exec={NEW}",
                 "Comment=Turn a 3-D height map of a radial sine wave, drawn twice as wide"],
            os.path.join("metainfo", "org.tolvane.TolvaneWide.metainfo.xml"):
                ["<name>Tolvane Wide</name>", "The grid is drawn twice as wide as in Tolvane."],
            # Its manual page names the others, and theirs name it.
            os.path.join("man", "man1", f"{NEW}.1"):
                [f".TH {NEW} 1", *(f".BR {name} (1)" for name in NAMES)],
            **{os.path.join("man", "man1", f"{name}.1"): [f".BR {NEW} (1)"] for name in NAMES},
        }
        for path, lines in said.items():
            with self.subTest(installed=path):
                with open(os.path.join(share, path), encoding="utf-8") as installed:
                    text = installed.read()
                for line in lines:
                    self.assertIn(line, text)

    def test_each_text_that_lists_the_programs_is_named_until_it_lists_it(self):
        env = {**self.copy_environment(), "TOLVANE_SOURCE_DIR": self.tree}
        result = run([sys.executable, "-m", "unittest", "-v", "test_programs"],
                     os.path.join(self.tree, "tests", "scripts"), env)
        self.assertNotEqual(result.returncode, 0, "scripts.programs, with the texts unchanged")
        for text in LISTING_TEXTS:
            self.assertIn(f"text={text!r}", result.stderr, "a stale text scripts.programs must name")


if __name__ == "__main__":
    unittest.main()
