"""The Windows installer and what it installs, under Wine, each class in a
prefix of its own: the icon and the version every program carries, the same
.msi from two builds, a silent install (the files, the Start-menu entries,
their targets and icons, the entry among the installed programs), the
installed programs drawn from their Start-menu entries exactly as the
reference draws them with no console window beside them, an upgrade to a
newer version, and a silent uninstall that leaves nothing behind; and the
checks failing for an .exe without its icon and an .msi that leaves its
shortcuts."""

import filecmp
import os
import re
import shutil
import subprocess
import unittest

from tolvane_testing import expected, installer, scratch, settings, wine
from tolvane_testing import pe
from tolvane_testing.checks import assert_pictures, photograph_views
from tolvane_testing.programs import PRODUCT, PROGRAMS
from tolvane_testing.reference import reference_pictures
from tolvane_testing.waiting import allowed, wait_for
from tolvane_testing.wine import WindowsProgram
from tolvane_testing.xserver import XServer

# Turns about both axes both ways, as the zip's test does.
KEYS = expected.keys(("turn -X", 3), ("turn +Y", 2), "turn -Y", "turn +X")
# A publisher and a homepage, as script/package is given them.
PUBLISHER, HOMEPAGE = "Ada Lovelace", "https://example.org/tolvane"


def version():
    return settings.setting("VERSION")


def newer_version():
    major, minor, patch = version().split(".")
    return f"{major}.{minor}.{int(patch) + 1}"


def icon_file(program):
    return os.path.join(settings.source_dir(), "data", "icons", f"{PROGRAMS[program].icon}.ico")


def copyright_line():
    with open(os.path.join(settings.source_dir(), "LICENSE")) as licence:
        return next(line.strip() for line in licence if line.startswith("Copyright"))


def assert_resources(testcase, path, program, version, publisher):
    """The .exe at path carries the program's icon, all four sizes, and a
    version resource naming the product, the version, the program and the
    copyright."""
    name = os.path.basename(path)
    icons = pe.icons(path)
    testcase.assertEqual([(w, h) for w, h, _ in icons], [(16, 16), (32, 32), (48, 48), (0, 0)],
                         f"the icon sizes in {name}")
    testcase.assertEqual(icons, pe.ico_images(icon_file(program)), f"the icon of {name}")
    found = pe.version(path)
    testcase.assertIsNotNone(found, f"a version resource in {name}")
    numbers, strings = found
    testcase.assertEqual(numbers, tuple(int(n) for n in f"{version}.0".split(".")))
    for field, want in (("ProductName", PRODUCT), ("ProductVersion", version),
                        ("FileVersion", version), ("CompanyName", publisher),
                        ("OriginalFilename", name)):
        testcase.assertEqual(strings.get(field), want, f"{field} of {name}")
    testcase.assertIn(copyright_line(), strings.get("LegalCopyright", ""))
    testcase.assertIn("MIT License", strings.get("LegalCopyright", ""))


def publisher():
    """Who publishes this build: the one it was given (script/package
    --maintainer's name), else the copyright holder."""
    return settings.setting("PUBLISHER") or re.sub(r"^Copyright \(c\) [0-9]+ ", "", copyright_line())


class Prefix:
    """A test class's own X server and Wine prefix, in a scratch folder;
    everything is ended and removed however setUpClass ends."""

    @classmethod
    def make_prefix(cls, kind):
        # Class cleanups run however setUpClass ends; last added, first run.
        cls.work = scratch.folder(kind)
        cls.addClassCleanup(shutil.rmtree, cls.work, True)
        cls.prefix = os.path.join(cls.work, "wine", "prefix")
        cls.addClassCleanup(wine.remove_server_folder, cls.prefix)
        cls.addClassCleanup(wine.wineserver, "-k", prefix=cls.prefix)
        cls.x = XServer()
        cls.addClassCleanup(cls.x.stop)
        wine.new_prefix(cls.prefix)

    @classmethod
    def install(cls, msi, *options):
        status = installer.msiexec(cls.prefix, cls.x.display, "/i", msi, *options)
        if status != 0:
            raise AssertionError(f"msiexec /i {os.path.basename(msi)} ended with {status}")

    @classmethod
    def uninstall(cls, msi):
        return installer.msiexec(cls.prefix, cls.x.display, "/x", msi)

    def entry(self, program):
        """The Start-menu entry named as the program's menu name."""
        entries = {os.path.basename(path)[:-4]: path for path in installer.start_menu_entries(self.prefix)}
        self.assertIn(PROGRAMS[program].menu_name, entries, "the Start-menu entry")
        return entries[PROGRAMS[program].menu_name]


