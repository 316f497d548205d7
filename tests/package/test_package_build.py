"""The Debian package: built by script/package from two copies of the sources
in different folders, a little while apart, which must give the same bytes,
and once more as a publisher would, with a real-looking maintainer address
and a homepage; lintian's verdict on each, and on the source package; the
unit tests run in the build, and the programs hardened; unpacked into a
scratch root, its files, fields, desktop entries, manual pages and metainfo
checked, and the first installed program started in a private X server, where its
GL calls must be exact."""

import configparser
import datetime
import os
import re
import shutil
import subprocess
import unittest
import xml.etree.ElementTree as ElementTree
from concurrent.futures import ThreadPoolExecutor

from tolvane_testing import scratch, settings
from tolvane_testing.checks import assert_program_draws_exactly
from tolvane_testing.native import ViewerTestCase
from tolvane_testing.programs import DEFAULT, PROGRAMS, TITLES
from tolvane_testing.waiting import allowed


ICONS = {name: program.icon for name, program in PROGRAMS.items()}
APPSTREAM_IDS = {name: program.appstream_id for name, program in PROGRAMS.items()}
# What a menu shows: short names, not the window titles.
MENU_NAMES = {name: program.menu_name for name, program in PROGRAMS.items()}
# The maintainer address and the homepage are the publisher's to set; the
# default address is no real one, and by default there is no homepage, which
# appstream 1.0 warns of (and lintian then says its validation failed).
PACKAGER_TAGS = {"bogus-mail-host", "bogus-mail-host-in-debian-changelog",
                 "appstream-metadata-validation-failed"}
PACKAGER_FINDINGS = {"url-homepage-missing"}
PUBLISHER = ["--maintainer", "Ada Lovelace <ada@example.org>",
             "--homepage", "https://tolvane.example.org/"]


def version():
    return settings.setting("VERSION")


