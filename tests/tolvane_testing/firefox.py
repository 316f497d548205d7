"""Drives Debian's Firefox ESR over WebDriver BiDi: headed, in a private Xvfb,
since headless Firefox has no WebGL, where it draws with Mesa's llvmpipe.
The call recorder goes in as a preload script, before the page's own. Firefox
listens on 127.0.0.1 only, on a port it picks, with a new profile, and is
ended with the test."""

import base64
import itertools
import json
import os
import re
import select
import shutil
import subprocess
import threading
import time

from tolvane_testing import browser, scratch, settings, webdriver_input, websocket_client
from tolvane_testing.images import Image
from tolvane_testing.waiting import allowed
from tolvane_testing.xserver import XServer

LISTENING = re.compile(rb"WebDriver BiDi listening on (ws://127\.0\.0\.1:\d+)")
# The profile's settings: no first-run pages, updates or reports, the page's
# clock at its full precision, for the benchmark, and WebGL switched off when
# asked (the remote agent adds its own quiet settings).
PREFERENCES = {"browser.shell.checkDefaultBrowser": False, "app.update.auto": False,
               "datareporting.policy.dataSubmissionEnabled": False,
               "browser.aboutwelcome.enabled": False, "toolkit.telemetry.enabled": False,
               "privacy.reduceTimerPrecision": False}


def _last_lines(output, count=8):
    lines = [line.strip() for line in output.decode(errors="replace").splitlines() if line.strip()]
    return " | ".join(lines[-count:]) or "(it wrote nothing)"


def firefox():
    return settings.setting("FIREFOX") or shutil.which("firefox-esr") or "firefox-esr"


class Firefox(browser.Engine):
    name = "firefox"
    request_event = "network.beforeRequestSent"
    # llvmpipe's, as the native program's GL is: measured 62 to 114 at one
    # device pixel to a CSS pixel, 210 to 399 at two.
    pixels_off_allowed = {1: 300, 2: 1200}

    def __init__(self, record=True, webgl=True, density=1, touch=False, dark=False, before_page=""):
        self.dir = scratch.folder("firefox")
        self.proc = self.socket = self.xserver = self.drain = None
        self.ids = itertools.count(1)
        self.events = []
        try:
            self.xserver = XServer()
            profile = os.path.join(self.dir, "profile")
            os.makedirs(profile)
            with open(os.path.join(profile, "user.js"), "w") as prefs:
                chosen = {"webgl.disabled": not webgl, "layout.css.devPixelsPerPx": str(density)}
                if dark:
                    # The colour scheme pages are told the system prefers: 0 is dark.
                    chosen["layout.css.prefers-color-scheme.content-override"] = 0
                if touch:
                    # A coarse pointer that cannot hover, and touch events.
                    chosen.update({"ui.primaryPointerCapabilities": 1, "ui.allPointerCapabilities": 1})
                for key, value in dict(PREFERENCES, **chosen).items():
                    prefs.write(f"user_pref({json.dumps(key)}, {json.dumps(value)});\n")
            env = browser.environment(self.xserver.env(), self.dir)
            self.proc = subprocess.Popen(
                [firefox(), "--remote-debugging-port=0", "--profile", profile, "--no-remote",
                 "--width", "1280", "--height", "1000", "about:blank"],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                start_new_session=True, env=env)
            self.socket = websocket_client.Connection(self._endpoint() + "/session", allowed(1.5))
            self.call("session.new", capabilities={})
            self.context = self.call("browsingContext.getTree")["contexts"][0]["context"]
            self.call("session.subscribe", events=["network.beforeRequestSent"])
            self.call("script.addPreloadScript",
                      functionDeclaration=f"function () {{ {browser.recorder(record) + before_page} }}")
        except BaseException:
            self.close()
            raise

    def _endpoint(self):
        """The address Firefox prints once it listens; the rest of what it
        prints is drained as it comes, so that it never blocks on a full pipe."""
        output = b""
        deadline = time.monotonic() + allowed(1.5)
        while time.monotonic() < deadline:
            if select.select([self.proc.stderr], [], [], 0.1)[0]:
                chunk = os.read(self.proc.stderr.fileno(), 1 << 16)
                if not chunk:
                    raise AssertionError(f"firefox exited with {self.proc.wait()}: "
                                         f"{_last_lines(output)}")
                output += chunk
                found = LISTENING.search(output)
                if found:
                    self.drain = threading.Thread(target=self.proc.stderr.read, daemon=True)
                    self.drain.start()
                    return found.group(1).decode()
        raise AssertionError(f"firefox did not open its WebDriver BiDi port: {_last_lines(output)}")

    def call(self, method, **params):
        """Sends one command and returns its result; events that come in the
        meantime are kept."""
        reply = self.socket.exchange({"id": next(self.ids), "method": method, "params": params},
                                     self.events)
        if reply.get("type") == "error":
            raise AssertionError(f"{method}: {reply['error']}: {reply.get('message')}")
        return reply.get("result", {})

    def evaluate(self, expression):
        result = self.call("script.evaluate", expression=browser.as_json(expression),
                           target={"context": self.context}, awaitPromise=True)
        if result["type"] == "exception":
            raise AssertionError(f"{expression}: {result['exceptionDetails']['text']}")
        return json.loads(result["result"]["value"])

    def open(self, url):
        self.call("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def actions(self, *sources):
        self.call("input.performActions", context=self.context, actions=list(sources))

    def key(self, char):
        self.actions(webdriver_input.key_actions(char))

    def keys(self, chars):
        self.actions(webdriver_input.keys_actions(chars))

    def click(self, selector):
        self.actions(webdriver_input.click_actions(*self.centre(selector)))

    def set_viewport(self, width, height):
        self.call("browsingContext.setViewport", context=self.context,
                  viewport={"width": width, "height": height})

    def set_density(self, density):
        self.call("browsingContext.setViewport", context=self.context, devicePixelRatio=density)

    def print_pages(self, landscape=False):
        return base64.b64decode(self.call("browsingContext.print", context=self.context,
                                          orientation="landscape" if landscape else "portrait",
                                          background=True)["data"])

    def canvas_screenshot(self):
        self.settle()
        x, y, width, height = self.canvas_rect()
        shot = self.call("browsingContext.captureScreenshot", context=self.context,
                         clip={"type": "box", "x": x, "y": y, "width": width, "height": height})
        return Image.from_png(base64.b64decode(shot["data"]))

    def close(self):
        if self.socket:
            self.socket.close()
        browser.stop_process(self.proc)
        if self.drain:
            self.drain.join()
        if self.proc:
            self.proc.stderr.close()
        if self.xserver:
            self.xserver.stop()
        shutil.rmtree(self.dir, ignore_errors=True)