class BuildTest(unittest.TestCase):

    def setUp(self):
        self.work = scratch.folder("msi-build")
        self.addCleanup(shutil.rmtree, self.work, True)

    def test_each_program_carries_its_icon_and_its_version(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                assert_resources(self, os.path.join(settings.bin_dir(), f"{program}.exe"), program,
                                 version(), publisher())
        assert_resources(self, os.path.join(settings.bin_dir(), installer.LAUNCHER),
                         next(iter(PROGRAMS)), version(), publisher())

    def test_a_program_without_its_resources_fails_the_check(self):
        program = next(iter(PROGRAMS))
        bare = os.path.join(self.work, f"{program}.exe")
        subprocess.run([settings.setting("OBJCOPY"), "--remove-section=.rsrc",
                        os.path.join(settings.bin_dir(), f"{program}.exe"), bare],
                       check=True, timeout=allowed())
        with self.assertRaises(AssertionError):
            assert_resources(self, bare, program, version(), publisher())

    def test_two_builds_make_the_same_msi(self):
        first = installer.make_msi(os.path.join(self.work, "first.msi"))
        second = installer.make_msi(os.path.join(self.work, "second.msi"))
        self.assertTrue(filecmp.cmp(first, second, shallow=False), "the two .msi differ")


class InstalledTest(Prefix, unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.make_prefix("msi-installed")
        cls.install(installer.make_msi(os.path.join(cls.work, "tolvane.msi")))
        # The start, which each program waits for before it types anything.
        cls.references = {program: reference_pictures(program, [(expected.START_ANGLES, expected.WINDOW_SIZE)])
                          for program in PROGRAMS}

    def test_the_files_in_program_files_carry_their_resources(self):
        folder = installer.program_folder(self.prefix)
        self.assertEqual(set(os.listdir(folder)), installer.FILES)
        for program in PROGRAMS:
            with self.subTest(program=program):
                assert_resources(self, os.path.join(folder, f"{program}.exe"), program, version(),
                                 publisher())

    def test_each_program_has_a_start_menu_entry_with_its_icon(self):
        self.assertEqual(len(installer.start_menu_entries(self.prefix)), len(PROGRAMS))
        for program in PROGRAMS:
            with self.subTest(program=program):
                link = installer.shortcut(self.entry(program))
                folder = f"C:\\Program Files\\{PRODUCT}"
                self.assertEqual(link["target"], f"{folder}\\{installer.LAUNCHER}")
                self.assertEqual(link["arguments"], f"{program}.exe")
                self.assertEqual(link["folder"].rstrip("\\"), folder)
                self.assertTrue(filecmp.cmp(installer.drive(self.prefix, link["icon"]),
                                            icon_file(program), shallow=False), "the entry's icon")

    def test_an_entry_among_the_installed_programs(self):
        entries = installer.uninstall_entries(self.prefix)
        self.assertEqual(len(entries), 1, list(entries))
        [(key, values)] = entries.items()
        self.assertEqual((values["DisplayName"], values["DisplayVersion"], values["Publisher"]),
                         (PRODUCT, version(), publisher()))
        self.assertRegex(values["UninstallString"], r"^MsiExec\.exe /[IX]\{[0-9A-F-]{36}\}$")
        code = key.rsplit("\\", 1)[1]
        icon = installer.registry(self.prefix).get(
            f"HKLM\\Software\\Classes\\Installer\\Products\\{installer.packed(code)}", {})
        self.assertIn("ProductIcon", icon, "the entry's icon")
        self.assertTrue(filecmp.cmp(installer.drive(self.prefix, icon["ProductIcon"]),
                                    icon_file(next(iter(PROGRAMS))), shallow=False))

    def test_the_entries_draw_the_pictures_with_no_console_window(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                # As Explorer starts an entry: its target, with its arguments,
                # in its folder (start /wait waits for a program, not a .lnk).
                link = installer.shortcut(self.entry(program))
                run = WindowsProgram(self.x, None, program, self.prefix,
                                     ["start", "/wait", "/d", link["folder"], link["target"],
                                      link["arguments"]])
                self.addCleanup(run.close)
                run.wait_for_picture(self.references[program][0])
                # Wine keeps a 1 x 1 helper window of its own, which no user
                # sees; a console would be a window of its own.
                windows = [w for w in self.x.top_level_windows()
                           if not self.x.xlib.override_redirect(w)]
                self.assertEqual(windows, [run.window], "exactly one window")
                views, pictures, _ = photograph_views(run, [""] + list(KEYS))
                self.assertEqual(run.quit(), 0, "exit status after Escape")
                self.assertEqual(run.output(), ("", ""), "the terminal")
                assert_pictures(self, program, views, pictures, f"{program} from its entry")

    def test_the_launcher_starts_nothing_but_a_program_beside_it(self):
        launcher = f"C:\\Program Files\\{PRODUCT}\\{installer.LAUNCHER}"
        # Nothing, a path out of its folder, a program elsewhere, and one
        # only the search path would find.
        for argument in ("", f"..\\{PRODUCT}\\{next(iter(PROGRAMS))}.exe",
                         "C:\\windows\\system32\\notepad.exe", "notepad.exe"):
            with self.subTest(argument=argument):
                proc = wine.start([launcher, argument], self.prefix, self.x.display)
                self.addCleanup(proc.wait)
                self.addCleanup(proc.kill)
                [box] = wait_for(lambda: self.x.windows_titled(PRODUCT), "the launcher's message")
                windows = [w for w in self.x.top_level_windows()
                           if not self.x.xlib.override_redirect(w)]
                self.assertEqual(windows, [box], "no window but the message")
                self.x.xlib.focus(box)
                self.x.xlib.press("Return")
                self.assertEqual(proc.wait(allowed()), 2, "the launcher's status")


def assert_nothing_left(testcase, prefix, before, codes):
    """After an uninstall: no file or folder of the prefix but those it had
    before and Windows Installer's own empty cache folder, and no file name,
    registry key or value naming the product or its codes."""
    added = sorted(path for path in installer.files(prefix) - before
                   if not (os.path.isdir(os.path.join(prefix, "drive_c", path))
                           and not os.listdir(os.path.join(prefix, "drive_c", path))))
    testcase.assertEqual(added, [], "files left")
    words = [PRODUCT] + [form for code in codes for form in (code, installer.packed(code))]
    testcase.assertEqual(installer.marks(prefix, words), [], "files or registry entries left")


def codes(msi):
    """The product and upgrade codes of an .msi, as its Property table has them."""
    table = subprocess.run(["msiinfo", "export", msi, "Property"], capture_output=True, text=True,
                           check=True, timeout=allowed()).stdout
    properties = dict(line.split("\t", 1) for line in table.splitlines() if "\t" in line)
    return [properties["ProductCode"], properties["UpgradeCode"]]


class UninstallTest(Prefix, unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.make_prefix("msi-uninstall")
        cls.msi = installer.make_msi(os.path.join(cls.work, "tolvane.msi"))

    def test_a_silent_uninstall_leaves_nothing(self):
        before = installer.files(self.prefix)
        self.install(self.msi)
        self.assertTrue(os.path.isdir(installer.program_folder(self.prefix)))
        self.assertEqual(self.uninstall(self.msi), 0)
        assert_nothing_left(self, self.prefix, before, codes(self.msi))


class LeftShortcutTest(Prefix, unittest.TestCase):
    """An .msi whose entries are components Windows Installer does not keep
    (no component code), so that its uninstall leaves the shortcuts."""

    @classmethod
    def setUpClass(cls):
        cls.make_prefix("msi-left")
        with open(os.path.join(settings.bin_dir(), "installer.wxs")) as description:
            planted = re.sub(r'(<Component Id="[^"]*\.entry") Guid="\*"', r'\1 Guid=""',
                             description.read())
        if planted.count('Guid=""') != len(PROGRAMS):
            raise AssertionError("the entries' components were not found to plant the fault")
        wxs = os.path.join(cls.work, "planted.wxs")
        with open(wxs, "w") as out:
            out.write(planted)
        cls.msi = installer.make_msi(os.path.join(cls.work, "planted.msi"), wxs)

    def test_an_msi_that_leaves_its_shortcuts_fails_the_check(self):
        before = installer.files(self.prefix)
        self.install(self.msi)
        self.assertEqual(self.uninstall(self.msi), 0)
        self.assertEqual(len(installer.start_menu_entries(self.prefix)), len(PROGRAMS))
        with self.assertRaises(AssertionError):
            assert_nothing_left(self, self.prefix, before, codes(self.msi))


class UpgradeTest(Prefix, unittest.TestCase):
    """The same package rebuilt with a newer version, a publisher and a
    homepage, installed over this build's."""

    @classmethod
    def setUpClass(cls):
        cls.make_prefix("msi-upgrade")
        cls.older = installer.make_msi(os.path.join(cls.work, "older.msi"))
        build = os.path.join(cls.work, "newer")
        for command in (["cmake", "-S", settings.source_dir(), "-B", build,
                         f"-DCMAKE_TOOLCHAIN_FILE={settings.setting('WINDOWS_TOOLCHAIN')}",
                         f"-DTOLVANE_WINDOWS_PREFIX={settings.setting('WINDOWS_PREFIX')}",
                         "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                         f"-DTOLVANE_WINDOWS_VERSION={newer_version()}",
                         f"-DTOLVANE_PUBLISHER={PUBLISHER}", f"-DTOLVANE_HOMEPAGE={HOMEPAGE}"],
                        ["cmake", "--build", build, "--parallel", str(os.cpu_count())]):
            result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                                    text=True, timeout=allowed(30))
            if result.returncode != 0:
                raise AssertionError(f"the newer build failed: {result.stdout}{result.stderr}")
        cls.newer = installer.make_msi(os.path.join(cls.work, "newer.msi"), build_dir=build)

    def test_a_newer_version_replaces_the_older_and_an_older_is_refused(self):
        self.install(self.older)
        self.install(self.newer)
        entries = installer.uninstall_entries(self.prefix)
        self.assertEqual(len(entries), 1, list(entries))
        [values] = entries.values()
        self.assertEqual((values["DisplayVersion"], values["Publisher"], values["URLInfoAbout"]),
                         (newer_version(), PUBLISHER, HOMEPAGE))
        folder = installer.program_folder(self.prefix)
        self.assertEqual(set(os.listdir(folder)), installer.FILES)
        for program in PROGRAMS:
            with self.subTest(program=program):
                assert_resources(self, os.path.join(folder, f"{program}.exe"), program,
                                 newer_version(), PUBLISHER)
                self.assertEqual(installer.shortcut(self.entry(program))["arguments"],
                                 f"{program}.exe")
        self.assertEqual(len(installer.start_menu_entries(self.prefix)), len(PROGRAMS))
        self.assertNotEqual(installer.msiexec(self.prefix, self.x.display, "/i", self.older), 0,
                            "an older version over a newer one")
        [values] = installer.uninstall_entries(self.prefix).values()
        self.assertEqual(values["DisplayVersion"], newer_version())


if __name__ == "__main__":
    unittest.main()
