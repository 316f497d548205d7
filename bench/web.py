"""Measures the first program's page as a user sees it: from a key to its picture being
finished, forced by reading one pixel back after the frame, with the
browser's GPU idle between keys. Beside it in the same run, interleaved over
rounds: the page with its batching off (?unbatched), the floor page
(floor.html), which draws the same frame in plain WebGL from a buffer
uploaded once and from one uploaded every frame, and the native program
under Xvfb, from a key to its swap. In headless Chromium with SwiftShader and
with Mesa's llvmpipe, and in Firefox and WebKit (both llvmpipe, each in an
Xvfb of its own). Prints medians and the ratios against the targets.

Usage: web.py WEB_BUILD_DIR, run by script/bench --web, which says where the
native build is (TOLVANE_BIN_DIR and TOLVANE_FRAME_PROBE) and puts tests/ on
PYTHONPATH.
"""

import gzip
import json
import os
import statistics
import sys
import time
import urllib.parse

from tolvane_testing import browser as engines, expected
from tolvane_testing.native import ON_SCREEN, Viewer
from tolvane_testing.programs import DEFAULT
from tolvane_testing.waiting import wait_for
from tolvane_testing.xserver import XServer

WEB = os.path.abspath(sys.argv[1])
HERE = os.path.dirname(os.path.abspath(__file__))
ROUNDS = 3
KEYS = 12
# Keys typed first on every page and not timed: the browser compiles a
# page's JavaScript fully only once it has run a few frames.
WARM_UP_KEYS = 6
# Seconds between keys, as a person types them: each lands at any point of
# the browser's frame interval and waits for the next frame as a person's
# key does, where a key sent just after a frame (on an event) would wait
# the whole interval (about 20 ms measured, against about 9).
IDLE = 0.15
# Each browser as it is started, without keeping the program's calls.
ENGINES = {
    "Chromium, SwiftShader": lambda: engines.start("chromium", gl="swiftshader", record=False),
    "Chromium, llvmpipe": lambda: engines.start("chromium", gl="llvmpipe", record=False),
    "Firefox": lambda: engines.start("firefox", record=False),
    "WebKit": lambda: engines.start("webkit", record=False),
}
# Key times, and the time each frame is finished: one pixel read back after
# the swap, once the page's layer has drawn the frame.
TIMES_IN_PAGE = """(function () {
  window.keyTimes = [];
  window.pixelTimes = [];
  window.addEventListener('keydown', function (event) { keyTimes.push(event.timeStamp); }, true);
  var pixel = new Uint8Array(4);
  tolvaneAfterSwap.push(function () {
    Module.ctx.readPixels(0, 0, 1, 1, Module.ctx.RGBA, Module.ctx.UNSIGNED_BYTE, pixel);
    pixelTimes.push(performance.now());
  });
})()"""
# The first program's page, and the floor, given the window and projection
# and the model as the tests' oracle has it: each sample's place and band,
# the eye's offset, the lines' width and the start's angles, read from the
# first frame's calls.
PAGE = f"{DEFAULT}.html"
FIRST_FRAME = dict(reversed(expected.frame_calls(DEFAULT, expected.START_ANGLES)))
MODEL = json.dumps({
    "places": [[expected.vertex(DEFAULT, a, b) for b in range(expected.MAP_SIZE)]
               for a in range(expected.MAP_SIZE)],
    "bands": [[expected.band(height) for height in row] for row in expected.HEIGHTS],
    "eye": FIRST_FRAME["glTranslatef"], "line_width": FIRST_FRAME["glLineWidth"][0],
    "start": expected.START_ANGLES}, separators=(",", ":"))
WINDOW = "width={}&height={}&fovy={}&near={}&far={}&model={}".format(
    *expected.WINDOW_SIZE, expected.FIELD_OF_VIEW, expected.NEAR, expected.FAR,
    urllib.parse.quote(MODEL))
PAGES = {
    "page": (PAGE, ""),
    "page, unbatched": (PAGE, "?unbatched"),
    "floor, uploaded once": ("floor.html", f"?mode=static&{WINDOW}"),
    "floor, uploaded each frame": ("floor.html", f"?mode=upload&{WINDOW}"),
}


