"""The desktops users run the programs on, each started headless in a test's
own Xvfb: a plain window manager (openbox), a compositing one (xfwm4), and
Wayland through Xwayland (weston, nested in the Xvfb). Each stands where a
test takes an X server: programs started in it are placed, framed, resized
and closed by the desktop's own window manager. Each is started with the
server's private home and XDG folders, where it keeps its settings."""

import os
import re
import signal
import subprocess
import tempfile

from tolvane_testing import xlib
from tolvane_testing.waiting import allowed, wait_for
from tolvane_testing.xserver import XServer


class WindowManager(XServer):
    """An Xvfb with a window manager of the EWMH kind, which wmctrl drives."""

    name = ""
    command = []

    def __init__(self):
        super().__init__()
        try:
            self._start(self.env())
            self._wait_until_ready()
        except BaseException:
            self.stop()
            raise

    def _wait_until_ready(self):
        self.probe = self.xlib.create_window()
        try:
            wait_for(self._ready, f"{self.name} to manage the screen")
        finally:
            self.xlib.destroy_window(self.probe)

    def _start(self, env):
        self.log = tempfile.TemporaryFile()
        self.wm = subprocess.Popen(self.command, env=env, stdin=subprocess.DEVNULL,
                                   stdout=self.log, stderr=self.log, start_new_session=True)

    def _ready(self):
        if self.wm.poll() is not None:
            self.log.seek(0)
            raise AssertionError(f"{self.name} exited with {self.wm.returncode}: "
                                 f"{self.log.read().decode(errors='replace')[-500:]}")
        # Managing the screen: holding the ICCCM manager selection, which a
        # window manager takes before it redirects the windows it frames,
        # naming itself to EWMH clients, and answering them.
        return (self.xlib.selection_owner("WM_S0")
                and "Name:" in self.run(["wmctrl", "-m"], check=False).stdout
                and self._answers())

    def _answers(self):
        """Whether the window manager's own loop runs: it answers a request
        for the frame a window would get by setting the window's
        _NET_FRAME_EXTENTS. openbox takes the screen well before that, and
        a window mapped in between is read into openbox's own queue and
        left there, unmapped, until some other event wakes it; under a
        test nothing else comes. So the request is sent again at each look,
        each a new event, and programs start only once it is answered."""
        if self.xlib.has_property(self.probe, "_NET_FRAME_EXTENTS"):
            return True
        self.xlib.send_to_window_manager(self.probe, "_NET_REQUEST_FRAME_EXTENTS")
        return False

    def program_windows(self, title):
        """The program's own window, which the window manager has framed and
        placed where it likes, found by its exact title."""
        return self.windows_titled(title)

    def resize_window(self, window, width, height):
        """The window manager's resize (_NET_MOVERESIZE_WINDOW), keeping the
        place; the size is the drawing area's."""
        self.run(["wmctrl", "-i", "-r", str(window), "-e", f"0,-1,-1,{width},{height}"])

    def close_window(self, window):
        """The window manager's close (_NET_CLOSE_WINDOW), as its close
        button does."""
        self.run(["wmctrl", "-i", "-c", str(window)])

    def stop(self):
        if getattr(self, "wm", None) and self.wm.poll() is None:
            os.killpg(self.wm.pid, signal.SIGTERM)
            try:
                self.wm.wait(allowed(0.25))
            except subprocess.TimeoutExpired:
                os.killpg(self.wm.pid, signal.SIGKILL)
                self.wm.wait()
        if getattr(self, "wm", None):
            self._wait_for_group()
        if getattr(self, "log", None):
            self.log.close()
        super().stop()


    def _wait_for_group(self):
        """Waits until every process of the window manager's group has
        ended (xfwm4's session bus starts xfconfd, which writes its settings
        into the home as it ends), so that the home is removed after them."""
        def ended():
            # No process of the group is left but, at most, zombies that
            # nothing has reaped yet.
            for entry in os.listdir("/proc"):
                try:
                    with open(f"/proc/{entry}/stat") as stat:
                        fields = stat.read().rsplit(")", 1)[1].split()
                except (OSError, IndexError):
                    continue
                if fields[2] == str(self.wm.pid) and fields[0] != "Z":
                    return False
            return True
        try:
            wait_for(ended, f"the processes of {self.name} to end", timeout=allowed(0.25))
        except AssertionError:
            try:
                os.killpg(self.wm.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            wait_for(ended, f"the processes of {self.name} to end")


class Openbox(WindowManager):
    name = "openbox"
    command = ["openbox", "--sm-disable"]


class Xfwm4(WindowManager):
    """xfwm4 keeps its settings in xfconf, reached over a session bus."""

    name = "xfwm4 (compositing)"
    command = ["dbus-run-session", "--", "xfwm4", "--compositor=on", "--sm-client-disable"]

    def _ready(self):
        # A compositing manager owns this selection while it composites.
        return super()._ready() and self.xlib.selection_owner("_NET_WM_CM_S0")


WESTON_CONFIG = """[core]
idle-time=0
[shell]
animation=none
startup-animation=none
close-animation=none
focus-animation=none
panel-position=none
"""


class Weston(WindowManager):
    """weston with Xwayland, nested in the Xvfb through its x11 backend (on
    the headless one XTEST keys get lost). The programs and the screenshots
    go to Xwayland's display, the keys to the Xvfb's; weston's own window
    manager frames the windows on Xwayland's."""

    name = "weston with Xwayland"

    def __init__(self):
        XServer.__init__(self)
        self.host_display, self.host_xlib = self.display, self.xlib
        try:
            self._start_weston()
        except BaseException:
            self.stop()
            raise

    def _start_weston(self):
        config = os.path.join(self.dir, "weston.ini")
        with open(config, "w") as out:
            out.write(WESTON_CONFIG)
        self.weston_log = os.path.join(self.dir, "weston.log")
        self.command = ["weston", "--backend=x11-backend.so", "--use-pixman", "--width=1280",
                        "--height=1024", "--xwayland", f"--socket=tolvane-{os.getpid()}",
                        f"--config={config}", f"--log={self.weston_log}"]
        env = self.env()
        env.pop("WAYLAND_DISPLAY", None)
        self._start(env)
        # weston picks Xwayland's display number itself and says which.
        self.display = wait_for(self._xwayland_display, "weston's Xwayland display")
        self.xlib = xlib.Connection(self.display)
        self._wait_until_ready()

    def _xwayland_display(self):
        if self.wm.poll() is not None:
            raise AssertionError(f"weston exited with {self.wm.returncode}: {self._weston_log()}")
        found = re.search(r"xserver listening on display (:\d+)", self._weston_log())
        return found and found.group(1)

    def _weston_log(self):
        try:
            with open(self.weston_log) as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def _answers(self):
        """weston's window manager answers no frame requests; it takes the
        screen from weston's own running loop, the same loop that frames
        the windows mapped after."""
        return True

    def keyboard(self):
        """Keys are typed on weston's own screen in the Xvfb, from where weston
        hands them to the focused window through Xwayland, as a user's keys
        go. Typed on Xwayland's display, the first key after a window opens
        is lost there (Xwayland 24 with weston 16)."""
        return self.host_xlib

    def close_window(self, window):
        """weston's window manager has no _NET_CLOSE_WINDOW: the close
        message it sends itself when the user closes a window."""
        self.xlib.send_delete_window(window)

    def stop(self):
        if getattr(self, "host_xlib", None) and self.xlib is not self.host_xlib:
            self.xlib.close()
            self.xlib = self.host_xlib
        super().stop()
