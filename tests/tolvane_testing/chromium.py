"""Drives Debian's Chromium over the DevTools protocol, headless with its
software WebGL (SwiftShader) or with Mesa's llvmpipe. The call recorder goes
in as a script run on every new document, before the page's own. Chromium
listens on 127.0.0.1 only, on a port it picks, with a new profile, and is
ended with the test."""

import base64
import itertools
import os
import shutil
import subprocess
import sys
import time

from tolvane_testing import browser, scratch, settings, webdriver_input, websocket_client
from tolvane_testing.waiting import allowed
from tolvane_testing.images import Image

# What DevTools answers an evaluation that the page's navigating or
# reloading cuts off (seen on two busy cores, as the page reloaded itself to
# bring back a lost context).
NAVIGATING = ("Inspected target navigated or closed", "Execution context was destroyed",
              "Cannot find context with specified id")
# Key codes, as the keyboard sends them, of the characters the tests type.
KEY_CODES = {c: ord(c.upper()) for c in "abcdefghijklmnopqrstuvwxyz"}
KEY_CODES.update({str(d): ord(str(d)) for d in range(10)})
# The named keys: their code, key code and the text they type.
NAMED_KEYS = {"Escape": ("Escape", 27, ""), "Tab": ("Tab", 9, ""), "Enter": ("Enter", 13, "\r"),
              " ": ("Space", 32, " ")}


# Set once Chromium has been found unable to use its sandbox on this machine.
_no_sandbox_here = False


def chromium():
    return settings.setting("CHROMIUM") or shutil.which("chromium") or "chromium"


