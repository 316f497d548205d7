"""The Debian package: built by script/package from two copies of the sources
in different folders, a little while apart, which must give the same bytes;
lintian's verdict on it; unpacked into a scratch root, its files, fields,
desktop entries, manual pages and metainfo checked, and the installed Tolvane
started in a private X server, where its GL calls must be exact."""

import configparser
import datetime
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import expected
from checks import assert_run, start_segments
from harness import BIN_DIR, TITLES, ViewerTestCase

SOURCE_DIR = os.environ.get("TOLVANE_SOURCE_DIR", "")
VERSION = os.environ.get("TOLVANE_VERSION", "")
RELEASE_DATE = os.environ.get("TOLVANE_RELEASE_DATE", "")
ICONS = {"Tolvane": "tolvane", "TolvaneScaled": "tolvane-scaled"}
APPSTREAM_IDS = {"Tolvane": "org.tolvane.Tolvane", "TolvaneScaled": "org.tolvane.TolvaneScaled"}
# The maintainer address is the packager's to set (script/package "Name
# <address>"); the default one is no real address.
PACKAGER_TAGS = {"bogus-mail-host", "bogus-mail-host-in-debian-changelog"}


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
        cls.debs = [cls.build_package(folder) for folder in ("one", "another/folder")]
        cls.deb = cls.debs[0][0]
        cls.root = os.path.join(cls.work, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def build_package(cls, folder):
        """Copies the sources, as a clone has them, to a folder of the scratch
        directory and builds the package there; returns the .deb and the
        dbgsym package."""
        source = os.path.join(cls.work, folder, "tolvane")
        shutil.copytree(SOURCE_DIR, source, ignore=lambda directory, names: [
            n for n in names if directory == SOURCE_DIR and (n == ".git" or n.startswith("build"))])
        result = run([os.path.join(source, "script", "package")])
        if result.returncode != 0:
            raise AssertionError(f"script/package failed: {result.stdout}{result.stderr}")
        built = os.path.join(source, "build-deb")
        debs = [os.path.join(built, f"{name}_{VERSION}_amd64.deb")
                for name in ("tolvane", "tolvane-dbgsym")]
        for deb in debs:
            if not os.path.isfile(deb):
                raise AssertionError(f"script/package made no {os.path.basename(deb)}")
        return debs

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).stdout.strip()

    def test_two_builds_in_different_folders_give_the_same_bytes(self):
        for first, second in zip(*self.debs):
            with self.subTest(package=os.path.basename(first)), \
                    open(first, "rb") as one, open(second, "rb") as other:
                self.assertTrue(one.read() == other.read(), f"{first} and {second} differ")

    def test_lintian_finds_nothing_but_the_maintainer_address(self):
        result = run(["lintian", "--no-tag-display-limit", self.deb])
        tags = re.findall(r"^([EW]): tolvane: (\S+)(.*)$", result.stdout, re.M)
        self.assertEqual([t for t in tags if t[1] not in PACKAGER_TAGS], [], result.stdout)
        self.assertNotIn("error", result.stderr.lower(), "lintian itself failed")

    def test_the_version_and_release_come_from_the_changelog(self):
        changelog = os.path.join(SOURCE_DIR, "debian", "changelog")

        def entry(field):
            return run(["dpkg-parsechangelog", "-l", changelog, "-S", field]).stdout.strip()
        self.assertEqual(entry("Version"), VERSION, "the changelog's and the build's version")
        self.assertEqual(self.field("Version"), VERSION)
        released = datetime.datetime.fromtimestamp(int(entry("Timestamp")), datetime.timezone.utc)
        self.assertEqual(released.date().isoformat(), RELEASE_DATE,
                         "the changelog's and the build's release date")

    def test_metainfo_validates_and_names_the_desktop_entry(self):
        for program, icon in ICONS.items():
            with self.subTest(program=program):
                path = os.path.join(self.root, "usr", "share", "metainfo",
                                    f"{APPSTREAM_IDS[program]}.metainfo.xml")
                result = run(["appstreamcli", "validate", "--no-net", path])
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual(re.findall(r"^[EW]: .*", result.stdout, re.M), [])
                with open(path) as metainfo:
                    text = metainfo.read()
                self.assertIn(f"<id>{APPSTREAM_IDS[program]}</id>", text)
                self.assertIn(f'<launchable type="desktop-id">{icon}.desktop</launchable>', text)
                self.assertIn(f'<release version="{VERSION}" date="{RELEASE_DATE}"/>', text)
                self.assertNotIn(SOURCE_DIR, text)

    def test_fields_come_from_the_project_and_the_real_libraries(self):
        self.assertEqual(self.field("Package"), "tolvane")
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
                paths = [os.path.join(self.root, "usr", "bin", program),
                         os.path.join(share, "applications", f"{icon}.desktop"),
                         os.path.join(share, "man", "man1", f"{program}.1.gz"),
                         os.path.join(share, "metainfo", f"{APPSTREAM_IDS[program]}.metainfo.xml"),
                         os.path.join(share, "doc", "tolvane", "copyright"),
                         os.path.join(share, "doc", "tolvane", "changelog.gz")]
                paths += [os.path.join(share, "icons", "hicolor", f"{size}x{size}", "apps",
                                       f"{icon}.png") for size in (48, 256)]
                for path in paths:
                    self.assertTrue(os.path.isfile(path), f"missing {path}")
                self.assertTrue(os.access(paths[0], os.X_OK))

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
                page = os.path.join(self.root, "usr", "share", "man", "man1", f"{program}.1.gz")
                result = run(["man", "--warnings", "-l", page],
                             env=dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat"))
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, "")
                text = result.stdout
                for words in ("EXIT STATUS", "KEYS", "GLUT", TITLES[program].split()[-1]):
                    self.assertIn(words, text)

    def test_installed_program_opens_its_window_and_draws_exactly(self):
        program = os.path.join(self.root, "usr", "bin", "Tolvane")
        with self.launch(program, trace=True) as viewer:
            self.assertEqual(viewer.title(), TITLES["Tolvane"])
            self.assertEqual(viewer.geometry()[2:], (640, 480))
            viewer.type_key("q")
            self.assertEqual(viewer.quit(), 0)
            calls = viewer.calls()
        assert_run(self, "Tolvane", calls, start_segments("Tolvane", viewer.start_frames)
                   + [expected.frame_calls("Tolvane", (30.0, 60.0))])


if __name__ == "__main__":
    unittest.main()
