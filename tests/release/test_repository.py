"""The apt repository that script/release makes, taken as a user of this
Debian release takes it, in a root of the release (script/lib/repository-suite
runs it there): the publisher's key put in /etc/apt/keyrings/ and a .sources
entry that names it; then apt installs the older release, whose programs
draw exactly, and upgrades it to the newer. An apt with a state of its own
refuses copies of the repository changed after signing, signed by another
key or not at all, and a package whose bytes no longer match its index."""

import glob
import os
import re
import shutil
import subprocess
import unittest

from tolvane_testing import expected, scratch, settings
from tolvane_testing.checks import assert_program_draws_exactly
from tolvane_testing.native import ViewerTestCase
from tolvane_testing.programs import PRODUCT
from tolvane_testing.waiting import allowed

KEYRING = "/etc/apt/keyrings/tolvane.asc"
SOURCES = "/etc/apt/sources.list.d/tolvane.sources"


def sources_entry(uri, keyring):
    """The .sources entry the README gives, for a repository at uri."""
    return (f"Types: deb\nURIs: {uri}\nSuites: stable\nComponents: main\n"
            f"Signed-By: {keyring}\n")


def run(argv, check=True, **kwargs):
    result = subprocess.run(argv, capture_output=True, text=True, timeout=allowed(300), **kwargs)
    if check and result.returncode != 0:
        raise AssertionError(f"{' '.join(argv)} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result


def repository():
    return settings.setting("REPOSITORY_DIR")


def versions_in(folder):
    """The versions of tolvane the repository's indices list, oldest first."""
    found = set()
    for packages in glob.glob(os.path.join(folder, "dists", "stable", "main", "binary-*", "Packages")):
        with open(packages) as index:
            found.update(re.findall(r"^Version: (.+)$", index.read(), re.M))

    def older(a, b):
        return run(["dpkg", "--compare-versions", a, "lt", b], check=False).returncode == 0
    ordered = []
    for version in found:
        place = next((i for i, other in enumerate(ordered) if older(version, other)), len(ordered))
        ordered.insert(place, version)
    return ordered


def installed_version():
    return run(["dpkg-query", "-W", "-f", "${Version}", "tolvane"]).stdout


class RefusedTest(unittest.TestCase):
    """Each copy of the repository in a scratch folder, with an apt whose
    lists, cache and keys are its own."""

    def setUp(self):
        self.dir = scratch.folder("apt")
        self.addCleanup(shutil.rmtree, self.dir)
        self.copy = os.path.join(self.dir, "repository")
        shutil.copytree(repository(), self.copy)
        for folder in ("state/lists/partial", "cache/archives/partial", "sources.list.d", "trusted.gpg.d"):
            os.makedirs(os.path.join(self.dir, folder))
        keyring = os.path.join(self.dir, "publisher.asc")
        shutil.copy(os.path.join(repository(), "tolvane.asc"), keyring)
        with open(os.path.join(self.dir, "sources.list.d", "tolvane.sources"), "w") as entry:
            entry.write(sources_entry(f"file:{self.copy}", keyring))
        config = os.path.join(self.dir, "apt.conf")
        with open(config, "w") as apt:
            apt.write("".join(f'{name} "{value}";\n' for name, value in (
                ("Dir::State", f"{self.dir}/state"), ("Dir::State::status", "/var/lib/dpkg/status"),
                ("Dir::Cache", f"{self.dir}/cache"), ("Dir::Etc::SourceList", "/dev/null"),
                ("Dir::Etc::SourceParts", f"{self.dir}/sources.list.d"),
                ("Dir::Etc::TrustedParts", f"{self.dir}/trusted.gpg.d"),
                ("Debug::NoLocking", "true"), ("APT::Sandbox::User", "root"))))
        self.env = dict(os.environ, APT_CONFIG=config)

    def apt(self, *argv, **kwargs):
        return run(list(argv), check=False, env=self.env, **kwargs)

    def other_key(self):
        """Another's key, in a GNUPGHOME of the test's own."""
        home = os.path.join(self.dir, "gnupg")
        os.makedirs(home, mode=0o700)
        env = dict(os.environ, GNUPGHOME=home)
        self.addCleanup(subprocess.run, ["gpgconf", "--kill", "all"], env=env, timeout=allowed(60))
        run(["gpg", "--batch", "--passphrase", "", "--quick-gen-key",
             "Someone else <someone-else@tolvane.invalid>", "ed25519", "sign", "never"], env=env)
        return env

    def assert_refused(self, why):
        update = self.apt("apt-get", "update", "-q")
        said = update.stdout + update.stderr
        self.assertNotEqual(update.returncode, 0, f"apt took the repository:\n{said}")
        self.assertRegex(said, why)
        self.assertNotIn(f"file:{self.copy}", self.apt("apt-cache", "policy", "tolvane").stdout,
                         "apt lists the refused repository's package")

    def test_the_repository_as_made_is_taken(self):
        update = self.apt("apt-get", "update", "-q")
        self.assertEqual(update.returncode, 0, update.stdout + update.stderr)
        self.assertNotRegex(update.stdout + update.stderr, r"(?m)^[WE]: ")
        self.assertIn(f"file:{self.copy}", self.apt("apt-cache", "policy", "tolvane").stdout)

    def test_a_release_file_changed_after_signing_is_refused(self):
        inrelease = os.path.join(self.copy, "dists", "stable", "InRelease")
        with open(inrelease) as signed:
            text = signed.read()
        label = f"\nLabel: {PRODUCT}\n"
        self.assertIn(label, text)
        with open(inrelease, "w") as signed:
            signed.write(text.replace(label, f"\nLabel: {PRODUCT}!\n"))
        self.assert_refused(r"is not signed|signatures were invalid|[Bb]ad signature")

    def test_a_repository_signed_by_another_key_is_refused(self):
        env = self.other_key()
        suite = os.path.join(self.copy, "dists", "stable")
        for option, name in (("--clearsign", "InRelease"), ("--detach-sign", "Release.gpg")):
            run(["gpg", "--batch", "--yes", "--armor", option, "--output", os.path.join(suite, name),
                 os.path.join(suite, "Release")], env=env)
        self.assert_refused(r"is not signed")

    def test_an_unsigned_repository_is_refused(self):
        suite = os.path.join(self.copy, "dists", "stable")
        os.remove(os.path.join(suite, "Release.gpg"))
        shutil.copy(os.path.join(suite, "Release"), os.path.join(suite, "InRelease"))
        self.assert_refused(r"is not signed|[Cc]learsigned")

    def test_a_package_whose_bytes_changed_is_refused(self):
        update = self.apt("apt-get", "update", "-q")
        self.assertEqual(update.returncode, 0, update.stdout + update.stderr)
        for deb in glob.glob(os.path.join(self.copy, "pool", "main", "*.deb")):
            with open(deb, "r+b") as package:
                package.seek(-100, os.SEEK_END)
                byte = package.read(1)
                package.seek(-100, os.SEEK_END)
                package.write(bytes([byte[0] ^ 1]))
        download = self.apt("apt-get", "download", "-q", "tolvane", cwd=self.dir)
        self.assertNotEqual(download.returncode, 0, "apt took a package whose bytes changed")
        self.assertRegex(download.stdout + download.stderr, r"Hash Sum mismatch|[Hh]ashes")
        self.assertEqual(glob.glob(os.path.join(self.dir, "*.deb")), [])


class InstalledTest(ViewerTestCase):
    """The user's two steps, then apt install and apt upgrade, in this root;
    the root's apt is as it was afterwards, and tolvane not installed."""

    def setUp(self):
        super().setUp()
        self.versions = versions_in(repository())
        self.assertGreaterEqual(len(self.versions), 2, "the repository holds two releases")
        os.makedirs(os.path.dirname(KEYRING), exist_ok=True)
        self.addCleanup(self.forget_repository)
        shutil.copy(os.path.join(repository(), "tolvane.asc"), KEYRING)
        with open(SOURCES, "w") as entry:
            entry.write(sources_entry(f"file:{repository()}", KEYRING))

    def forget_repository(self):
        run(["apt-get", "purge", "-y", "-q", "tolvane"], check=False,
            env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        for path in (KEYRING, SOURCES):
            if os.path.exists(path):
                os.remove(path)
        # Its lists, which apt-get update would remove after a round of
        # every other source.
        for lists in glob.glob("/var/lib/apt/lists/*" + repository().strip("/").replace("/", "_") + "_*"):
            os.remove(lists)

    def apt_get(self, *argv):
        return run(["apt-get", "-q", "-y", *argv], env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))

    def assert_draws(self):
        for program in expected.SCALES:
            with self.subTest(program=program, version=installed_version()):
                assert_program_draws_exactly(self, os.path.join("/usr/bin", program), program)

    def test_installed_from_the_repository_and_upgraded(self):
        older, newer = self.versions[0], self.versions[-1]
        self.apt_get("update")
        policy = run(["apt-cache", "policy", "tolvane"]).stdout
        self.assertIn(f"Candidate: {newer}", policy)
        self.apt_get("install", f"tolvane={older}")
        self.assertEqual(installed_version(), older)
        self.assert_draws()
        upgrade = self.apt_get("upgrade")
        self.assertEqual(installed_version(), newer, upgrade.stdout)
        self.assert_draws()


if __name__ == "__main__":
    unittest.main()