class Chromium(browser.Engine):
    name = "chromium"
    request_event = "Network.requestWillBeSent"
    touch_scrolls = True
    # DevTools' Accessibility domain.
    reads_accessibility_tree = True
    # SwiftShader's: measured 253 to 547 at one device pixel to a CSS pixel,
    # 820 to 1,156 at two.
    pixels_off_allowed = {1: 1500, 2: 6000}

    def __init__(self, gl="swiftshader", record=True, frame_rate_limit=True, webgl=True,
                 density=1, touch=False, dark=False, before_page=""):
        """gl names the WebGL rasterizer: Chromium's own SwiftShader, or
        llvmpipe, Mesa's, through EGL. Without record, the recorder in every
        page keeps no calls. Without the frame rate limit, animation frames
        come as fast as they are drawn. density is the screen's device
        pixels to a CSS pixel; before_page is run in every page after the
        recorder, before the page's own scripts."""
        self.density = density
        self.proc = self.socket = None
        self.dir = scratch.folder("chromium")
        self.profile = os.path.join(self.dir, "profile")
        angle = (["--use-angle=swiftshader", "--enable-unsafe-swiftshader"] if gl == "swiftshader"
                 else ["--use-angle=gl-egl", "--ignore-gpu-blocklist"])
        if not webgl:
            angle.append("--disable-webgl")
        if density != 1:
            angle.append(f"--force-device-scale-factor={density}")
        if not frame_rate_limit:
            angle += ["--disable-frame-rate-limit", "--disable-gpu-vsync"]
        argv = [chromium(), "--headless", *angle,
                "--no-first-run", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-quic", "--hide-scrollbars", "--mute-audio",
                "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
                f"--user-data-dir={self.profile}", "--window-size=1280,1024", "about:blank"]
        if os.geteuid() == 0 or _no_sandbox_here:
            argv.insert(1, "--no-sandbox")  # Chromium refuses to start as root otherwise
        # A home of its own too, where Chromium keeps certificates and caches,
        # and a TMPDIR, where it keeps the socket of its one instance; what it
        # says goes to a log there, for a failure to quote.
        self.env = browser.environment(os.environ, self.dir)
        self.log = os.path.join(self.dir, "chromium.log")
        self.argv = argv
        self._launch()
        self.ids = itertools.count(1)
        self.events = []
        try:
            try:
                endpoint = self._endpoint()
            except AssertionError:
                if not self._sandbox_refused():
                    raise
                endpoint = self._without_sandbox()
            self.socket = websocket_client.Connection(endpoint, allowed(1.5))
            target = self.call("Target.createTarget", url="about:blank")["targetId"]
            self.session = self.call("Target.attachToTarget", targetId=target,
                                     flatten=True)["sessionId"]
            for domain in ("Page", "Runtime", "Network", "Log"):
                self.call(f"{domain}.enable", session=True)
            self.call("Page.addScriptToEvaluateOnNewDocument",
                      source=browser.recorder(record) + before_page, session=True)
            if touch:
                self.call("Emulation.setTouchEmulationEnabled", session=True, enabled=True,
                          maxTouchPoints=5)
            self.media = {}
            if dark:
                self.media = {"features": [{"name": "prefers-color-scheme", "value": "dark"}]}
                self.call("Emulation.setEmulatedMedia", session=True, **self.media)
        except BaseException:
            self.close()
            raise

    def _launch(self):
        with open(self.log, "ab") as log:
            self.proc = subprocess.Popen(self.argv, stdin=subprocess.DEVNULL, stdout=log,
                                         stderr=log, start_new_session=True, env=self.env)

    def _sandbox_refused(self):
        """Whether Chromium stopped because its sandbox cannot work here: in
        a chroot, or a container without user namespaces."""
        return "--no-sandbox" not in self.argv and "No usable sandbox" in browser.last_lines(self.log)

    def _without_sandbox(self):
        """Starts Chromium again without its sandbox, and says so, once for
        the whole run: the pages are the test's own, from disk or 127.0.0.1."""
        global _no_sandbox_here
        if not _no_sandbox_here:
            print("chromium: no usable sandbox here (no user namespaces, as in a chroot):"
                  " run without one", file=sys.stderr)
        _no_sandbox_here = True
        browser.stop_process(self.proc)
        self.argv.insert(1, "--no-sandbox")
        self._launch()
        return self._endpoint()

    def _endpoint(self):
        path = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + allowed(1.5)
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise AssertionError(f"chromium exited with {self.proc.returncode}:"
                                     f" {browser.last_lines(self.log)}")
            if os.path.exists(path):
                with open(path) as port_file:
                    lines = port_file.read().split()
                if len(lines) == 2:
                    return f"ws://127.0.0.1:{lines[0]}{lines[1]}"
            time.sleep(0.05)
        raise AssertionError("chromium did not open its DevTools port:"
                             f" {browser.last_lines(self.log)}")

    def call(self, method, session=False, **params):
        """Sends one command and returns its result; events that come in the
        meantime are kept."""
        message = {"id": next(self.ids), "method": method, "params": params}
        if session:
            message["sessionId"] = self.session
        reply = self.socket.exchange(message, self.events)
        if "error" in reply:
            raise AssertionError(f"{method}: {reply['error']}")
        return reply.get("result", {})

    def evaluate(self, expression):
        try:
            result = self.call("Runtime.evaluate", session=True, expression=expression,
                               returnByValue=True, awaitPromise=True)
        except AssertionError as error:
            if any(words in str(error) for words in NAVIGATING):
                raise browser.Navigating(f"{expression}: {error}") from None
            raise
        if "exceptionDetails" in result:
            details = str(result["exceptionDetails"])
            if any(words in details for words in NAVIGATING):
                raise browser.Navigating(f"{expression}: {details}")
            raise AssertionError(f"{expression}: {details}")
        return result["result"].get("value")

    def open(self, url):
        self.call("Page.navigate", session=True, url=url)
        self.wait_for("document.readyState === 'complete'", f"{url} to load")

    def key(self, char):
        """Types one character as the keyboard does: key down, the character,
        key up; or a named key (Escape, Tab, Enter, Space; Shift+Tab)."""
        shifted = char.startswith("Shift+")
        char = char[len("Shift+"):] if shifted else char
        if char in NAMED_KEYS:
            code_name, code, text = NAMED_KEYS[char]
        else:
            code, text = KEY_CODES[char.lower()], char
            code_name = f"Key{char.upper()}" if char.isalpha() else f"Digit{char}"
            shifted = shifted or char.isupper()
        common = {"key": char, "windowsVirtualKeyCode": code, "nativeVirtualKeyCode": code,
                  "code": code_name}
        if shifted:
            common["modifiers"] = 8  # Shift
        self.call("Input.dispatchKeyEvent", session=True, type="keyDown", text=text, **common)
        self.call("Input.dispatchKeyEvent", session=True, type="keyUp", **common)

    def click(self, selector):
        box = self.centre(selector)
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", session=True, type=kind, x=box[0], y=box[1],
                      button="left", clickCount=1)

    def drag(self, start, end, moves=12):
        """Drags a finger from start to end, as a touch screen does."""
        self.call("Emulation.setTouchEmulationEnabled", session=True, enabled=True,
                  maxTouchPoints=1)
        points = webdriver_input.drag_points(start, end, moves)
        kinds = ["touchStart"] + ["touchMove"] * moves
        for kind, (x, y) in zip(kinds, points):
            self.call("Input.dispatchTouchEvent", session=True, type=kind,
                      touchPoints=[{"x": x, "y": y}])
        self.call("Input.dispatchTouchEvent", session=True, type="touchEnd", touchPoints=[])

    def disable_scripts(self):
        self.call("Emulation.setScriptExecutionDisabled", session=True, value=True)

    def pinch(self, centre, scale, moves=12):
        """Two fingers, side by side about centre, (x, y) in the viewport,
        moved apart until they are scale times as far apart."""
        self.call("Emulation.setTouchEmulationEnabled", session=True, enabled=True,
                  maxTouchPoints=2)
        x, y = centre
        kinds = ["touchStart"] + ["touchMove"] * moves
        for step, kind in enumerate(kinds):
            half = 40 * (1 + (scale - 1) * step / moves)
            self.call("Input.dispatchTouchEvent", session=True, type=kind,
                      touchPoints=[{"x": x - half, "y": y, "id": 0}, {"x": x + half, "y": y, "id": 1}])
        self.call("Input.dispatchTouchEvent", session=True, type="touchEnd", touchPoints=[])

    def logged(self):
        self.evaluate("1")  # takes in the events that have come
        return [e["params"]["entry"]["text"] for e in self.events
                if e.get("method") == "Log.entryAdded"]

    def set_viewport(self, width, height):
        self.call("Emulation.setDeviceMetricsOverride", session=True, width=width, height=height,
                  deviceScaleFactor=self.density, mobile=True)

    def set_window(self, width, height):
        """A desktop window's viewport, where a page that runs past it
        scrolls, as it does not on a phone."""
        self.call("Emulation.setDeviceMetricsOverride", session=True, width=width, height=height,
                  deviceScaleFactor=self.density, mobile=False)

    def set_density(self, density):
        """A new device pixel ratio for the page, as a browser zoom or a
        window moved to another screen gives it."""
        self.density = density
        self.call("Emulation.setDeviceMetricsOverride", session=True, width=0, height=0,
                  deviceScaleFactor=density, mobile=False)

    def emulate_print(self):
        self.call("Emulation.setEmulatedMedia", session=True, media="print", **self.media)

    def print_pages(self, landscape=False):
        return base64.b64decode(self.call("Page.printToPDF", session=True, landscape=landscape,
                                          printBackground=True)["data"])

    def canvas_screenshot(self):
        """The drawing area's picture as the page shows it."""
        self.settle()
        rect = self.canvas_rect()
        shot = self.call("Page.captureScreenshot", session=True, format="png",
                         clip={"x": rect[0], "y": rect[1], "width": rect[2], "height": rect[3],
                               "scale": 1})
        return Image.from_png(base64.b64decode(shot["data"]))

    def close(self):
        if self.socket:
            self.socket.close()
        browser.stop_process(self.proc)
        shutil.rmtree(self.dir, ignore_errors=True)


