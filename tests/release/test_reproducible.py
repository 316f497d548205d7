"""The release's files are the same bytes however they are built: Debian's
reprotest builds the source package and the .deb, the Windows zip and .msi
and the web zip twice from a copy of the tree, the second time with
everything it can vary varied (the build's path, its user, host and domain
name, locale, time zone, time, umask, home, environment, PATH, kernel
version, CPU count, address layout and the order in which folders list
their files), and compares them. SHA256SUMS and the apt repository are made
of these files (release.release compares two whole releases).

freeglut's static library for Windows is built once beforehand, as script/
lib/freeglut-windows makes it from Debian's source package, and both builds
take it: it is an input of the Windows build, as the compilers are, and
dpkg-source cannot unpack its source under reprotest's shifted clock."""

import os
import shutil
import subprocess
import tempfile
import unittest

from tolvane_testing import scratch
from tolvane_testing.waiting import allowed

BUILD = ("script/package >/dev/null && script/package --windows >/dev/null"
         " && script/package --web >/dev/null")
FILES = ["build-deb/*.deb", "build-deb/*.dsc", "build-deb/*.tar.xz", "build-windows/*.zip",
         "build-windows/*.msi", "build-web/*.zip"]
# reprotest 0.7.23 runs "sudo -h localhost", which sudo 1.9.13 refuses
# outside -l; this sudo, first on the PATH, leaves the host out.
SUDO = """#!/bin/sh
[ "$1" = -h ] && [ "$2" = localhost ] && shift 2
exec /usr/bin/sudo "$@"
"""
# The other user the second build runs as, which every Debian system has.
OTHER_USER = "nobody:nogroup"


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, stdin=subprocess.DEVNULL, **kwargs)


@unittest.skipUnless(os.geteuid() == 0, "reprotest changes the build's user through sudo, as root")
class ReproducibleTest(unittest.TestCase):

    def setUp(self):
        self.dir = scratch.folder("reproducible")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.tree = scratch.tree_copy(os.path.join(self.dir, "tree"))
        # Whatever the builds need is installed first: the second one's user
        # could not install it.
        for command in (["script/bootstrap", "package", "windows", "web", "release"],
                        ["script/lib/freeglut-windows", "build-windows"]):
            result = run(command, cwd=self.tree, timeout=allowed(30))
            self.assertEqual(result.returncode, 0, f"{command[0]}: {result.stderr[-3000:]}")
        self.bin = os.path.join(self.dir, "bin")
        os.makedirs(self.bin)
        with open(os.path.join(self.bin, "sudo"), "w") as sudo:
            sudo.write(SUDO)
        os.chmod(os.path.join(self.bin, "sudo"), 0o755)
        # The builds' TMPDIR, where reprotest keeps its folders too, which the
        # other user must reach and write to as to /tmp: not in the suite's
        # TMPDIR, which is the suite's user's alone.
        self.shared = tempfile.mkdtemp(prefix="tolvane-reproducible-", dir="/tmp")
        self.addCleanup(shutil.rmtree, self.shared, ignore_errors=True)
        os.chmod(self.shared, 0o1777)

    def test_the_release_files_are_the_same_bytes_however_they_are_built(self):
        out = os.path.join(self.dir, "out")
        result = run(["reprotest", "--verbosity", "1", "--min-cpus", str(os.cpu_count() or 1),
                      "--store-dir", out, "--vary=+all", "--vary=domain_host.use_sudo=1",
                      f"--vary=user_group.available+={OTHER_USER}", "-c", BUILD, self.tree,
                      " ".join(FILES)],
                     cwd=self.dir, timeout=allowed(120),
                     env={**os.environ, "PATH": f"{self.bin}:{os.environ['PATH']}",
                          "TMPDIR": self.shared})
        said = result.stdout + result.stderr
        self.assertEqual(result.returncode, 0, said[-8000:])
        self.assertIn("Reproduction successful", said)
        # Every variation was made, none left out for want of what it needs.
        self.assertIn("vary user_group", said)
        self.assertNotIn("IGNORING", said)
        for pattern in FILES:
            with self.subTest(files=pattern):
                folder, suffix = pattern.split("/*")
                made = [name for name in os.listdir(os.path.join(out, "control", "source-root", folder))
                        if name.endswith(suffix)]
                self.assertTrue(made, f"reprotest compared no {pattern}")


if __name__ == "__main__":
    unittest.main()
