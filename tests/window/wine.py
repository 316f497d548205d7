"""Running the Windows programs under Wine: the environment they get, and
the Wine prefix, made anew for each run of the tests (run as a script)."""

import os
import shutil
import subprocess
import sys

WINE64 = os.environ.get("WINE64", "/usr/lib/wine/wine64")
PREFIX = os.environ.get("WINEPREFIX", "")
# No debugging channels, and no offer to install Wine's .NET or browser
# engine: the programs need neither.
ENVIRONMENT = {"WINEPREFIX": PREFIX, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}

# What freeglut itself prints on every start under Wine, which has no display
# device for it to measure; these lines are the toolkit's, not the program's.
TOOLKIT_LINES = [r"^freeglut \(.*\): fgPlatformInitialize: CreateDC failed, "
                 r"Screen size info may be incorrect$",
                 r"^This is quite likely caused by a bad '-display' parameter$"]


def environment(display=None):
    env = dict(os.environ, **ENVIRONMENT)
    env.pop("LD_PRELOAD", None)
    env.pop("DISPLAY", None)
    if display:
        env["DISPLAY"] = display
    return env


def wineserver(*options):
    """Runs the prefix's wineserver with options (-w waits until it ends)."""
    subprocess.run([os.path.join(os.path.dirname(WINE64), "wineserver"), *options],
                   env=environment(), check=False, timeout=120)


def make_prefix():
    if not PREFIX:
        sys.exit("wine: WINEPREFIX must name the prefix to make")
    shutil.rmtree(PREFIX, ignore_errors=True)
    result = subprocess.run([WINE64, "wineboot", "--init"], env=environment(),
                            stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=300)
    wineserver("-w")
    if result.returncode != 0:
        sys.exit(f"wine: wineboot failed with {result.returncode}: {result.stderr}")
    print(f"wine: made the prefix {PREFIX}")


if __name__ == "__main__":
    make_prefix()
