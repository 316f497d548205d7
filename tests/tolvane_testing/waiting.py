"""Waiting on conditions, never on time alone."""

import time

TIMEOUT = 20.0  # seconds for any one condition; llvmpipe under load is slow
QUIET = 0.5     # seconds without a frame that count as "no frame came"


def wait_for(condition, what, timeout=TIMEOUT, interval=0.02):
    """Polls condition() until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)
