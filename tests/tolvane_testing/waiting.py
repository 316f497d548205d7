"""Waiting on conditions, never on time alone."""

import os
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
