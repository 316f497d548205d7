"""Measures the web page of Tolvane against the native program in one run,
interleaved over several rounds: the page's size, load to first frame in
headless Chromium against start to first swap under Xvfb, and key to new
frame in both. Prints medians and the ratios web / native.

Usage: web.py WEB_BUILD_DIR, run by script/bench --web, which says where the
native build is (TOLVANE_BIN_DIR and TOLVANE_FRAME_PROBE) and puts tests/ on
PYTHONPATH.
"""

import gzip
import os
import statistics
import sys
import time

from tolvane_testing import settings
from tolvane_testing.browser import Browser
from tolvane_testing.native import ON_SCREEN, Viewer
from tolvane_testing.xserver import XServer

BUILD = settings.bin_dir()
WEB = os.path.abspath(sys.argv[1])
HERE = os.path.dirname(os.path.abspath(__file__))


ROUNDS = 5
KEYS = 20


def native_round(x):
    with Viewer(x, "Tolvane", ON_SCREEN) as viewer:
        startup = (viewer.frame_times()[0][1] - viewer.started_ns) / 1e6
        keys = []
        for n in range(KEYS):
            sent = time.monotonic_ns()
            viewer.type_key("q" if n % 2 else "e")
            keys.append((viewer.frame_times()[-1][1] - sent) / 1e6)
        viewer.quit()
    return startup, statistics.median(keys)


def web_round(browser):
    browser.open("file://" + os.path.join(WEB, "Tolvane.html"))
    browser.wait_swaps(1)
    load = browser.evaluate("tolvaneSwapTimes[0]")
    keys = []
    for n in range(KEYS):
        browser.type_key("q" if n % 2 else "e")
        keys.append(browser.evaluate("tolvaneSwapTimes[tolvaneSwapTimes.length - 1]"
                                     " - tolvaneKeyTimes[tolvaneKeyTimes.length - 1]"))
    return load, statistics.median(keys)


def main():
    with open(os.path.join(WEB, "Tolvane.html"), "rb") as page:
        data = page.read()
    x, browser = XServer(), Browser()
    native, web = [], []
    try:
        for _ in range(ROUNDS):
            native.append(native_round(x))
            web.append(web_round(browser))
    finally:
        browser.close()
        x.stop()
    print(f"Tolvane.html: {len(data) / 1024:.0f} KiB, {len(gzip.compress(data, 9)) / 1024:.0f} KiB"
          " gzipped")
    print(f"medians of {ROUNDS} interleaved rounds, {KEYS} keys each")
    print(f"{'':34}{'web':>10}{'native':>10}{'ratio':>8}")
    for label, column in (("load / start to first frame (ms)", 0), ("key to new frame (ms)", 1)):
        w = statistics.median(r[column] for r in web)
        n = statistics.median(r[column] for r in native)
        print(f"{label:34}{w:10.2f}{n:10.2f}{w / n:8.2f}")


if __name__ == "__main__":
    main()
