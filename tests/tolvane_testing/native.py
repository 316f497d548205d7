"""The native programs under test, each run in a given X server with the
frame probe preloaded, which reports every frame's start and swap; and the
test case that gives each test an X server of its own."""

import os
import shlex
import shutil
import signal
import subprocess
import time
import unittest

from tolvane_testing import scratch, settings, traces
from tolvane_testing.programs import TITLES
from tolvane_testing.waiting import QUIET, allowed, wait_for
from tolvane_testing.xserver import XServer

# Without a window manager the toolkit's default place is -1, -1: the first row
# and column are off the screen, where no screenshot reaches, and a 1 x 1
# window there is not drawn at all. Tests that look at pixels or shrink the
# window place it at 0, 0 with this GLUT option.
ON_SCREEN = ["-geometry", "+0+0"]


class Viewer:
    """One run of a viewer program in a given X server."""

    def __init__(self, xserver, program, args=(), trace=False, wrapper=(), env=None,
                 wait_for_start=True):
        self.x = xserver
        self.program = program
        self.window_title = TITLES.get(os.path.basename(program))
        self.dir = scratch.folder("test")
        self.frame_log = os.path.join(self.dir, "frames.log")
        self._log_offset, self._log = 0, {"start": [], "swap": [], "viewport": []}
        self.trace_file = os.path.join(self.dir, "calls.trace") if trace else None
        extra_env, env = env, self.x.env()
        env["TOLVANE_FRAME_LOG"] = self.frame_log
        env["LD_PRELOAD"] = ":".join(filter(None, [settings.frame_probe(),
                                                   settings.extra_preload()]))
        env.update(extra_env or {})
        # Another architecture's programs run under its emulator (qemu), and
        # are traced by its own apitrace wrapper, preloaded by hand: apitrace's
        # command would preload the native one.
        emulator = shlex.split(settings.setting("EMULATOR"))
        tracer = settings.setting("TRACER")
        if trace and tracer:
            env.update(LD_PRELOAD=f"{tracer}:{env['LD_PRELOAD']}", TRACE_FILE=self.trace_file)
        # A wrapper that starts the program elsewhere (over ssh) is given the
        # environment to pass on.
        wrapper = wrapper(env) if callable(wrapper) else wrapper
        argv = list(wrapper) + emulator + [os.path.join(settings.bin_dir(), program)] + list(args)
        if trace and not tracer:
            argv = ["apitrace", "trace", "-o", self.trace_file, "--"] + argv
        self.stdout = open(os.path.join(self.dir, "stdout"), "w+")
        self.stderr = open(os.path.join(self.dir, "stderr"), "w+")
        self.started_ns = time.monotonic_ns()
        # A group of its own, so that apitrace and the program it starts end together.
        try:
            self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                         stdout=self.stdout, stderr=self.stderr,
                                         start_new_session=True)
        except OSError:
            self.stdout.close()
            self.stderr.close()
            shutil.rmtree(self.dir, ignore_errors=True)
            raise
        # Whatever fails from here on, nothing of this run is left behind.
        try:
            self._start(wait_for_start)
        except BaseException:
            self.close(wait_for_window=hasattr(self, "window"))
            raise

    def _start(self, wait_for_start):
        try:
            self.window = wait_for(self._find_window, f"the {self.program} window")
        except AssertionError as error:
            raise AssertionError(
                f"{error}; {self.frames()} frames drawn; windows of that title, mapped or "
                f"not: {len(self.x.windows_titled(self.window_title, visible=False))}; the "
                f"server's visible windows: {self.x.visible_window_names()}") from None
        if not wait_for_start:
            return
        self.wait_frames(1)
        # When X exposes the window only after the first frame (seen on a
        # loaded machine), the toolkit draws the same picture once more.
        self.start_frames = self.settle()
        if self.start_frames > 2:
            raise AssertionError(f"{self.program} drew {self.start_frames} frames at start-up")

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
            if what == "viewport":  # with the number of frames swapped before it
                figures.insert(0, len(self._log["swap"]))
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
        """That what drew nothing: a key without an action, typed after it,
        makes the next frame, and X gives the program that key only after
        whatever came before it."""
        self.type_key("1")
        testcase.assertEqual(self.frames(), before + 1, f"frames drawn after {what}")

    def wait_reshape(self, width, height, after):
        """Waits until the program has set the viewport to width x height
        after frame after; returns the number of the first frame drawn
        since."""
        def reshaped():
            self._read_frame_log()
            return next((swaps + 1 for swaps, w, h in self._log["viewport"]
                         if swaps >= after and (w, h) == (width, height)), None)
        return wait_for(reshaped, f"{self.program} to resize to {width} x {height}")

    # Input.

    def focus(self):
        self.x.xlib.focus(self.window)

    def type_key(self, char):
        """Types one character and waits for the frame it causes."""
        before = self.frames()
        self.focus()
        self.x.keyboard().type(char)
        self.wait_frames(before + 1)

    def press(self, keysym):
        self.focus()
        self.x.keyboard().press(keysym)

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
            return self.proc.wait(allowed())
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{self.program} did not exit")

    def settle(self):
        """Waits until no frame has come for a while; returns the frame count.
        A program that never stops drawing fails within one ordinary wait."""
        count = self.frames()
        deadline = time.monotonic() + allowed()
        while True:
            time.sleep(QUIET)
            if self.frames() == count:
                return count
            if time.monotonic() > deadline:
                raise AssertionError(f"the program never stopped drawing: {self.frames()} frames, "
                                     f"and still more every {QUIET} s")
            count = self.frames()

    def resize(self, width, height):
        """Resizes the window and has it draw; returns the number of the first
        frame drawn at the new size, once the program has heard of it. The
        toolkit redraws after a resize only where the window was exposed,
        which a shrinking window is not, so a key without an action asks for
        a frame; X delivers it after the resize. Growing may expose the
        window, so more frames can come."""
        before = self.frames()
        self.x.resize_window(self.window, width, height)
        first = self.wait_reshape(width, height, before)
        self.type_key("1")
        return first

    # What the window shows.

    def title(self):
        out = self.x.run(["xprop", "-id", str(self.window), "WM_NAME"]).stdout
        return out.split("=", 1)[1].strip().strip('"')

    def geometry(self):
        return self.x.geometry(self.window)

    def size(self):
        """The drawing area's width and height."""
        return self.geometry()[2:]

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
        return traces.read_trace(self.trace_file)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self, wait_for_window=True):
        if self.stdout.closed:
            return
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        # The next program in the same server must not find this window.
        if wait_for_window:
            wait_for(lambda: self.window not in self.x.program_windows(self.window_title),
                     f"the {self.program} window to close")
        self.stdout.close()
        self.stderr.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class ViewerTestCase(unittest.TestCase):
    """Starts a private X server per test; viewers started with launch() are
    closed at the end of the test."""

    screen = "1280x1024x24"

    def setUp(self):
        if not os.path.isfile(settings.frame_probe()) or not os.path.isdir(settings.bin_dir()):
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
