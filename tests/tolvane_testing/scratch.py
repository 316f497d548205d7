"""Scratch folders, removed by whoever made them, and the private home and
XDG folders that every program the tests start is given, so that nothing is
read from or written to the user's own; and whether mounts of a test's own
can be had here."""

import os
import subprocess
import tempfile

from tolvane_testing import settings
from tolvane_testing.waiting import allowed


def folder(kind):
    """A new scratch folder in TMPDIR; its maker removes it."""
    return tempfile.mkdtemp(prefix=f"tolvane-{kind}-")


def tree_copy(into):
    """A copy of the tree under test in a new folder into (made here), as a
    clone has it: the scripts' own copy, without .git, builds or releases."""
    os.makedirs(into)
    subprocess.run(["bash", "-c", '. script/lib/common.sh && copy_tree "$0"', into],
                   cwd=settings.source_dir(), check=True, timeout=allowed())
    return into


def private_home(dir):
    """The environment of a home of its own in dir: HOME and the XDG
    folders, made there (the runtime folder private, as XDG asks)."""
    env = {"HOME": os.path.join(dir, "home")}
    for name, path in (("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                       ("XDG_CACHE_HOME", ".cache"), ("XDG_STATE_HOME", ".local/state")):
        env[name] = os.path.join(env["HOME"], path)
        os.makedirs(env[name], exist_ok=True)
    env["XDG_RUNTIME_DIR"] = os.path.join(dir, "runtime")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    return env


def private_mounts_refused(what):
    """Why what (a test's need, as "sshd's private /run") cannot have mounts
    of its own here, or None: it needs root, and a root that is a mount point
    (in a chroot, one bound onto itself)."""
    if os.geteuid() != 0:
        return f"{what} needs root"
    tried = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                           capture_output=True, text=True, timeout=allowed())
    if tried.returncode != 0:
        return (f"{what} needs a mount namespace ({tried.stderr.strip()}); "
                "in a chroot, bind-mount its root onto itself first")
    return None
