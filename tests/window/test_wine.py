"""The Windows programs under Wine, in a private X server, as a user gets
them: from the zip, which holds them with the README and the licence. One
window with the program's title and a 640 x 480 drawing area, every pixel
the same as an independent rendering at the start and after each key of a
sequence, exit status 0 after Escape and after a close, and nothing on the
terminal but the toolkit's own two lines."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import expected
import wine
from harness import TIMEOUT, TITLES, XServer, reference_pictures, wait_for, wait_for_picture

CPACK_CONFIG = os.environ.get("TOLVANE_CPACK_CONFIG", "")
ZIP_FILES = {"Tolvane.exe", "TolvaneScaled.exe", "README.txt", "LICENSE"}

# Turns about both axes both ways; x goes down through 0 to 345, and back up
# to 360.
KEYS = "wwwqqes"


class WindowsProgram:
    """One run of a Windows program under Wine."""

    def __init__(self, xserver, folder, program):
        self.x = xserver
        self.program = program
        self.output = tempfile.TemporaryFile("w+")
        self.proc = subprocess.Popen([wine.WINE64, os.path.join(folder, f"{program}.exe")],
                                     env=wine.environment(self.x.display),
                                     stdin=subprocess.DEVNULL, stdout=self.output,
                                     stderr=subprocess.STDOUT)
        self.window = wait_for(self._find_window, f"the {program} window")

    def _find_window(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"{self.program}.exe exited with {self.proc.returncode}")
        found = self.x.windows_titled(TITLES[self.program])
        return found[0] if found else None

    def size(self):
        return self.x.geometry(self.window)[2:]

    def screenshot(self):
        return self.x.screenshot(self.window)

    def wait_for_picture(self, want):
        """Nothing in the program reports its frames under Wine, so the
        picture itself is the condition."""
        wait_for_picture(self.x, self.window, want, f"{self.program}.exe")

    def press(self, keysym):
        self.x.xlib.focus(self.window)
        self.x.xlib.press(keysym)

    def wait_exit(self):
        try:
            return self.proc.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{self.program}.exe did not exit") from None

    def program_output(self):
        """What was written to the terminal, less the toolkit's own lines."""
        self.output.seek(0)
        return [line for line in self.output.read().splitlines()
                if not any(re.match(pattern, line) for pattern in wine.TOOLKIT_LINES)]

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        # The next program in the same server must not find this window.
        wait_for(lambda: self.window not in self.x.top_level_windows(),
                 f"the {self.program} window to close")
        self.output.close()


class WineTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tolvane-windows-")
        result = subprocess.run(["cpack", "--config", CPACK_CONFIG, "-B", cls.work],
                                capture_output=True, text=True, timeout=300)
        if result.returncode != 0:
            raise AssertionError(f"cpack failed: {result.stdout}{result.stderr}")
        [cls.zip] = [os.path.join(cls.work, f) for f in os.listdir(cls.work) if f.endswith(".zip")]
        with zipfile.ZipFile(cls.zip) as archive:
            cls.names = archive.namelist()
            archive.extractall(os.path.join(cls.work, "unpacked"))
        cls.folder = os.path.join(cls.work, "unpacked", os.path.splitext(os.path.basename(cls.zip))[0])
        cls.x = XServer()
        views = [(angles, (640, 480)) for angles in
                 [expected.START_ANGLES] + expected.angle_sequence(KEYS)]
        cls.references = {program: reference_pictures(program, views)
                          for program in expected.SCALES}

    @classmethod
    def tearDownClass(cls):
        wine.wineserver("-w")
        cls.x.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    def launch(self, program):
        run = WindowsProgram(self.x, self.folder, program)
        self.addCleanup(run.close)
        return run

    def test_the_zip_holds_the_programs_the_readme_and_the_licence(self):
        folder = os.path.basename(self.folder)
        self.assertEqual(set(self.names), {f"{folder}/{name}" for name in ZIP_FILES})

    def test_window_picture_keys_and_escape(self):
        for program in expected.SCALES:
            with self.subTest(program=program):
                run = self.launch(program)
                self.assertEqual(run.size(), (640, 480), "the drawing area")
                # Wine keeps a 1 x 1 helper window of its own at -1, -1, which
                # window managers leave alone and no user sees.
                windows = [w for w in self.x.top_level_windows()
                           if not self.x.xlib.override_redirect(w)]
                self.assertEqual(windows, [run.window], "exactly one window")
                pictures = self.references[program]
                run.wait_for_picture(pictures[0])
                for key, picture in zip(KEYS, pictures[1:]):
                    run.press(key)
                    run.wait_for_picture(picture)
                run.press("Escape")
                self.assertEqual(run.wait_exit(), 0, "exit status after Escape")
                self.assertEqual(run.program_output(), [], "the terminal")

    def test_closing_the_window_ends_the_program(self):
        for program in expected.SCALES:
            with self.subTest(program=program):
                run = self.launch(program)
                run.wait_for_picture(self.references[program][0])
                self.x.xlib.send_delete_window(run.window)
                self.assertEqual(run.wait_exit(), 0, "exit status after closing")
                self.assertEqual(run.program_output(), [], "the terminal")


if __name__ == "__main__":
    unittest.main()
