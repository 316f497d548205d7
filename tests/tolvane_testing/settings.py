"""The tests' settings, each an environment variable TOLVANE_NAME: where the
build under test is, as CTest's environment gives it, and what a person
running the tests may choose. Read when asked, so that importing the package
reads nothing; a name not in the table is refused, so that a setting read is
a setting written down here."""

import os

# Set by tests/CMakeLists.txt for every test.
BUILD_SETTINGS = {
    "SOURCE_DIR": "the source tree",
    "BIN_DIR": "the folder of the programs under test",
    "FRAME_PROBE": "the preloaded library that reports the programs' frames",
    "CALL_PLAYER": "the library that plays the reference renderer's soak frames",
    "EXTRA_PRELOAD": "libraries the build's own runs must preload too (the sanitizer's)",
    "SANITIZED": "set where the programs are built with the sanitizers",
    "WRONG_COLOUR": "the preloaded library that makes a program draw a wrong colour",
    "NEVER_STILL": "the preloaded library that makes a program draw without end",
    "WEB_DIR": "the web build under test",
    "EMSCRIPTEN_SOURCES": "the JavaScript sources of the Emscripten that built the pages",
    "AXE": "axe-core's axe.min.js, the accessibility rules the pages are checked by, "
           "or why it is missing",
    "WINE64": "Wine's wine64, which runs the Windows programs",
    "WINE_PREFIX": "the Wine prefix the Windows tests make and use",
    "CPACK_CONFIG": "the Windows build's CPack configuration, for the installer",
    "OBJCOPY": "the objcopy that reads the Windows programs' sections",
    "WINDOWS_TOOLCHAIN": "the CMake toolchain file of the Windows build, for a second build",
    "WINDOWS_PREFIX": "the MinGW prefix of the Windows build, for a second build",
    "VERSION": "the project's version, as the packages carry it",
    "PUBLISHER": "the publisher the Windows installer names",
    "RELEASE_DATE": "the release date the installed data carries",
    "INSTALLED_DIR": "the folder of installed programs, for --installed",
    "REPOSITORY_DIR": "the apt repository script/release made, for the repository's test in a root",
    "ARCH": "the emulated architecture (script/test --arch)",
    "EMULATOR": "the emulator's command line, before an emulated program",
    "EMULATED_XSERVER": "where a big-endian architecture's Xvfb is unpacked",
    "TRACER": "the emulated architecture's apitrace wrapper",
    "PIXELS_ALLOWED": "how many pixels of a picture may differ, in the package's own test "
                      "(debian/tests/programs; 0 by default)",
}
# Chosen by whoever runs the tests; docs/testing.md lists them word for word.
CHOSEN_SETTINGS = {
    "BROWSER": "the engine the page's tests run in: chromium (the default), firefox or webkit",
    "LOAD_FACTOR": "how many times an ordinary wait a loaded machine needs (1 by default)",
    "MEASURE": "set to print what the native tests measure (pixels off, heap growth)",
    "WEB_MEASURE": "set to print what the page's tests measure",
    "CHROMIUM": "the Chromium to run (chromium on the PATH by default)",
    "FIREFOX": "the Firefox to run (firefox-esr on the PATH by default)",
    "WEBKIT_DRIVER": "WebKit's WebDriver to run (WebKitWebDriver on the PATH by default)",
    "MINIBROWSER": "the WebKit MiniBrowser the WebDriver starts (the package's by default)",
}
SETTINGS = {**BUILD_SETTINGS, **CHOSEN_SETTINGS}


def setting(name):
    """A setting by its name in the table (after TOLVANE_), or ''."""
    if name not in SETTINGS:
        raise AssertionError(f"TOLVANE_{name} is no setting of the tests (tolvane_testing/settings.py)")
    return os.environ.get(f"TOLVANE_{name}", "")


def bin_dir():
    return setting("BIN_DIR")


def frame_probe():
    return setting("FRAME_PROBE")


def call_player():
    return setting("CALL_PLAYER")


def extra_preload():
    return setting("EXTRA_PRELOAD")


def sanitized():
    return bool(setting("SANITIZED"))


def source_dir():
    return setting("SOURCE_DIR")
