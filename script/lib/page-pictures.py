"""Photographs the built pages for the docs, in headless Chromium: each
program's page on a 1280 x 800 screen, the same on a system that prefers a
dark scheme, on an upright phone (390 x 844, a finger for its pointer), and
on the 1280 x 800 screen zoomed to 400 %; each the first screen a visitor
sees, as PNG.

Usage: page-pictures.py OUT_DIR, with tests/ on PYTHONPATH and
TOLVANE_WEB_DIR naming the web build, as script/screenshot runs it."""

import base64
import os
import sys

from tolvane_testing import browser
from tolvane_testing.browser import Page, page_url
from tolvane_testing.programs import NAMES

# Each picture: its name, the window in CSS pixels, the density, and how
# the browser is started.
VIEWS = (("1280x800", (1280, 800), 1, {}),
         ("dark", (1280, 800), 1, {"dark": True}),
         ("phone", (390, 844), 2, {"touch": True}),
         ("zoomed-400", (320, 200), 4, {}))


def photograph(program, window, density, options, path):
    """The first screen of the program's page, as the view shows it."""
    engine = browser.start("chromium", density=density, **options)
    try:
        if options.get("touch"):
            engine.set_viewport(*window)
        else:
            engine.set_window(*window)
        Page(engine, page_url(program))
        engine.settle()
        shot = engine.call("Page.captureScreenshot", session=True, format="png")
        with open(path, "wb") as out:
            out.write(base64.b64decode(shot["data"]))
    finally:
        engine.close()


def main(out):
    os.makedirs(out, exist_ok=True)
    for program in NAMES:
        for name, window, density, options in VIEWS:
            photograph(program, window, density, options, os.path.join(out, f"{program}-{name}.png"))
            print(os.path.join(out, f"{program}-{name}.png"))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
