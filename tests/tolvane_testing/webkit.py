"""Drives WebKitGTK, the engine of Safari, over W3C WebDriver (Debian's
WebKitWebDriver, plain HTTP and JSON) with its MiniBrowser, in a private
Xvfb, where it draws with Mesa's llvmpipe. WebDriver has no way to run a
script before the page's own, so a page from disk is opened as a copy with
the call recorder first in its head. The driver listens on 127.0.0.1 only and
is ended with the test, and the browser with it."""

import base64
import glob
import json
import os
import shutil
import subprocess
import time
import urllib.error
import urllib.parse
import urllib.request

from tolvane_testing import browser, scratch, settings, webdriver_input
from tolvane_testing.images import Image
from tolvane_testing.waiting import allowed, listening_port
from tolvane_testing.xserver import XServer

# The driver is on 127.0.0.1: no proxy named in the environment comes between.
DIRECT = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def driver():
    return settings.setting("WEBKIT_DRIVER") or shutil.which("WebKitWebDriver") or "WebKitWebDriver"


def minibrowser():
    found = glob.glob("/usr/lib/*/webkit2gtk-4.1/MiniBrowser")
    return settings.setting("MINIBROWSER") or (found[0] if found else "MiniBrowser")


class WebKit(browser.Engine):
    name = "webkit"
    # llvmpipe's, as Firefox's (measured 62 to 114 at one device pixel to a
    # CSS pixel); its WebDriver's screenshots are in CSS pixels.
    pixels_off_allowed = {1: 300, 2: 1200}
    screenshots_in_device_pixels = False
    # MiniBrowser makes no window narrower than this.
    narrowest_viewport = 447

    touch_pointer = False
    touch_pointer_missing = "WebKitGTK takes its pointer from the X server's devices, and there is no touch screen to emulate"

    def __init__(self, record=True, webgl=True, density=1, touch=False, dark=False, before_page=""):
        self.dir = scratch.folder("webkit")
        self.record = record
        self.before_page = before_page
        self.proc = self.xserver = self.session = None
        self.events = []  # WebDriver classic has no network log: request_event stays None
        try:
            self.xserver = XServer()
            env = browser.environment(self.xserver.env(), self.dir)
            if density != 1:
                env["GDK_SCALE"] = str(density)
            if dark:
                # WebKitGTK tells pages the colour scheme of its GTK theme.
                env["GTK_THEME"] = "Adwaita:dark"
            # What the driver and the browser it starts say goes to a log, for
            # a failure to quote.
            self.log = os.path.join(self.dir, "webkit.log")
            with open(self.log, "ab") as log:
                self.proc = subprocess.Popen([driver(), "--port=0", "--host=127.0.0.1"],
                                             stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                             start_new_session=True, env=env)
            self.base = f"http://127.0.0.1:{listening_port(self.proc, 'WebKitWebDriver')}"
            # Without --automation the browser never answers the driver.
            args = ["--automation"] + ([] if webgl else ["--enable-webgl=false"])
            options = {"binary": minibrowser(), "args": args}
            capabilities = {"alwaysMatch": {"webkitgtk:browserOptions": options}}
            reply = self._wait_for_session(capabilities)
            self.session = f"/session/{reply['sessionId']}"
            self.command("POST", "/window/rect", {"x": 0, "y": 0, "width": 1280, "height": 1000})
        except BaseException:
            self.close()
            raise

    def _wait_for_session(self, capabilities):
        deadline = time.monotonic() + allowed(1.5)
        while True:
            if self.proc.poll() is not None:
                raise AssertionError(f"WebKitWebDriver exited with {self.proc.returncode}: "
                                     f"{browser.last_lines(self.log)}")
            try:
                return self.request("POST", "/session", {"capabilities": capabilities})
            except (ConnectionError, urllib.error.URLError):
                if time.monotonic() > deadline:
                    raise AssertionError(f"WebKitWebDriver did not answer: "
                                         f"{browser.last_lines(self.log)}")
                time.sleep(0.1)
            except TimeoutError:
                # Taken, and not answered: the browser it starts never came.
                raise AssertionError(f"WebKitWebDriver took the session's request and did not answer it "
                                     f"within {allowed(1.5):.0f} s: {browser.last_lines(self.log)}") from None
            except AssertionError as error:
                raise AssertionError(f"{error}: {browser.last_lines(self.log)}") from None

    def request(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with DIRECT.open(request, timeout=allowed(1.5)) as reply:
                return json.loads(reply.read())["value"]
        except urllib.error.HTTPError as error:
            value = json.loads(error.read()).get("value", {})
            raise AssertionError(f"{method} {path}: {value.get('error')}: {value.get('message')}")

    def command(self, method, path, body=None):
        return self.request(method, self.session + path, body)

    def evaluate(self, expression):
        """The expression's value. A page whose Content-Security-Policy
        refuses eval gets the expression written into the script itself,
        which then must be one expression."""
        try:
            return self._evaluate(browser.as_json(expression))
        except AssertionError as error:
            if "Refused to evaluate a string as JavaScript" not in str(error):
                raise
        return self._evaluate(f"Promise.resolve(({expression})).then(function (value) {{"
                              " return JSON.stringify(value === undefined ? null : value); })")

    def _evaluate(self, promise):
        script = (f"var done = arguments[arguments.length - 1]; {promise}"
                  ".then(function (json) { done(['ok', json]); },"
                  " function (error) { done(['error', String(error)]); });")
        try:
            kind, value = self.command("POST", "/execute/async", {"script": script, "args": []})
        except AssertionError as error:
            # What WebKit's driver answers when the page goes while the
            # script runs (seen with Debian 14's WebKitGTK).
            if "Callback was not called before the unload event" in str(error):
                raise browser.Navigating(f"{promise}: {error}") from None
            raise AssertionError(f"{promise}: {error}")
        if kind == "error":
            raise AssertionError(f"{promise}: {value}")
        return json.loads(value)

    def open(self, url):
        parts = urllib.parse.urlsplit(url)
        if parts.scheme == "file":
            url = urllib.parse.urlunsplit(parts._replace(path=self.recorded_copy(parts.path)))
        self.command("POST", "/url", {"url": url})
        self.wait_for("document.readyState === 'complete'", f"{url} to load")

    def recorded_copy(self, path):
        """A copy of the page at path, in the scratch folder, with the call
        recorder as the first script in its head."""
        with open(path) as page:
            html = page.read()
        copy = os.path.join(self.dir, os.path.basename(path))
        head = html.index("<head>") + len("<head>")
        with open(copy, "w") as out:
            out.write(f"{html[:head]}\n<script>{browser.recorder(self.record) + self.before_page}</script>{html[head:]}")
        return copy

    def actions(self, *sources):
        self.command("POST", "/actions", {"actions": list(sources)})
        self.command("DELETE", "/actions")

    def key(self, char):
        self.actions(webdriver_input.key_actions(char))

    def keys(self, chars):
        self.actions(webdriver_input.keys_actions(chars))

    def click(self, selector):
        self.actions(webdriver_input.click_actions(*self.centre(selector)))

    def set_viewport(self, width, height):
        """The window's size, which WebDriver classic sets with its frame."""
        self.command("POST", "/window/rect", {"width": width, "height": height})

    def canvas_screenshot(self):
        """Cut from the viewport's screenshot: the element screenshot comes
        out black at the top."""
        self.settle()
        x, y, width, height = (round(v) for v in self.canvas_rect())
        shot = Image.from_png(base64.b64decode(self.command("GET", "/screenshot")))
        return shot.crop(x, y, width, height)

    def close(self):
        if self.session:
            try:
                self.command("DELETE", "")
            except (AssertionError, OSError):
                pass
        browser.stop_process(self.proc)
        if self.xserver:
            self.xserver.stop()
        shutil.rmtree(self.dir, ignore_errors=True)
