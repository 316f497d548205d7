"""script/package run again in the same tree, as the runs in other releases'
roots and the clean builds each do: it keeps the packages it built while
the sources, options and installed packages are the same, builds again when
any differs, and a run that starts while another builds waits for it rather
than remove its files."""

import os
import shutil
import subprocess
import unittest

from tolvane_testing import scratch
from tolvane_testing.waiting import allowed
from test_package_build import PUBLISHER, run, version


class RepeatedBuildTest(unittest.TestCase):
    """Without the package's unit tests (nocheck), which package.packagebuild
    runs."""

    def setUp(self):
        work = scratch.folder("repeated")
        self.addCleanup(shutil.rmtree, work, True)
        self.tree = scratch.tree_copy(os.path.join(work, "tolvane"))

    def package(self, *options):
        return subprocess.Popen([os.path.join(self.tree, "script", "package"), *options], text=True,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=dict(os.environ, DEB_BUILD_OPTIONS="nocheck"))

    def said(self, *runs):
        """What each run said on stderr, once it ended well."""
        told = []
        for started in runs:
            out, err = started.communicate(timeout=allowed(300))
            self.assertEqual(started.returncode, 0, f"script/package failed: {out}{err}")
            told.append(err)
        return told

    def deb(self):
        architecture = run(["dpkg", "--print-architecture"]).stdout.strip()
        return os.path.join(self.tree, "build-deb", f"tolvane_{version()}_{architecture}.deb")

    def test_it_builds_again_only_when_what_it_builds_from_changes(self):
        building, kept = "building the package with dpkg-buildpackage", "already built from these sources"
        self.assertIn(building, self.said(self.package())[0])
        first = os.stat(self.deb())
        self.assertIn(kept, self.said(self.package())[0])
        self.assertEqual(os.stat(self.deb()).st_ino, first.st_ino, "the kept package, untouched")
        with open(os.path.join(self.tree, "viewer", "main.cpp"), "a") as source:
            source.write("// changed\n")
        told = self.said(self.package(), self.package())
        self.assertEqual(sum(building in said for said in told), 1, told)
        self.assertEqual(sum("waiting for another package build" in said and kept in said for said in told),
                         1, told)
        source = os.path.join(self.tree, "build-deb", f"tolvane_{version()}.tar.xz")
        listing = run(["tar", "-xOf", source, f"tolvane-{version()}/viewer/main.cpp"])
        self.assertTrue(listing.stdout.endswith("// changed\n"), "the source package has the changed file")
        self.assertIn(building, self.said(self.package(*PUBLISHER))[0], "another packager")
        self.assertEqual(run(["dpkg-deb", "-f", self.deb(), "Maintainer"]).stdout.strip(), PUBLISHER[1])


if __name__ == "__main__":
    unittest.main()
