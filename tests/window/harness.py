"""Drives the real viewer programs in a private X server.

Each test gets its own Xvfb (chosen with -displayfd, so runs never collide),
starts a program in it, optionally under apitrace, types real keys through
XTEST, takes screenshots and reads back the GL calls the program made.
Waits are on conditions with time-outs: the window being mapped, a frame
being swapped (reported by the preloaded frame probe).
"""

import io
import os
import pickle
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import xlib

BIN_DIR = os.environ.get("TOLVANE_BIN_DIR", "")
PROBE = os.environ.get("TOLVANE_FRAME_PROBE", "")

TITLES = {
    "Tolvane": "A height map representing a tolvane",
    "TolvaneScaled":
        "A height map representing a tolvane after the described SCALE variable change",
}

TIMEOUT = 20.0  # seconds for any one condition; llvmpipe under load is slow
QUIET = 0.5     # seconds without a frame that count as "no frame came"

# Without a window manager the toolkit's default place is -1, -1: the first row
# and column are off the screen, where no screenshot reaches, and a 1 x 1
# window there is not drawn at all. Tests that look at pixels or shrink the
# window place it at 0, 0 with this GLUT option.
ON_SCREEN = ["-geometry", "+0+0"]


def wait_for(condition, what, timeout=TIMEOUT, interval=0.02):
    """Polls condition() until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


class XServer:
    """A private Xvfb, started on the first free display number; with auth,
    one that lets in only clients that show its cookie, as a desktop's X
    server does."""

    def __init__(self, screen="1280x1024x24", auth=False):
        self.screen = screen
        self.authority = None
        self.dir = tempfile.mkdtemp(prefix="tolvane-x-")
        options = []
        if auth:
            cookie = os.urandom(16).hex()
            # The server takes every cookie in its file, whatever display the
            # entry names; clients look theirs up by the display's number.
            server_authority = os.path.join(self.dir, "server.xauth")
            subprocess.run(["xauth", "-f", server_authority, "add", ":0", ".", cookie],
                           check=True, capture_output=True, timeout=TIMEOUT)
            options = ["-auth", server_authority]
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            self.server_argv(write_end) + options, pass_fds=(write_end,), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.server_env())
        os.close(write_end)
        # Whatever fails from here on, the server is not left running.
        try:
            self.display = ":" + self._display_number(read_end)
            if auth:
                self.authority = os.path.join(self.dir, "client.xauth")
                subprocess.run(["xauth", "-f", self.authority, "add", self.display, ".", cookie],
                               check=True, capture_output=True, timeout=TIMEOUT)
            # A display number just given up by another server can refuse
            # clients for a moment: wait until this one answers.
            wait_for(lambda: self.run(["xdotool", "getdisplaygeometry"], check=False)
                     .returncode == 0, "the X server to answer")
            self.xlib = xlib.Connection(self.display, self.authority)
        except BaseException:
            self.stop()
            raise

    def server_argv(self, display_fd):
        """The server's command line, which writes its display number to display_fd."""
        return ["Xvfb", "-displayfd", str(display_fd), "-screen", "0", self.screen,
                "-nolisten", "tcp", "-noreset"]

    def server_env(self):
        return None

    def _display_number(self, read_end):
        number = b""
        deadline = time.monotonic() + TIMEOUT
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                self.stop()
                raise AssertionError(f"{self.server_argv(0)[0]} did not report a display number")
            chunk = os.read(read_end, 16)
            if not chunk:
                self.stop()
                raise AssertionError(f"{self.server_argv(0)[0]} exited before reporting a display number")
            number += chunk
        os.close(read_end)
        return number.decode().strip()

    def env(self):
        env = dict(os.environ, DISPLAY=self.display)
        env.pop("LD_PRELOAD", None)
        if self.authority:
            env["XAUTHORITY"] = self.authority
        return env

    def run(self, argv, check=True):
        result = subprocess.run(argv, env=self.env(), stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=TIMEOUT)
        if check and result.returncode != 0:
            raise AssertionError(f"{' '.join(argv)} failed: {result.stderr.strip()}")
        return result

    def top_level_windows(self):
        """Ids of the mapped children of the root window."""
        root = self.run(["xdotool", "search", "--maxdepth", "0", "--name", ""],
                        check=False).stdout.split()
        out = self.run(["xdotool", "search", "--maxdepth", "1", "--onlyvisible",
                        "--name", ""], check=False).stdout
        return [int(w) for w in out.split() if w not in root]

    def visible_window_names(self):
        """The names of the visible windows, for a message when the one
        looked for is not among them."""
        out = self.run(["xdotool", "search", "--onlyvisible", "--name", "."], check=False).stdout
        return [self.run(["xdotool", "getwindowname", w], check=False).stdout.strip()
                for w in out.split()]

    def windows_titled(self, title):
        """The visible windows whose title is exactly title, at any depth."""
        out = self.run(["xdotool", "search", "--onlyvisible", "--name",
                        f"^{re.escape(title)}$"], check=False).stdout
        return [int(w) for w in out.split()]

    def geometry(self, window):
        """(x, y, width, height) of a window's drawing area, from xwininfo."""
        out = self.run(["xwininfo", "-id", str(window)]).stdout
        fields = dict(line.strip().split(":", 1) for line in out.splitlines()
                      if ":" in line and not line.strip().startswith("xwininfo"))
        return tuple(int(fields[k]) for k in
                     ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def screenshot(self, window):
        ppm = subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"],
                             env=self.env(), capture_output=True, timeout=TIMEOUT,
                             check=True).stdout
        return Image.from_ppm(ppm)

    # What a window manager would do; a bare server has none, so the harness
    # does it itself.

    def program_windows(self, title):
        """The windows a program opened; here, every top-level window."""
        return self.top_level_windows()

    def resize_window(self, window, width, height):
        self.run(["xdotool", "windowsize", str(window), str(width), str(height)])

    def close_window(self, window):
        """Asks the program to close its window, as a window manager does
        when the user closes it."""
        self.xlib.send_delete_window(window)

    def stop(self):
        if getattr(self, "xlib", None):
            self.xlib.close()
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


