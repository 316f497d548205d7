"""Waiting on conditions, never on time alone, with one deadline policy: a
base of 20 seconds for any one thing to happen (llvmpipe under load is
slow), times the machine's load factor (TOLVANE_LOAD_FACTOR, 1 by default),
times how many ordinary waits the thing is worth."""

import os
import time

from tolvane_testing import settings

BASE_TIMEOUT = 20.0
QUIET = 0.5     # seconds without a frame that count as "no frame came"


def allowed(waits=1):
    """The seconds allowed for something worth that many ordinary waits."""
    return BASE_TIMEOUT * float(settings.setting("LOAD_FACTOR") or 1) * waits


def wait_for(condition, what, timeout=None, interval=0.02):
    """Polls condition() until it returns a true value, which is returned;
    by default for one ordinary wait's time."""
    timeout = allowed() if timeout is None else timeout
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def listening_port(proc, what):
    """The TCP port a server started with port 0 has bound, read back from
    the kernel's table of its sockets once it listens; so no port is picked
    beforehand for it, which another test could take in between."""
    def bound():
        if proc.poll() is not None:
            raise AssertionError(f"{what} exited with {proc.returncode}")
        sockets = set()
        for fd in os.listdir(f"/proc/{proc.pid}/fd"):
            try:
                link = os.readlink(f"/proc/{proc.pid}/fd/{fd}")
            except OSError:
                continue
            if link.startswith("socket:["):
                sockets.add(link[len("socket:["):-1])
        with open("/proc/net/tcp") as table:
            for line in list(table)[1:]:
                fields = line.split()
                if fields[3] == "0A" and fields[9] in sockets:  # 0A: listening
                    return int(fields[1].split(":")[1], 16)
        return None
    return wait_for(bound, f"{what} to listen")
