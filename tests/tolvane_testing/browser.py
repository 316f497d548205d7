"""The browsers the pages are tested in, one engine each: Chromium
(chromium.py), Firefox (firefox.py) and WebKit (webkit.py). Each opens a page
with the call recorder in it before the page's own scripts, types real key
events, clicks, takes screenshots of the drawing area and reads the page's
state; what they share is here, with the page as a program under test."""

import importlib
import json
import os
import unittest

from tolvane_testing import scratch, settings
from tolvane_testing.webdriver_input import drag_actions
from tolvane_testing.waiting import allowed, wait_for
from tolvane_testing.programs import DEFAULT

ENGINES = ("chromium", "firefox", "webkit")
RECORDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "recorder.js")
# The number of frames the program has swapped, from the recorded calls.
SWAPS = "window.tolvaneCalls.filter(function (c) { return c[0] === 'glutSwapBuffers'; }).length"
# The two turns of the last frame drawn (about X, then about Y), from the
# recorded calls; and the drawing's text alternative.
LAST_TURNS = """(function (turns) { return turns.slice(-2); })(window.tolvaneCalls
    .filter(function (c) { return c[0] === 'glRotatef'; }).map(function (c) { return c[1][0]; }))"""
DRAWING_TEXT = "document.getElementById('canvas').getAttribute('aria-label')"
# A page started again in place, with no reload or navigation: the window
# it had before is still there, marked, and holds a new program whose first
# frame has told the drawing's text its view.
MARK_BEFORE = "window.tolvaneBefore = { module: Module }; true"
STARTED_AGAIN = ("window.tolvaneBefore !== undefined && typeof Module == 'object' &&"
                 " Module !== window.tolvaneBefore.module && document.readyState === 'complete' &&"
                 f" ({DRAWING_TEXT} || '').indexOf('turned') >= 0")


def recorder(keep_calls=True):
    """The recorder's script; without keep_calls it keeps none, and only
    counts on the swaps."""
    with open(RECORDER) as source:
        return ("" if keep_calls else "window.tolvaneKeepCalls = false;\n") + source.read()


def as_json(expression):
    """A script that evaluates expression (statements too) in the page's
    global scope and gives its value, once any promise is settled, as JSON."""
    return (f"Promise.resolve((0, eval)({json.dumps(expression)})).then(function (value) {{"
            " return JSON.stringify(value === undefined ? null : value); })")


def web_dir():
    """The web build under test (TOLVANE_WEB_DIR)."""
    return settings.setting("WEB_DIR")


def page_url(name, query=""):
    """The address of a page of the web build, opened from disk."""
    return "file://" + os.path.join(web_dir(), f"{name}.html") + query


def last_lines(path, count=8):
    """The last lines a browser or driver wrote to its log, for a failure to
    quote, on one line."""
    try:
        with open(path, errors="replace") as log:
            lines = [line.strip() for line in log if line.strip()]
    except FileNotFoundError:
        return "(it wrote nothing)"
    return " | ".join(lines[-count:]) or "(it wrote nothing)"


def stop_process(proc):
    """Ends a browser or driver started in a session of its own, and all it
    started."""
    if proc and proc.poll() is None:
        os.killpg(proc.pid, 9)
        proc.wait()


def environment(base, dir):
    """A browser's environment: base, with a home, XDG folders and a TMPDIR
    of its own in dir, and no proxy, since every page a test opens is on
    disk or on 127.0.0.1."""
    env = {k: v for k, v in base.items() if k.lower() not in
           ("http_proxy", "https_proxy", "all_proxy", "no_proxy")}
    env.update(scratch.private_home(dir), TMPDIR=os.path.join(dir, "tmp"))
    os.makedirs(env["TMPDIR"])
    return env


def engine_name():
    """The engine the tests run in: TOLVANE_BROWSER, or Chromium."""
    name = settings.setting("BROWSER") or "chromium"
    if name not in ENGINES:
        raise AssertionError(f"TOLVANE_BROWSER must be one of {', '.join(ENGINES)}, not {name!r}")
    return name


def start(engine=None, **options):
    """A new browser of the engine (by default engine_name()). Every engine
    takes record (whether the recorder in every page keeps the calls), webgl
    (whether WebGL is on), density (device pixels to a CSS pixel), dark (a
    system that prefers a dark colour scheme), touch
    (a touch screen for its primary pointer, as a phone has, where the
    engine has one: Engine.touch_pointer) and before_page (a script run in
    every page after the recorder, before the page's own); Chromium also
    takes gl and frame_rate_limit."""
    name = engine or engine_name()
    module = importlib.import_module(f"tolvane_testing.{name}")
    return getattr(module, name.capitalize() if name != "webkit" else "WebKit")(**options)


class Navigating(AssertionError):
    """An evaluation that the page's navigating or reloading cut off: for a
    wait, a "not yet"."""