def url(name):
    page, query = PAGES[name]
    folder = HERE if page == "floor.html" else WEB
    return "file://" + os.path.join(folder, page) + query


def trimmed_mean(times):
    """The mean without the two lowest and the two highest: Firefox and
    WebKit give whole milliseconds, or near it, whose median would be one of
    them; a mean of the middle ones sees between them and leaves out a
    collection's pause."""
    kept = sorted(times)[2:-2]
    return sum(kept) / len(kept)


def page_round(browser, name):
    """The time from a key to its finished picture on one page, over KEYS keys."""
    browser.open(url(name))
    if PAGES[name][0] == PAGE:
        browser.wait_for("window.tolvaneSwapCount > 0", "the page's first frame")
        browser.evaluate(TIMES_IN_PAGE)
    else:
        browser.wait_for("window.pixelTimes.length > 0", "the floor's first frame")
    times = []
    for n in range(WARM_UP_KEYS + KEYS):
        time.sleep(IDLE)
        before = browser.evaluate("pixelTimes.length")
        browser.key(expected.keys("turn +Y" if n % 2 else "turn -Y"))
        wait_for(lambda: browser.evaluate("pixelTimes.length") > before, "the key's frame")
        times.append(browser.evaluate("pixelTimes[pixelTimes.length - 1] - keyTimes[keyTimes.length - 1]"))
    return trimmed_mean(times[WARM_UP_KEYS:])


def native_round(x):
    """The time from a key to the end of its frame's swap, over KEYS keys."""
    with Viewer(x, DEFAULT, ON_SCREEN) as viewer:
        times = []
        for n in range(KEYS):
            time.sleep(IDLE)
            sent = time.monotonic_ns()
            viewer.type_key(expected.keys("turn +Y" if n % 2 else "turn -Y"))
            times.append((viewer.frame_times()[-1][1] - sent) / 1e6)
        viewer.quit()
    return trimmed_mean(times)


def main():
    with open(os.path.join(WEB, PAGE), "rb") as page:
        data = page.read()
    print(f"{PAGE}: {len(data) / 1024:.0f} KiB, {len(gzip.compress(data, 9)) / 1024:.0f} KiB gzipped")
    print(f"key to finished picture (ms), medians of {ROUNDS} interleaved rounds,"
          f" each the trimmed mean of {KEYS} keys after {WARM_UP_KEYS} untimed")
    x = XServer()
    browsers = {}
    results = {(engine, name): [] for engine in ENGINES for name in PAGES}
    native = []
    renderers = {}
    try:
        for engine, start in ENGINES.items():
            browsers[engine] = start()
        for engine, browser in browsers.items():
            browser.open(url("floor, uploaded once"))
            renderers[engine] = browser.evaluate(
                "(function () { var gl = document.getElementById('canvas').getContext('webgl');"
                " var info = gl.getExtension('WEBGL_debug_renderer_info');"
                " return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : '?'; })()")
        for _ in range(ROUNDS):
            native.append(native_round(x))
            for engine, browser in browsers.items():
                for name in PAGES:
                    results[engine, name].append(page_round(browser, name))
    finally:
        for browser in browsers.values():
            browser.close()
        x.stop()
    native_ms = statistics.median(native)
    print(f"  native under Xvfb, key to swap: {native_ms:.2f}")
    for engine in ENGINES:
        ms = {name: statistics.median(results[engine, name]) for name in PAGES}
        print(f"  {engine} ({renderers[engine]}):")
        for name in PAGES:
            print(f"    {name:28}{ms[name]:8.2f}")
        for against, target in (("floor, uploaded each frame", 1.25), ("floor, uploaded once", 1.6)):
            ratio = ms["page"] / ms[against]
            print(f"    page / {against}: {ratio:.2f} (target {target}: {'met' if ratio <= target else 'missed'})")
        ratio = ms["page"] / native_ms
        print(f"    page / native: {ratio:.2f} (target 1.5: {'met' if ratio <= 1.5 else 'missed'})")


if __name__ == "__main__":
    main()
