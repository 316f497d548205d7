"""A private X server for a test: Xvfb, started on the first free display
number (chosen with -displayfd, so that runs never collide), with a scratch
folder that holds a home of its own for every client started in it."""

import os
import re
import select
import shutil
import subprocess
import time

from tolvane_testing import images, scratch, xlib
from tolvane_testing.waiting import allowed, wait_for


class XServer:
    """A private Xvfb, started on the first free display number; with auth,
    one that lets in only clients that show its cookie, as a desktop's X
    server does."""

    def __init__(self, screen="1280x1024x24", auth=False):
        self.screen = screen
        self.authority = None
        self.dir = scratch.folder("x")
        self.home = scratch.private_home(self.dir)
        options = []
        if auth:
            cookie = os.urandom(16).hex()
            # The server takes every cookie in its file, whatever display the
            # entry names; clients look theirs up by the display's number.
            server_authority = os.path.join(self.dir, "server.xauth")
            subprocess.run(["xauth", "-f", server_authority, "add", ":0", ".", cookie],
                           check=True, capture_output=True, timeout=allowed())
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
                               check=True, capture_output=True, timeout=allowed())
            # A display number just given up by another server can refuse
            # clients for a moment: wait until this one answers.
            wait_for(lambda: self.run(["xdotool", "getdisplaygeometry"], check=False)
                     .returncode == 0, "the X server to answer")
            self.xlib = xlib.Connection(self.display, self.authority)
        except BaseException:
            self.stop()
            raise

    def server_argv(self, display_fd):
        """The server's command line, which writes its display number to
        display_fd. Every server here takes -noreset: one that resets when its
        last client leaves refuses the next client while it starts again."""
        return ["Xvfb", "-displayfd", str(display_fd), "-screen", "0", self.screen,
                "-nolisten", "tcp", "-noreset"]

    def server_env(self):
        return None

    def _display_number(self, read_end):
        number = b""
        deadline = time.monotonic() + allowed()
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
        """The environment of a client of this server: its display, and the
        home and XDG folders of its own."""
        env = dict(os.environ, DISPLAY=self.display, **self.home)
        env.pop("LD_PRELOAD", None)
        if self.authority:
            env["XAUTHORITY"] = self.authority
        return env

    def run(self, argv, check=True):
        result = subprocess.run(argv, env=self.env(), stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=allowed())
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

    def windows_titled(self, title, visible=True):
        """The windows whose title is exactly title, at any depth: the
        visible ones, or all."""
        out = self.run(["xdotool", "search", *(["--onlyvisible"] if visible else []), "--name",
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
                             env=self.env(), capture_output=True, timeout=allowed(),
                             check=True).stdout
        return images.Image.from_ppm(ppm)

    # What a window manager would do; a bare server has none, so the harness
    # does it itself.

    def program_windows(self, title):
        """The windows a program opened; here, every top-level window."""
        return self.top_level_windows()

    def keyboard(self):
        """The connection the user's keys are typed on."""
        return self.xlib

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
                self.proc.wait(allowed(0.25))
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)