class Viewer:
    """One run of a viewer program in a given X server."""

    def __init__(self, xserver, program, args=(), trace=False, wrapper=(), env=None,
                 wait_for_start=True):
        self.x = xserver
        self.program = program
        self.window_title = TITLES.get(os.path.basename(program))
        self.dir = tempfile.mkdtemp(prefix="tolvane-test-")
        self.frame_log = os.path.join(self.dir, "frames.log")
        self._log_offset, self._log = 0, {"start": [], "swap": []}
        self.trace_file = os.path.join(self.dir, "calls.trace") if trace else None
        extra_env, env = env, self.x.env()
        env["TOLVANE_FRAME_LOG"] = self.frame_log
        env["LD_PRELOAD"] = ":".join(filter(None, [PROBE, os.environ.get("TOLVANE_EXTRA_PRELOAD")]))
        env.update(extra_env or {})
        # A wrapper that starts the program elsewhere (over ssh) is given the
        # environment to pass on.
        wrapper = wrapper(env) if callable(wrapper) else wrapper
        argv = list(wrapper) + [os.path.join(BIN_DIR, program)] + list(args)
        if trace:
            argv = ["apitrace", "trace", "-o", self.trace_file, "--"] + argv
        self.stdout = open(os.path.join(self.dir, "stdout"), "w+")
        self.stderr = open(os.path.join(self.dir, "stderr"), "w+")
        self.started_ns = time.monotonic_ns()
        # A group of its own, so that apitrace and the program it starts end together.
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                     stdout=self.stdout, stderr=self.stderr,
                                     start_new_session=True)
        try:
            self.window = wait_for(self._find_window, f"the {program} window")
        except AssertionError as error:
            raise AssertionError(f"{error}; the server's visible windows: "
                                 f"{self.x.visible_window_names()}") from None
        if not wait_for_start:
            return
        self.wait_frames(1)
        # When X exposes the window only after the first frame (seen on a
        # loaded machine), the toolkit draws the same picture once more.
        self.start_frames = self.settle()
        if self.start_frames > 2:
            raise AssertionError(f"{program} drew {self.start_frames} frames at start-up")

    def _find_window(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"{self.program} exited with {self.proc.returncode}: "
                                 f"{self.error_output()}")
        windows = self.x.program_windows(self.window_title)
        return windows[0] if windows else None

    # Frames, as the probe saw their swaps.

    def _read_frame_log(self):
        """Takes in the lines the probe has added since the last look."""
        try:
            with open(self.frame_log) as log:
                log.seek(self._log_offset)
                text = log.read()
        except FileNotFoundError:
            return
        complete = text[:text.rfind("\n") + 1]
        self._log_offset += len(complete)
        for line in complete.splitlines():
            what, *figures = line.split()
            self._log[what].append([int(f) for f in figures])

    def frame_times(self):
        """[(start, swap)] in monotonic nanoseconds for each frame so far."""
        self._read_frame_log()
        return [(start, swap) for [start], [swap, _] in zip(self._log["start"], self._log["swap"])]

    def heap_in_use(self):
        """Bytes the program's allocator had handed out and not had back
        after each frame's swap."""
        self._read_frame_log()
        return [heap for _, heap in self._log["swap"]]

    def frames(self):
        self._read_frame_log()
        return len(self._log["swap"])

    def wait_frames(self, count):
        wait_for(lambda: self.frames() >= count, f"frame {count} of {self.program}",
                 interval=0.001)

    def expect_no_new_frame(self, testcase, before, what):
        time.sleep(QUIET)
        testcase.assertEqual(self.frames(), before, f"frames drawn after {what}")

    # Input.

    def focus(self):
        self.x.xlib.focus(self.window)

    def type_key(self, char):
        """Types one character and waits for the frame it causes."""
        before = self.frames()
        self.focus()
        self.x.xlib.type(char)
        self.wait_frames(before + 1)

    def press(self, keysym):
        self.focus()
        self.x.xlib.press(keysym)

    def quit(self):
        """Presses Escape and returns the exit status."""
        self.press("Escape")
        return self.wait_exit()

    def ask_to_close(self):
        """Closes the window as the user would, and returns the exit status."""
        self.x.close_window(self.window)
        return self.wait_exit()

    def wait_exit(self):
        try:
            return self.proc.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{self.program} did not exit")

    def settle(self):
        """Waits until no frame has come for a while; returns the frame count."""
        count = self.frames()
        while True:
            time.sleep(QUIET)
            if self.frames() == count:
                return count
            count = self.frames()

    def resize(self, width, height):
        """Resizes the window and has it draw; returns the number of the first
        frame drawn at the new size. The toolkit redraws after a resize only
        where the window was exposed, which a shrinking window is not, so a
        key without an action asks for a frame; X delivers it after the
        resize. Growing may expose the window, so more frames can come."""
        before = self.frames()
        self.x.resize_window(self.window, width, height)
        self.settle()
        self.type_key("1")
        return before + 1

    # What the window shows.

    def title(self):
        out = self.x.run(["xprop", "-id", str(self.window), "WM_NAME"]).stdout
        return out.split("=", 1)[1].strip().strip('"')

    def geometry(self):
        return self.x.geometry(self.window)

    def screenshot(self):
        return self.x.screenshot(self.window)

    def memory_kib(self):
        """The program's memory figures from /proc in KiB: VmHWM (peak
        resident), RssAnon, RssFile and RssShmem (resident now, by kind)."""
        wanted = ("VmHWM", "RssAnon", "RssFile", "RssShmem")
        with open(f"/proc/{self.proc.pid}/status") as status:
            fields = dict(line.split(":", 1) for line in status)
        return {name: int(fields[name].split()[0]) for name in wanted}

    def peak_memory_kib(self):
        """The program's peak resident memory so far."""
        return self.memory_kib()["VmHWM"]

    def output(self):
        self.stdout.seek(0)
        self.stderr.seek(0)
        return self.stdout.read(), self.stderr.read()

    def error_output(self):
        return self.output()[1].strip()

    def calls(self):
        """The program's GL calls, read back from the finished trace."""
        return read_trace(self.trace_file)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.stdout.closed:
            return
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        # The next program in the same server must not find this window.
        wait_for(lambda: self.window not in self.x.program_windows(self.window_title),
                 f"the {self.program} window to close")
        self.stdout.close()
        self.stderr.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class Image:
    """An RGB picture, rows from the top."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    @staticmethod
    def from_ppm(data):
        fields = data.split(maxsplit=4)
        if fields[0] != b"P6" or fields[3] != b"255":
            raise AssertionError("screenshot is not an 8-bit PPM")
        width, height = int(fields[1]), int(fields[2])
        pixels = fields[4]
        if len(pixels) != width * height * 3:
            raise AssertionError("screenshot is truncated")
        return Image(width, height, pixels)

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.pixels[offset:offset + 3])

    def around(self, x, y, radius):
        return [self.pixel(px, py)
                for py in range(max(0, y - radius), min(self.height, y + radius + 1))
                for px in range(max(0, x - radius), min(self.width, x + radius + 1))]

    def drawn_columns(self, background=(255, 255, 255)):
        """The leftmost and rightmost columns with any non-background pixel."""
        columns = [x for x in range(self.width)
                   if any(self.pixel(x, y) != background for y in range(self.height))]
        return (columns[0], columns[-1]) if columns else None


# Expected pictures.

REFERENCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reference.py")


def reference_pictures(program, views, screen="3200x2200x24"):
    """The expected picture of each view, ((x, y) angles, (width, height)),
    drawn by reference.py in an X server of its own."""
    x = XServer(screen)
    out = tempfile.mkdtemp(prefix="tolvane-reference-")
    try:
        subprocess.run([sys.executable, REFERENCE, out]
                       + [f"{program}:{a}:{b}:{w}:{h}" for (a, b), (w, h) in views],
                       env=x.env(), stdin=subprocess.DEVNULL, timeout=10 * TIMEOUT, check=True)
        pictures = []
        for number in range(len(views)):
            with open(os.path.join(out, f"{number}.ppm"), "rb") as ppm:
                pictures.append(Image.from_ppm(ppm.read()))
        return pictures
    finally:
        x.stop()
        shutil.rmtree(out, ignore_errors=True)


def shown_reference_pictures(x, program, views, env=None):
    """The expected picture of each view, shown by reference.py on the
    screen of the X server x, with env added to its environment (another
    GL driver, say), and photographed there as the program's window is."""
    pictures = []
    for (a, b), (w, h) in views:
        proc = subprocess.Popen([sys.executable, REFERENCE, "--show", f"{program}:{a}:{b}:{w}:{h}"],
                                env=dict(x.env(), **(env or {})), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True)
        try:
            if proc.stdout.readline().strip() != "shown":
                raise AssertionError(f"the reference rendering failed ({proc.wait(TIMEOUT)})")
            window = wait_for(lambda: x.windows_titled("reference"), "the reference window")[0]
            shots = [None]

            def steady():
                shots.append(x.screenshot(window))
                return shots[-1].pixels == getattr(shots[-2], "pixels", None)
            wait_for(steady, "a steady reference picture")
            pictures.append(shots[-1])
        finally:
            proc.stdin.close()
            proc.wait(TIMEOUT)
            proc.stdout.close()
    return pictures


