"""The Windows programs under Wine: the environment they get, with a home of
its own beside the Wine prefix, which is made anew for each run of the tests
(python3 -m tolvane_testing.wine) or by a test for itself (new_prefix); and a
program under test, with the same methods as a native one."""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

from tolvane_testing import scratch, settings
from tolvane_testing.programs import TITLES
from tolvane_testing.reference import wait_for_picture
from tolvane_testing.waiting import allowed, wait_for


def _wine64():
    return settings.setting("WINE64") or "/usr/lib/wine/wine64"


def _prefix():
    return settings.setting("WINE_PREFIX")

# What freeglut itself prints on every start under Wine, which has no display
# device for it to measure; these lines are the toolkit's, not the program's.
TOOLKIT_LINES = [r"^freeglut \(.*\): fgPlatformInitialize: CreateDC failed, "
                 r"Screen size info may be incorrect$",
                 r"^This is quite likely caused by a bad '-display' parameter$"]


def environment(display=None, prefix=None):
    """No debugging channels, no offer to install Wine's .NET or browser
    engine, which the programs need neither of, and no menu entries: Wine's
    menu builder would write them into the home. The home is Wine's own,
    beside the prefix. TMPDIR is left out: Debian 13's Wine 10 aborts when it
    is set ("free(): invalid pointer"), so the server keeps its socket in
    /tmp, and remove_server_folder removes it afterwards."""
    prefix = prefix or _prefix()
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
               **scratch.private_home(os.path.join(os.path.dirname(prefix), "home")))
    env.pop("LD_PRELOAD", None)
    env.pop("TMPDIR", None)
    env.pop("DISPLAY", None)
    if display:
        env["DISPLAY"] = display
    return env


def remove_server_folder(prefix=None):
    """Removes the folder, named after the prefix's device and inode, where
    the prefix's wineserver kept its socket, /tmp/wine-*/server-DEV-INODE,
    with its parent if nothing else is left there."""
    prefix = prefix or _prefix()
    if not os.path.isdir(prefix):
        return
    prefix = os.stat(prefix)
    name = f"server-{prefix.st_dev:x}-{prefix.st_ino:x}"
    for folder in glob.glob(os.path.join("/tmp", "wine-*", name)):
        shutil.rmtree(folder, ignore_errors=True)
        try:
            os.rmdir(os.path.dirname(folder))
        except OSError:
            pass


def wineserver(*options, prefix=None):
    """Runs the prefix's wineserver with options (-w waits until it ends, -k
    ends every program in the prefix)."""
    subprocess.run([os.path.join(os.path.dirname(_wine64()), "wineserver"), *options],
                   env=environment(prefix=prefix), check=False, timeout=allowed(6))


def wine(arguments, prefix, display=None):
    """Runs a Windows command (msiexec, say) in the prefix to its end."""
    return subprocess.run([_wine64(), *arguments], env=environment(display, prefix),
                          stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=allowed(15))


def start(arguments, prefix, display):
    """Starts a Windows command in the prefix, its output thrown away."""
    return subprocess.Popen([_wine64(), *arguments], env=environment(display, prefix),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


class WindowsProgram:
    """One run of a Windows program under Wine: the .exe in folder, or the
    command given, in the tests' prefix or the one given. Nothing in the
    program reports its frames there, so a key waits for the picture to
    change: every key the tests type turns the view."""

    def __init__(self, xserver, folder, program, prefix=None, command=None):
        self.x = xserver
        self.program = program
        self.prefix = prefix
        self.output_file = tempfile.TemporaryFile("w+")
        self.proc = subprocess.Popen([_wine64(), *(command or [os.path.join(folder, f"{program}.exe")])],
                                     env=environment(self.x.display, prefix),
                                     stdin=subprocess.DEVNULL, stdout=self.output_file,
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

    def type_key(self, char):
        """Types a character that turns the view, and waits for the new picture."""
        before = self.screenshot().pixels
        self.x.xlib.focus(self.window)
        self.x.xlib.type(char)
        wait_for(lambda: self.screenshot().pixels != before, f"{self.program}.exe to redraw")

    def quit(self):
        """Presses Escape and returns the exit status."""
        self.press("Escape")
        return self.wait_exit()

    def wait_exit(self):
        try:
            return self.proc.wait(allowed())
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{self.program}.exe did not exit") from None

    def output(self):
        """(stdout, stderr) as a native program's: Wine writes both to one
        terminal, given here as stdout, less the toolkit's own lines."""
        self.output_file.seek(0)
        return "".join(line for line in self.output_file.read().splitlines(keepends=True)
                       if not any(re.match(pattern, line) for pattern in TOOLKIT_LINES)), ""

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
            # A command may have started the program apart from itself.
            wineserver("-k", prefix=self.prefix)
        # The next program in the same server must not find this window.
        wait_for(lambda: self.window not in self.x.top_level_windows(),
                 f"the {self.program} window to close")
        self.output_file.close()


def new_prefix(prefix):
    """Makes a Wine prefix anew, with a home beside it; raises if it fails."""
    shutil.rmtree(os.path.dirname(prefix), ignore_errors=True)
    os.makedirs(os.path.dirname(prefix))
    result = subprocess.run([_wine64(), "wineboot", "--init"], env=environment(prefix=prefix),
                            stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=allowed(15))
    wineserver("-w", prefix=prefix)
    remove_server_folder(prefix)
    if result.returncode != 0:
        raise RuntimeError(f"wineboot failed with {result.returncode}: {result.stderr}")


def make_prefix():
    if not _prefix():
        sys.exit("wine: WINEPREFIX must name the prefix to make")
    try:
        new_prefix(_prefix())
    except RuntimeError as error:
        sys.exit(f"wine: {error}")
    print(f"wine: made the prefix {_prefix()}")


if __name__ == "__main__":
    make_prefix()
