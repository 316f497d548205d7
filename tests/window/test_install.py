"""The Debian package: built with cpack from this build, unpacked into a
scratch root, its files, fields, desktop entries and manual pages checked,
and the installed Tolvane started in a private X server."""

import configparser
import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import BIN_DIR, TITLES, ViewerTestCase

CPACK_CONFIG = os.environ.get("TOLVANE_CPACK_CONFIG", "")
ICONS = {"Tolvane": "tolvane", "TolvaneScaled": "tolvane-scaled"}


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=300, **kwargs)


def package_of_library(library):
    """The Debian package that owns a shared library."""
    result = run(["dpkg", "-S", os.path.realpath(library)])
    if result.returncode != 0:  # merged /usr: the library is known under /lib
        result = run(["dpkg", "-S", os.path.realpath(library).replace("/usr/lib/", "/lib/", 1)])
    return result.stdout.split(":")[0] if result.returncode == 0 else None


def linked_libraries(program):
    """Paths of the libraries the program itself names (not their own)."""
    needed = re.findall(r"\(NEEDED\).*\[(.+)\]", run(["readelf", "-d", program]).stdout)
    paths = dict(re.findall(r"^\s*(\S+) => (/\S+)", run(["ldd", program]).stdout, re.M))
    return [paths[name] for name in needed]


class PackageTest(ViewerTestCase):

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tolvane-package-")
        result = run(["cpack", "--config", CPACK_CONFIG, "-B", cls.work])
        if result.returncode != 0:
            raise AssertionError(f"cpack failed: {result.stdout}{result.stderr}")
        cls.deb = glob.glob(os.path.join(cls.work, "*.deb"))[0]
        cls.root = os.path.join(cls.work, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).stdout.strip()

    def test_fields_come_from_the_project_and_the_real_libraries(self):
        self.assertEqual(self.field("Package"), "tolvane")
        self.assertEqual(self.field("Version"), "1.0.0")
        self.assertRegex(self.field("Maintainer"), r"^.+ <.+>$")
        self.assertIn("height map", self.field("Description"))
        depends = self.field("Depends")
        packages = {package_of_library(lib)
                    for lib in linked_libraries(os.path.join(BIN_DIR, "Tolvane"))
                    if re.search(r"lib(glut|GLU|OpenGL|GLX|GL)\.so", lib)}
        self.assertTrue(packages and None not in packages, f"owners of GL libraries: {packages}")
        for package in packages:
            self.assertRegex(depends, rf"(^|, ){re.escape(package.split(':')[0])}\b")

    def test_files_go_where_a_desktop_expects_them(self):
        for program, icon in ICONS.items():
            with self.subTest(program=program):
                share = os.path.join(self.root, "usr", "share")
                expected = [os.path.join(self.root, "usr", "bin", program),
                            os.path.join(share, "applications", f"{icon}.desktop"),
                            os.path.join(share, "man", "man1", f"{program}.1")]
                expected += [os.path.join(share, "icons", "hicolor", f"{size}x{size}", "apps",
                                          f"{icon}.png") for size in (48, 256)]
                for path in expected:
                    self.assertTrue(os.path.isfile(path), f"missing {path}")
                self.assertTrue(os.access(expected[0], os.X_OK))

    def test_desktop_entries_validate_and_name_the_window(self):
        for program, icon in ICONS.items():
            with self.subTest(program=program):
                path = os.path.join(self.root, "usr", "share", "applications", f"{icon}.desktop")
                result = run(["desktop-file-validate", path])
                self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
                entry = configparser.ConfigParser(interpolation=None)
                entry.optionxform = str
                entry.read(path)
                section = entry["Desktop Entry"]
                self.assertEqual(section["Name"], TITLES[program])
                self.assertEqual(section["Exec"], program)
                self.assertEqual(section["Icon"], icon)
                self.assertEqual(section["Terminal"], "false")

    def test_manual_pages_render_without_warnings(self):
        for program in ICONS:
            with self.subTest(program=program):
                page = os.path.join(self.root, "usr", "share", "man", "man1", f"{program}.1")
                result = run(["man", "--warnings", "-l", page],
                             env=dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat"))
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, "")
                text = result.stdout
                for words in ("EXIT STATUS", "KEYS", "GLUT", TITLES[program].split()[-1]):
                    self.assertIn(words, text)

    def test_installed_program_opens_its_window(self):
        program = os.path.join(self.root, "usr", "bin", "Tolvane")
        with self.launch(program) as viewer:
            self.assertEqual(viewer.title(), TITLES["Tolvane"])
            self.assertEqual(viewer.geometry()[2:], (640, 480))
            self.assertEqual(viewer.quit(), 0)


if __name__ == "__main__":
    unittest.main()
