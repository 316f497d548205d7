"""Where the build under test is, as CTest's environment gives it; read when
asked, so that importing the package reads nothing."""

import os


def _setting(name):
    return os.environ.get(name, "")


def bin_dir():
    """The folder of the programs under test."""
    return _setting("TOLVANE_BIN_DIR")


def frame_probe():
    """The preloaded library that reports the programs' frames."""
    return _setting("TOLVANE_FRAME_PROBE")


def extra_preload():
    """Libraries the build's own runs must preload too (the sanitizer's)."""
    return _setting("TOLVANE_EXTRA_PRELOAD")


def sanitized():
    return bool(_setting("TOLVANE_SANITIZED"))


def source_dir():
    return _setting("TOLVANE_SOURCE_DIR")


def setting(name):
    """Any other TOLVANE_ setting, by the part of its name after TOLVANE_."""
    return _setting(f"TOLVANE_{name}")