def wait_for_picture(x, window, want, what):
    """Waits until the window shows want, for where nothing reports when a
    frame has reached the screen (Wine, a display over ssh); fails with
    what differs last."""
    last = []

    def matches():
        last[:] = [picture_difference(x.screenshot(window), want)]
        return last[0] is None
    try:
        wait_for(matches, "the picture", timeout=10)
    except AssertionError:
        raise AssertionError(f"{what}: {last[0]}") from None


def picture_difference(got, want):
    """None where the pictures are the same; else how many pixels differ and
    the rectangle that holds them."""
    if (got.width, got.height) != (want.width, want.height):
        return f"size {got.width} x {got.height}, expected {want.width} x {want.height}"
    if got.pixels == want.pixels:
        return None
    differing = [(n % got.width, n // got.width) for n in range(got.width * got.height)
                 if got.pixels[3 * n:3 * n + 3] != want.pixels[3 * n:3 * n + 3]]
    xs, ys = [p[0] for p in differing], [p[1] for p in differing]
    return (f"{len(differing)} of {got.width * got.height} pixels differ, within "
            f"x {min(xs)}-{max(xs)}, y {min(ys)}-{max(ys)}; first at {differing[0]}: "
            f"{got.pixel(*differing[0])}, expected {want.pixel(*differing[0])}")


# Reading a trace.

class _Opaque:
    """Stands for apitrace's pointer values, which the tests never look at."""

    def __init__(self, *args):
        self.args = args


class _Unpickler(pickle.Unpickler):
    def find_class(self, module, name):
        return _Opaque


FAKE_CALL = 1  # apitrace's flag for calls it adds itself


def read_trace(path):
    """[(name, args)] of the GL calls in a trace: apitrace's own calls and the
    toolkit's GLX calls are left out, but for glXSwapBuffers, which ends each
    frame. args is a tuple of the argument values, floats exactly as passed."""
    pickled = subprocess.run(["apitrace", "pickle", path], capture_output=True,
                             timeout=120, check=True).stdout
    unpickler = _Unpickler(io.BytesIO(pickled))
    calls = []
    while True:
        try:
            _, name, args, _, flags = unpickler.load()
        except EOFError:
            return calls
        if flags & FAKE_CALL:
            continue
        if name.startswith("glX") and name != "glXSwapBuffers":
            continue
        values = () if name == "glXSwapBuffers" else tuple(_plain(v) for _, v in args)
        calls.append((name, values))


def _plain(value):
    return tuple(value) if isinstance(value, list) else value


def split_frames(calls, swap="glXSwapBuffers"):
    """Splits the call list at each swap: ([calls before and in frame 1],
    [calls of frame 2], ..., [calls after the last swap])."""
    segments, current = [], []
    for call in calls:
        current.append(call)
        if call[0] == swap:
            segments.append(current)
            current = []
    segments.append(current)
    return segments


class ViewerTestCase(unittest.TestCase):
    """Starts a private X server per test; viewers started with launch() are
    closed at the end of the test."""

    screen = "1280x1024x24"

    def setUp(self):
        if not os.path.isfile(PROBE) or not os.path.isdir(BIN_DIR):
            self.fail("TOLVANE_BIN_DIR and TOLVANE_FRAME_PROBE must name the build")
        self.x = self.make_server()
        self.addCleanup(self.x.stop)

    def make_server(self):
        return XServer(self.screen)

    def launch(self, program, args=(), trace=False, wrapper=(), env=None, wait_for_start=True):
        """wait_for_start=False returns as soon as the window is there,
        before any frame."""
        viewer = Viewer(self.x, program, args, trace, wrapper, env, wait_for_start)
        self.addCleanup(viewer.close)
        return viewer