def release_date():
    return settings.setting("RELEASE_DATE")


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=allowed(15), **kwargs)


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
        cls.work = scratch.folder("package")
        # Removed however setUpClass ends, and tearDownClass would not run if
        # a build failed.
        cls.addClassCleanup(shutil.rmtree, cls.work, True)
        builds = [("one", []), ("another/folder", []), ("published", PUBLISHER)]
        with ThreadPoolExecutor(len(builds)) as pool:
            built = list(pool.map(lambda build: cls.build_package(*build), builds))
        cls.debs = built[:2]
        cls.deb = cls.debs[0][0]
        cls.published_deb, _, cls.published_changes = built[2]
        cls.root = cls.unpack(cls.deb, "root")
        cls.published_root = cls.unpack(cls.published_deb, "published-root")

    @classmethod
    def build_package(cls, folder, options):
        """Copies the sources, as a clone has them, to a folder of the scratch
        directory and builds the package there; returns the .deb, the dbgsym
        package and the .changes."""
        source = os.path.join(cls.work, folder, "tolvane")
        tree = settings.source_dir()
        shutil.copytree(tree, source, ignore=lambda directory, names: [
            n for n in names if directory == tree and (n == ".git" or n.startswith("build"))])
        result = run([os.path.join(source, "script", "package")] + options)
        if result.returncode != 0:
            raise AssertionError(f"script/package failed: {result.stdout}{result.stderr}")
        built = os.path.join(source, "build-deb")
        architecture = run(["dpkg", "--print-architecture"]).stdout.strip()
        files = [os.path.join(built, f"{name}_{version()}_{architecture}.{kind}")
                 for name, kind in (("tolvane", "deb"), ("tolvane-dbgsym", "deb"),
                                    ("tolvane", "changes"))]
        for path in files:
            if not os.path.isfile(path):
                raise AssertionError(f"script/package made no {os.path.basename(path)}")
        return files

    @classmethod
    def unpack(cls, deb, folder):
        root = os.path.join(cls.work, folder)
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        return root

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).stdout.strip()

    def test_two_builds_in_different_folders_give_the_same_bytes(self):
        for first, second in zip(*self.debs):
            if first.endswith(".changes"):
                continue
            with self.subTest(package=os.path.basename(first)), \
                    open(first, "rb") as one, open(second, "rb") as other:
                self.assertTrue(one.read() == other.read(), f"{first} and {second} differ")

    def lintian_tags(self, path):
        # lintian leaves files in its TMPDIR: one in the scratch folder.
        tmp = os.path.join(self.work, "lintian-tmp")
        os.makedirs(tmp, exist_ok=True)
        result = run(["lintian", "--no-tag-display-limit", path], env=dict(os.environ, TMPDIR=tmp))
        self.assertNotIn("error", result.stderr.lower(), "lintian itself failed")
        return re.findall(r"^([EWIPX]): tolvane( [a-z]+)?: (\S+)(.*)$", result.stdout, re.M)

    def test_lintian_finds_nothing_but_the_packagers_findings(self):
        tags = self.lintian_tags(self.deb)
        self.assertEqual([t for t in tags if t[2] not in PACKAGER_TAGS], [], tags)

    def test_lintian_finds_nothing_once_the_packager_has_set_them(self):
        source = os.path.join(os.path.dirname(self.published_changes), f"tolvane_{version()}.dsc")
        for path in (self.published_deb, self.published_changes, source):
            with self.subTest(file=os.path.basename(path)):
                self.assertEqual(self.lintian_tags(path), [])

    def test_the_packager_is_named_wherever_debian_looks(self):
        # The sources the package was built from, named as dpkg-source names them.
        debian = os.path.join(os.path.dirname(self.published_deb), f"tolvane-{version()}", "debian")
        name = PUBLISHER[1]
        self.assertEqual(run(["dpkg-deb", "-f", self.published_deb, "Maintainer"]).stdout.strip(),
                         name)
        self.assertEqual(run(["dpkg-parsechangelog", "-l", os.path.join(debian, "changelog"),
                              "-S", "Maintainer"]).stdout.strip(), name)
        self.assertEqual(run(["dpkg-deb", "-f", self.published_deb, "Homepage"]).stdout.strip(),
                         PUBLISHER[3])
        with open(self.published_changes) as changes:
            self.assertIn(f"Changed-By: {name}", changes.read())

    def test_the_version_and_release_date_agree_with_the_changelog(self):
        changelog = os.path.join(settings.source_dir(), "debian", "changelog")

        def entry(field):
            return run(["dpkg-parsechangelog", "-l", changelog, "-S", field]).stdout.strip()
        self.assertEqual(entry("Version"), version(), "the changelog's and the build's version")
        self.assertEqual(self.field("Version"), version())
        released = datetime.datetime.fromtimestamp(int(entry("Timestamp")), datetime.timezone.utc)
        self.assertEqual(released.date().isoformat(), release_date(),
                         "the changelog's and the build's release date")

    def metainfo(self, root, program):
        return os.path.join(root, "usr", "share", "metainfo",
                            f"{APPSTREAM_IDS[program]}.metainfo.xml")

    def appstream_findings(self, path):
        """The errors and warnings of appstreamcli on a metainfo file, and
        whether it said the file is valid."""
        result = run(["appstreamcli", "validate", "--no-net", path])
        findings = re.findall(r"^[EW]: \S+: (\S+)", result.stdout, re.M)
        return findings, result.returncode == 0, result.stdout + result.stderr

    def test_metainfo_validates_and_names_the_desktop_entry(self):
        for program, icon in ICONS.items():
            with self.subTest(program=program):
                path = self.metainfo(self.root, program)
                findings, valid, output = self.appstream_findings(path)
                self.assertEqual(set(findings) - PACKAGER_FINDINGS, set(), output)
                self.assertTrue(valid or findings, output)
                with open(path) as metainfo:
                    text = metainfo.read()
                self.assertIn(f"<id>{APPSTREAM_IDS[program]}</id>", text)
                self.assertIn(f'<launchable type="desktop-id">{icon}.desktop</launchable>', text)
                self.assertIn(f'<release version="{version()}" date="{release_date()}"/>', text)
                self.assertNotIn("<url", text, "a homepage nobody gave")
                self.assertNotIn(settings.source_dir(), text)

    def test_metainfo_with_a_homepage_validates_without_findings(self):
        for program in ICONS:
            with self.subTest(program=program):
                path = self.metainfo(self.published_root, program)
                findings, valid, output = self.appstream_findings(path)
                self.assertEqual((findings, valid), ([], True), output)
                url = ElementTree.parse(path).getroot().find("url[@type='homepage']")
                self.assertEqual(url.text if url is not None else None, PUBLISHER[3])

    def test_menu_and_software_centre_show_the_same_short_names(self):
        for program, icon in ICONS.items():
            with self.subTest(program=program):
                entry = self.desktop_entry(program)
                component = ElementTree.parse(self.metainfo(self.root, program)).getroot()
                self.assertEqual(entry["Name"], MENU_NAMES[program])
                self.assertEqual(entry["GenericName"], TITLES[program])
                self.assertEqual(component.findtext("name"), entry["Name"])
                self.assertEqual(component.findtext("summary"), entry["GenericName"])

    def test_fields_come_from_the_project_and_the_real_libraries(self):
        self.assertEqual(self.field("Package"), "tolvane")
        self.assertRegex(self.field("Maintainer"), r"^.+ <.+>$")
        self.assertIn("height map", self.field("Description"))
        depends = self.field("Depends")
        packages = {package_of_library(lib)
                    for lib in linked_libraries(os.path.join(settings.bin_dir(), DEFAULT))
                    if re.search(r"lib(glut|GLU|OpenGL|GLX|GL)\.so", lib)}
        self.assertTrue(packages and None not in packages, f"owners of GL libraries: {packages}")
        for package in packages:
            self.assertRegex(depends, rf"(^|, ){re.escape(package.split(':')[0])}\b")

    def test_the_package_depends_on_no_library_the_programs_leave_unused(self):
        with open(os.path.join(os.path.dirname(self.deb), "build.log")) as log:
            warnings = [line for line in log if "useless dependency" in line]
        self.assertEqual(warnings, [], "dpkg-shlibdeps")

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

    def desktop_entry(self, program):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(self.root, "usr", "share", "applications",
                                f"{ICONS[program]}.desktop"))
        return entry["Desktop Entry"]

    def test_desktop_entries_validate_and_start_the_program(self):
        for program, icon in ICONS.items():
            with self.subTest(program=program):
                path = os.path.join(self.root, "usr", "share", "applications", f"{icon}.desktop")
                result = run(["desktop-file-validate", path])
                self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
                entry = self.desktop_entry(program)
                self.assertEqual(entry["Exec"], program)
                self.assertEqual(entry["Icon"], icon)
                self.assertEqual(entry["Terminal"], "false")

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
                # Dated by the release: its month and year, as the footer shows them.
                released = datetime.date.fromisoformat(release_date())
                self.assertRegex(text.splitlines()[-1], rf"\b{released:%B %Y}\b")

    def test_the_unit_tests_run_in_the_build(self):
        with open(os.path.join(os.path.dirname(self.deb), "build.log")) as log:
            text = log.read()
        summary = re.search(r"^100% tests passed, 0 tests failed out of (\d+)$", text, re.M)
        self.assertTrue(summary and int(summary[1]) > 0, "no unit tests in the package build")

    def test_the_programs_are_hardened(self):
        # Control-flow protection needs a C library built with it, which
        # Debian 12's is not. Branch protection is arm64's, though Debian
        # 13's hardening-check looks for it on amd64 too.
        leave_out = ["--nocfprotection"]
        if "--nobranchprotection" in run(["hardening-check", "--help"]).stdout:
            leave_out.append("--nobranchprotection")
        for program in ICONS:
            with self.subTest(program=program):
                result = run(["hardening-check", *leave_out,
                              os.path.join(self.root, "usr", "bin", program)])
                self.assertEqual(result.returncode, 0, result.stdout)
                for feature in ("Position Independent Executable", "Stack protected",
                                "Read-only relocations", "Immediate binding"):
                    self.assertIn(f" {feature}: yes\n", result.stdout)
                # No function of the programs has a fortified form; the build
                # must still ask for them.
                self.assertRegex(result.stdout, r" Fortify Source functions: "
                                 r"(yes|unknown, no protectable libc functions used)\n")
        with open(os.path.join(os.path.dirname(self.deb), "build.log")) as log:
            # The compiler as CMake names it: /usr/bin/c++, or from debhelper 14
            # on the triplet's g++ that dh_auto_configure gives it.
            compiles = re.findall(r"^/usr/bin/\S+ .* -c \S+/viewer/\S+\.cpp$", log.read(), re.M)
        self.assertTrue(compiles, "no compiler lines in the build log")
        for line in compiles:
            self.assertIn("-D_FORTIFY_SOURCE=", line)

    def test_installed_program_opens_its_window_and_draws_exactly(self):
        assert_program_draws_exactly(self, os.path.join(self.root, "usr", "bin", DEFAULT),
                                     DEFAULT)


if __name__ == "__main__":
    unittest.main()