class Engine:
    """What every engine does with what each does its own way: open(url),
    evaluate(expression), key(char), click(selector), set_viewport(width,
    height), canvas_screenshot() and close(), and keeps its protocol's events
    in events."""

    name = None
    # The event that tells of a request, where the engine's protocol has one.
    request_event = None
    # Whether the page scrolls under the engine's own touch input.
    touch_scrolls = False
    # How many pixels of the page's picture may be more than 25 levels off
    # the native reference's, by device pixels to a CSS pixel: what the
    # engine's WebGL rasterizer makes of the lines and edges. With 1-pixel
    # lines 6,888 and more are off at one, tens of thousands for a wrong
    # band or angle.
    pixels_off_allowed = {1: 300, 2: 1200}
    # Whether its screenshots have the screen's pixels (not CSS pixels).
    screenshots_in_device_pixels = True
    # The narrowest viewport it makes, in CSS pixels, where that is wider
    # than a phone's.
    narrowest_viewport = 0
    # Whether the tests can read its accessibility tree, the names a screen
    # reader is given.
    reads_accessibility_tree = False
    # Whether, started with touch, its primary pointer is a finger, as on a
    # phone ((pointer: coarse)); else why not.
    touch_pointer = True
    touch_pointer_missing = ""

    def requested_urls(self):
        """Every address asked for since events was last cleared, or None
        where the engine cannot tell."""
        if self.request_event is None:
            return None
        self.evaluate("1")  # takes in the events that have come
        return [e["params"]["request"]["url"] for e in self.events
                if e.get("method") == self.request_event]

    def wait_for(self, expression, what, timeout=None):
        """Polls the page until expression is true, for timeout seconds or,
        by default, one and a half ordinary waits: a page's work goes
        through a browser. A page navigating or reloading is "not yet"."""
        def value():
            try:
                return self.evaluate(expression)
            except Navigating:
                return None
        return wait_for(value, f"{what} in {self.name}",
                        allowed(1.5) if timeout is None else timeout)

    def drag(self, start, end, moves=12):
        """Drags a finger over the page from start to end, (x, y) in the
        viewport, as a touch screen tells of it."""
        self.actions(drag_actions(start, end, moves))

    def disable_scripts(self):
        """JavaScript off for the pages opened from now on, where the engine
        can turn it off while it runs."""
        raise unittest.SkipTest(f"{self.name} takes no switch for JavaScript while it runs")

    def pinch(self, centre, scale):
        """Two fingers pinching about centre, where the engine has two."""
        raise unittest.SkipTest(f"{self.name} here has no input of two fingers at once")

    def logged(self):
        """What the browser itself has said on the page's console since
        events was last cleared (its warnings about the page, which the
        page's own console never sees), or None where the engine cannot
        tell."""
        return None

    def set_window(self, width, height):
        """The viewport of a desktop browser's window, in CSS pixels; in most
        engines the same as a phone's."""
        self.set_viewport(width, height)

    def set_density(self, density):
        """A new device pixel ratio while the page runs, where the engine
        can give one."""
        raise unittest.SkipTest(f"{self.name} takes its density only as it starts")

    def emulate_print(self):
        """The page's print style on the screen, as a print preview shows it,
        where the engine can show it."""
        raise unittest.SkipTest(f"{self.name}'s driver shows no page in its print style")

    def print_pages(self, landscape=False):
        """The page printed, as a PDF's bytes, where the engine can print."""
        raise unittest.SkipTest(f"{self.name}'s driver does not print")

    def calls(self):
        return self.evaluate("window.tolvaneCalls")

    def swaps(self):
        return self.evaluate(SWAPS)

    def wait_swaps(self, count):
        try:
            self.wait_for(f"{SWAPS} >= {count}", f"frame {count}")
        except AssertionError as error:
            problem = self.evaluate("window.tolvaneRecorderProblem || ''")
            raise AssertionError(f"{error}{': ' + problem if problem else ''}") from None

    def keys(self, chars):
        """Types the characters one after the other, as fast as the engine
        takes them."""
        for char in chars:
            self.key(char)

    def type_key(self, char):
        """Types a character and waits for the frame it causes."""
        before = self.swaps()
        self.key(char)
        self.wait_swaps(before + 1)

    def start_again(self, how):
        """Starts the page again by how, a script (a context given back) or
        a function (a click), and waits until it has, in place: a page that
        reloads never does."""
        self.evaluate(MARK_BEFORE)
        how() if callable(how) else self.evaluate(how)
        self.wait_for(STARTED_AGAIN, "the page to start again in place, without a reload")

    def settle(self):
        """Waits two animation frames, so that the last frame drawn is on the screen."""
        self.evaluate("new Promise(function (done) { requestAnimationFrame(function () {"
                      " requestAnimationFrame(done); }); })")

    def rect(self, selector):
        """[x, y, width, height] of an element, in the viewport's pixels."""
        return self.evaluate(f"(function () {{ var r = document.querySelector({json.dumps(selector)})"
                             ".getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()")

    def centre(self, selector):
        x, y, width, height = self.rect(selector)
        return x + width / 2, y + height / 2

    def canvas_rect(self):
        """The drawing area inside the canvas's 1-pixel border."""
        x, y, width, height = self.rect("#canvas")
        return [x + 1, y + 1, width - 2, height - 2]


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
        """The size the program sees its window at."""
        return tuple(self.browser.evaluate("Module.tolvaneWindowSize()"))

    def quit(self):
        """Presses Escape and returns the exit status the page recorded."""
        self.browser.key("Escape")
        return int(self.browser.wait_for("Module.exitStatus !== undefined && "
                                         "String(Module.exitStatus)", "the program's end"))

    def calls(self):
        """The program's calls so far, as (name, args) with args a tuple."""
        return [(name, tuple(args)) for name, args in self.browser.calls()]


class PageTestCase(unittest.TestCase):
    """A browser of the engine under test for each test, started with the
    class's browser_options; open() opens a program's page in it."""

    browser_options = {}

    def setUp(self):
        if not os.path.isfile(os.path.join(web_dir(), f"{DEFAULT}.html")):
            self.fail("TOLVANE_WEB_DIR must name the web build")
        self.browser = start(**self.browser_options)
        self.addCleanup(self.browser.close)

    def open(self, program, url=None):
        self.page = Page(self.browser, url or page_url(program))
        return self.page
