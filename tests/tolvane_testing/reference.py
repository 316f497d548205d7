"""The expected pictures of views, ((x, y) angles, (width, height)) each,
drawn without the program under test by the reference renderer
(reference_renderer.py), in an X server of its own or shown in the test's."""

import os
import shutil
import subprocess
import sys

from tolvane_testing import scratch, settings
from tolvane_testing.images import Image, picture_difference, pixels_off
from tolvane_testing.waiting import allowed, wait_for
from tolvane_testing.xserver import XServer


# The renderer runs in a process of its own, which loads GL itself.
RENDERER = [sys.executable, "-m", "tolvane_testing.reference_renderer"]


def _renderer_env(x, env=None):
    """A client of x that finds this package, with env added."""
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    return dict(x.env(), PYTHONPATH=here, **(env or {}))


def reference_pictures(program, views, screen="3200x2200x24", density=1):
    """The expected picture of each view, ((x, y) angles, (width, height)),
    drawn by the reference renderer in an X server of its own; at a density
    above 1, at that many times the size, with lines that many times as wide."""
    x = XServer(screen)
    out = scratch.folder("reference")
    try:
        subprocess.run(RENDERER + [out] + [f"{program}:{a}:{b}:{w * density}:{h * density}:{density}"
                                       for (a, b), (w, h) in views],
                       env=_renderer_env(x), stdin=subprocess.DEVNULL, timeout=allowed(10),
                       check=True)
        pictures = []
        for number in range(len(views)):
            with open(os.path.join(out, f"{number}.ppm"), "rb") as ppm:
                pictures.append(Image.from_ppm(ppm.read()))
        return pictures
    finally:
        x.stop()
        shutil.rmtree(out, ignore_errors=True)


class ReferenceSoak:
    """The reference renderer drawing in an X server of its own, one after
    another, the frames that typing the keys gives the program, with the
    frame probe preloaded:
    the heap in use after each of its frames is what GL, the driver and the
    toolkit hold for those calls, with nothing of the program's. It runs
    beside whatever the test does next; heap_in_use waits for it."""

    def __init__(self, program, keys, env=None):
        self.x = XServer()
        self.dir = scratch.folder("reference-soak")
        self.log = os.path.join(self.dir, "frames.log")
        env = _renderer_env(self.x, dict(env or {}, TOLVANE_FRAME_LOG=self.log,
                                         LD_PRELOAD=settings.frame_probe()))
        self.errors = open(os.path.join(self.dir, "stderr"), "w+")
        try:
            self.proc = subprocess.Popen(RENDERER + ["--soak", program], env=env, text=True,
                                         stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                         stderr=self.errors)
        except OSError:
            self.errors.close()
            shutil.rmtree(self.dir, ignore_errors=True)
            self.x.stop()
            raise
        self.proc.stdin.write(keys)
        self.proc.stdin.close()

    def heap_in_use(self, waits):
        """The bytes in use after each frame's swap, once all are drawn."""
        status = self.proc.wait(timeout=allowed(waits))
        self.errors.seek(0)
        if status != 0:
            raise AssertionError(f"the reference renderer exited with {status}: "
                                 f"{self.errors.read()[-500:]}")
        with open(self.log) as log:
            return [int(line.split()[2]) for line in log if line.startswith("swap ")]

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.errors.close()
        shutil.rmtree(self.dir, ignore_errors=True)
        self.x.stop()


def shown_reference_pictures(x, program, views, env=None):
    """The expected picture of each view, shown by the reference renderer on the
    screen of the X server x, with env added to its environment (another
    GL driver, say), and photographed there as the program's window is."""
    pictures = []
    for (a, b), (w, h) in views:
        proc = subprocess.Popen(RENDERER + ["--show", f"{program}:{a}:{b}:{w}:{h}"],
                                env=_renderer_env(x, env), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True)
        try:
            if proc.stdout.readline().strip() != "shown":
                raise AssertionError(f"the reference rendering failed ({proc.wait(allowed())})")
            window = wait_for(lambda: x.windows_titled("reference"), "the reference window")[0]
            shots = [None]

            def steady():
                shots.append(x.screenshot(window))
                return shots[-1].pixels == getattr(shots[-2], "pixels", None)
            wait_for(steady, "a steady reference picture")
            pictures.append(shots[-1])
        finally:
            proc.stdin.close()
            proc.wait(allowed())
            proc.stdout.close()
    return pictures


def wait_for_picture(x, window, want, what, differing=0):
    """Waits until the window shows want, or a picture with at most
    differing pixels not want's (another rasterizer's), for where nothing
    reports when a frame has reached the screen (Wine, a display over ssh);
    fails with what differs last."""
    last = []

    def matches():
        got = x.screenshot(window)
        last[:] = [picture_difference(got, want)]
        return last[0] is None or (differing and (got.width, got.height) == (want.width, want.height)
                                   and pixels_off(got, want, 0) <= differing)
    try:
        wait_for(matches, "the picture")
    except AssertionError:
        raise AssertionError(f"{what}: {last[0]}") from None
