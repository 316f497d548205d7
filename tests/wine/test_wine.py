"""The Windows programs under Wine, in a private X server, as a user gets
them: from the zip, which holds them with the README and the licence. One
window with the program's title and the drawing area it asks for, every pixel
the same as an independent rendering at the start and after each key of a
sequence, exit status 0 after Escape and after a close, and nothing on the
terminal but the toolkit's own two lines."""

import os
import shutil
import subprocess
import unittest
import zipfile

from tolvane_testing import expected, installer, scratch, settings, wine
from tolvane_testing.wine import WindowsProgram
from tolvane_testing.checks import assert_pictures, photograph_views
from tolvane_testing.reference import reference_pictures
from tolvane_testing.waiting import allowed
from tolvane_testing.xserver import XServer



# Turns about both axes both ways; x goes down through 0 to 345, and back up
# to 360.
KEYS = expected.keys(("turn -X", 3), ("turn +Y", 2), "turn -Y", "turn +X")


class WineTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        # Class cleanups run however setUpClass ends; last added, first run.
        cls.work = scratch.folder("windows")
        cls.addClassCleanup(shutil.rmtree, cls.work, True)
        cls.addClassCleanup(wine.remove_server_folder)
        cls.addClassCleanup(wine.wineserver, "-w")
        result = subprocess.run(["cpack", "--config", settings.setting("CPACK_CONFIG"), "-B", cls.work],
                                capture_output=True, text=True, timeout=allowed(15))
        if result.returncode != 0:
            raise AssertionError(f"cpack failed: {result.stdout}{result.stderr}")
        [cls.zip] = [os.path.join(cls.work, f) for f in os.listdir(cls.work) if f.endswith(".zip")]
        with zipfile.ZipFile(cls.zip) as archive:
            cls.names = archive.namelist()
            archive.extractall(os.path.join(cls.work, "unpacked"))
        cls.folder = os.path.join(cls.work, "unpacked", os.path.splitext(os.path.basename(cls.zip))[0])
        cls.x = XServer()
        cls.addClassCleanup(cls.x.stop)
        # The start, which each test waits for before it types anything.
        cls.references = {program: reference_pictures(program, [(expected.START_ANGLES, expected.WINDOW_SIZE)])
                          for program in expected.SCALES}

    def launch(self, program):
        run = WindowsProgram(self.x, self.folder, program)
        self.addCleanup(run.close)
        return run

    def test_the_zip_holds_the_programs_the_readme_and_the_licence(self):
        folder = os.path.basename(self.folder)
        self.assertEqual(set(self.names), {f"{folder}/{name}" for name in installer.FILES})

    def test_window_picture_keys_and_escape(self):
        for program in expected.SCALES:
            with self.subTest(program=program):
                run = self.launch(program)
                self.assertEqual(run.size(), expected.WINDOW_SIZE, "the drawing area")
                # Wine keeps a 1 x 1 helper window of its own at -1, -1, which
                # window managers leave alone and no user sees.
                windows = [w for w in self.x.top_level_windows()
                           if not self.x.xlib.override_redirect(w)]
                self.assertEqual(windows, [run.window], "exactly one window")
                run.wait_for_picture(self.references[program][0])
                views, pictures, _ = photograph_views(run, [""] + list(KEYS))
                self.assertEqual(run.quit(), 0, "exit status after Escape")
                self.assertEqual(run.output(), ("", ""), "the terminal")
                assert_pictures(self, program, views, pictures, f"{program}.exe")

    def test_closing_the_window_ends_the_program(self):
        for program in expected.SCALES:
            with self.subTest(program=program):
                run = self.launch(program)
                run.wait_for_picture(self.references[program][0])
                self.x.xlib.send_delete_window(run.window)
                self.assertEqual(run.wait_exit(), 0, "exit status after closing")
                self.assertEqual(run.output(), ("", ""), "the terminal")


if __name__ == "__main__":
    unittest.main()
