"""Drives Debian's Chromium, headless with its software WebGL (SwiftShader),
over the DevTools protocol: opens a page with the call recorder in it before
the page's own scripts, types real key events, takes screenshots of the
drawing area and reads the page's state. Chromium listens on 127.0.0.1 only,
on a port it picks, with a new profile, and is ended with the test."""

import base64
import itertools
import json
import os
import shutil
import subprocess
import time

from tolvane_testing import scratch, websocket_client
from tolvane_testing.images import Image

TIMEOUT = 30.0
RECORDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "recorder.js")
# The number of frames the program has swapped, from the recorded calls.
SWAPS = "window.tolvaneCalls.filter(function (c) { return c[0] === 'glutSwapBuffers'; }).length"
# Key codes, as the keyboard sends them, of the characters the tests type.
KEY_CODES = {c: ord(c.upper()) for c in "abcdefghijklmnopqrstuvwxyz"}
KEY_CODES.update({str(d): ord(str(d)) for d in range(10)})


def chromium():
    return os.environ.get("TOLVANE_CHROMIUM") or shutil.which("chromium") or "chromium"


class Browser:
    def __init__(self, gl="swiftshader", record=True, frame_rate_limit=True):
        """gl names the WebGL rasterizer: Chromium's own SwiftShader, or
        llvmpipe, Mesa's, through EGL. record puts the call recorder into
        every page, before the page's own scripts. Without the frame rate
        limit, animation frames come as fast as they are drawn."""
        self.dir = scratch.folder("chromium")
        self.profile = os.path.join(self.dir, "profile")
        angle = (["--use-angle=swiftshader", "--enable-unsafe-swiftshader"] if gl == "swiftshader"
                 else ["--use-angle=gl-egl", "--ignore-gpu-blocklist"])
        if not frame_rate_limit:
            angle += ["--disable-frame-rate-limit", "--disable-gpu-vsync"]
        argv = [chromium(), "--headless", *angle,
                "--no-first-run", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-quic", "--hide-scrollbars", "--mute-audio",
                "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
                f"--user-data-dir={self.profile}", "--window-size=1280,1024", "about:blank"]
        if os.geteuid() == 0:
            argv.insert(1, "--no-sandbox")  # Chromium refuses to start as root otherwise
        # A home of its own too, where Chromium keeps certificates and caches,
        # and a TMPDIR, where it keeps the socket of its one instance.
        env = dict(os.environ, TMPDIR=os.path.join(self.dir, "tmp"), **scratch.private_home(self.dir))
        os.makedirs(env["TMPDIR"])
        self.proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True, env=env)
        self.ids = itertools.count(1)
        self.events = []
        try:
            self.socket = websocket_client.Connection(self._endpoint(), TIMEOUT)
            target = self.call("Target.createTarget", url="about:blank")["targetId"]
            self.session = self.call("Target.attachToTarget", targetId=target,
                                     flatten=True)["sessionId"]
            for domain in ("Page", "Runtime", "Network"):
                self.call(f"{domain}.enable", session=True)
            if record:
                with open(RECORDER) as recorder:
                    self.call("Page.addScriptToEvaluateOnNewDocument", source=recorder.read(),
                              session=True)
        except BaseException:
            self.close()
            raise

    def _endpoint(self):
        path = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise AssertionError(f"chromium exited with {self.proc.returncode}")
            if os.path.exists(path):
                lines = open(path).read().split()
                if len(lines) == 2:
                    return f"ws://127.0.0.1:{lines[0]}{lines[1]}"
            time.sleep(0.05)
        raise AssertionError("chromium did not open its DevTools port")

    def call(self, method, session=False, **params):
        """Sends one command and returns its result; events that come in the
        meantime are kept."""
        number = next(self.ids)
        message = {"id": number, "method": method, "params": params}
        if session:
            message["sessionId"] = self.session
        self.socket.send(json.dumps(message))
        while True:
            reply = json.loads(self.socket.recv())
            if reply.get("id") == number:
                if "error" in reply:
                    raise AssertionError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", session=True, expression=expression,
                           returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise AssertionError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, what, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}")
            time.sleep(0.02)

    def open(self, url):
        self.call("Page.navigate", session=True, url=url)
        self.wait_for("document.readyState === 'complete'", f"{url} to load")

    def requested_urls(self):
        self.evaluate("1")  # takes in the events that have come
        return [e["params"]["request"]["url"] for e in self.events
                if e.get("method") == "Network.requestWillBeSent"]

    def calls(self):
        return self.evaluate("window.tolvaneCalls")

    def swaps(self):
        return self.evaluate(SWAPS)

    def wait_swaps(self, count):
        self.wait_for(f"{SWAPS} >= {count}", f"frame {count}")

    def key(self, char):
        """Types one character as the keyboard does: key down, the character,
        key up."""
        code = 27 if char == "Escape" else KEY_CODES[char.lower()]
        text = "" if char == "Escape" else char
        common = {"key": char, "windowsVirtualKeyCode": code, "nativeVirtualKeyCode": code,
                  "code": "Escape" if char == "Escape" else f"Key{char.upper()}"
                  if char.isalpha() else f"Digit{char}"}
        if char.isupper():
            common["modifiers"] = 8  # Shift
        self.call("Input.dispatchKeyEvent", session=True, type="keyDown", text=text, **common)
        self.call("Input.dispatchKeyEvent", session=True, type="keyUp", **common)

    def type_key(self, char):
        """Types a character and waits for the frame it causes."""
        before = self.swaps()
        self.key(char)
        self.wait_swaps(before + 1)

    def click(self, selector):
        box = self.evaluate(f"(function () {{ var r = document.querySelector({json.dumps(selector)})"
                            ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", session=True, type=kind, x=box[0], y=box[1],
                      button="left", clickCount=1)

    def canvas_screenshot(self):
        """The drawing area's picture as the page shows it."""
        # Two animation frames, so that the last frame drawn is on the screen.
        self.evaluate("new Promise(function (done) { requestAnimationFrame(function () {"
                      " requestAnimationFrame(done); }); })")
        rect = self.evaluate("(function () { var r = document.getElementById('canvas')"
                             ".getBoundingClientRect(); return [r.x + 1, r.y + 1, "
                             "r.width - 2, r.height - 2]; })()")
        shot = self.call("Page.captureScreenshot", session=True, format="png",
                         clip={"x": rect[0], "y": rect[1], "width": rect[2], "height": rect[3],
                               "scale": 1})
        return Image.from_png(base64.b64decode(shot["data"]))

    def close(self):
        if getattr(self, "socket", None):
            try:
                self.socket.close()
            except OSError:
                pass
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, 9)
            self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


class Page:
    """A program's page in the browser, as a program under test, with the
    same methods as a native one."""

    def __init__(self, browser, url):
        self.browser = browser
        browser.events.clear()
        browser.open(url)
        browser.wait_swaps(1)

    def type_key(self, char):
        self.browser.type_key(char)

    def resize(self, width, height):
        """Resizes the drawing area as the page's size control does; returns
        the number of the first frame at the new size."""
        before = self.browser.swaps()
        self.browser.evaluate(f"Module.tolvaneResize({width}, {height})")
        self.browser.wait_swaps(before + 1)
        return before + 1

    def screenshot(self):
        return self.browser.canvas_screenshot()

    def title(self):
        return self.browser.evaluate("document.title")

    def size(self):
        return tuple(self.browser.evaluate("[Module.canvas.width, Module.canvas.height]"))

    def quit(self):
        """Presses Escape and returns the exit status the page recorded."""
        self.browser.key("Escape")
        return int(self.browser.wait_for("Module.exitStatus !== undefined && "
                                         "String(Module.exitStatus)", "the program's end"))

    def calls(self):
        """The program's calls so far, as (name, args) with args a tuple."""
        return [(name, tuple(args)) for name, args in self.browser.calls()]
