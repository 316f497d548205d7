"""script/release as a publisher runs it, in a clone of the tree under test
made in a scratch folder, with keys the test makes in a GNUPGHOME of its own:
every file of the release in its folder, checksummed, and the checksums
signed by the publisher's key; the same files from a second run in fresh
build folders, under a umask that leaves files group-writable, in a clone
checked out so; a new version written by --version, which every file then
carries, its Windows files signed with a certificate the test makes; the
README's install and check steps in fresh roots; and the apt repository of
both releases, installed from and upgraded in roots of Debian's stable
releases (test_repository there)."""

import datetime
import glob
import gzip
import os
import re
import shutil
import subprocess
import unittest
import zipfile

from tolvane_testing import pe, readme, scratch, settings
from tolvane_testing.releases import (changelog_releases, deb_file, msi_properties, project_version,
                                      release_files, run, stable_releases)
from tolvane_testing.programs import DEFAULT, NAMES, PRODUCT
from tolvane_testing.waiting import allowed

NEW_VERSION = "1.0.1"
PUBLISHER = "Tolvane release test <release-test@tolvane.invalid>"


class ReleaseTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.dir = scratch.folder("release")
        cls.gpg_env = None
        try:
            cls.make_releases()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.gpg_env:
            subprocess.run(["gpgconf", "--kill", "all"], env=cls.gpg_env, timeout=allowed(60))
        shutil.rmtree(cls.dir)

    @classmethod
    def make_releases(cls):
        cls.arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        cls.tree = os.path.join(cls.dir, "tree")
        cls.clone_tree_under_test()
        cls.make_keys()
        cls.make_certificate()
        cls.version = project_version(cls.tree)
        # Without a key first, then the publisher's key as a file, and from
        # its keyring for the new version: each way script/release takes one.
        cls.unsigned = cls.release(None)
        cls.unsigned_files = set(os.listdir(os.path.join(cls.tree, "release", cls.version)))
        cls.unsigned_repository = set(os.listdir(os.path.join(cls.tree, "release", "apt", "dists", "stable")))
        cls.release(cls.publisher_file)
        cls.first = os.path.join(cls.dir, "first")
        shutil.copytree(os.path.join(cls.tree, "release", cls.version), cls.first)
        for built in ("build-windows", "build-web"):
            shutil.rmtree(os.path.join(cls.tree, built))
        # Again as a user whose umask leaves files group-writable, in a
        # clone checked out so.
        for dir, _, names in os.walk(cls.tree):
            for name in names:
                path = os.path.join(dir, name)
                if not os.path.islink(path):
                    os.chmod(path, os.stat(path).st_mode | 0o020)
        cls.release(cls.publisher_file, umask=0o002)
        cls.last = cls.release(cls.publisher, "--version", NEW_VERSION, "--windows-certificate",
                               cls.certificate, "--windows-certificate-password", cls.certificate_password)
        cls.releases = os.path.join(cls.tree, "release")

    @classmethod
    def clone_tree_under_test(cls):
        """The tree under test, with what it has not committed yet, as the
        one commit of a clone of its own: script/release takes a clean tree."""
        source = settings.source_dir()
        listed = run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                     cwd=source).stdout.split("\0")
        for path in filter(None, listed):
            if os.path.isfile(os.path.join(source, path)):
                os.makedirs(os.path.dirname(os.path.join(cls.tree, path)), exist_ok=True)
                shutil.copy2(os.path.join(source, path), os.path.join(cls.tree, path))
        git = ["git", "-c", "user.name=release test", "-c", "user.email=release-test@tolvane.invalid"]
        run(git + ["init", "-q"], cwd=cls.tree)
        run(git + ["add", "-A"], cwd=cls.tree)
        run(git + ["commit", "-q", "-m", "the tree under test"], cwd=cls.tree)

    @classmethod
    def make_keys(cls):
        """The publisher's key, also as a file, and another's."""
        home = os.path.join(cls.dir, "gnupg")
        os.makedirs(home, mode=0o700)
        cls.gpg_env = dict(os.environ, GNUPGHOME=home)
        for uid in (PUBLISHER, "Someone else <someone-else@tolvane.invalid>"):
            run(["gpg", "--batch", "--passphrase", "", "--quick-gen-key", uid, "ed25519", "sign", "never"],
                env=cls.gpg_env)
        cls.publisher = PUBLISHER.split("<")[1].rstrip(">")
        cls.publisher_file = os.path.join(cls.dir, "publisher.asc")
        with open(cls.publisher_file, "w") as key:
            key.write(run(["gpg", "--batch", "--armor", "--export-secret-keys", cls.publisher],
                          env=cls.gpg_env).stdout)
        cls.keyrings = {}
        for who in (cls.publisher, "someone-else@tolvane.invalid"):
            cls.keyrings[who] = os.path.join(cls.dir, f"{who}.gpg")
            run(["gpg", "--batch", "--yes", "--output", cls.keyrings[who], "--export", who], env=cls.gpg_env)

    @classmethod
    def make_certificate(cls):
        """A code-signing certificate of the test's own, self-signed, in a
        PKCS#12 file with a password in a file beside it."""
        cls.certificate_pem = os.path.join(cls.dir, "certificate.pem")
        key = os.path.join(cls.dir, "certificate-key.pem")
        run(["openssl", "req", "-x509", "-newkey", "rsa:3072", "-nodes", "-keyout", key,
             "-out", cls.certificate_pem, "-days", "30", "-subj", "/CN=Tolvane release test",
             "-addext", "extendedKeyUsage=codeSigning", "-addext", "keyUsage=digitalSignature"])
        cls.certificate_password = os.path.join(cls.dir, "certificate-password")
        with open(cls.certificate_password, "w") as password:
            password.write("release test\n")
        cls.certificate = os.path.join(cls.dir, "certificate.p12")
        run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cls.certificate_pem,
             "-out", cls.certificate, "-passout", f"file:{cls.certificate_password}"])

    @classmethod
    def release(cls, key, *options, umask=0o022):
        """script/release's run, with the key if one is given, under a umask."""
        # Hours on the machine's whole list of architectures; this one's is
        # the release's own build, the others' its cross builds.
        keyed = ["--key", key] if key else []
        return run(["script/release", *keyed, "--arch", cls.arch, *options], cwd=cls.tree,
                   env=cls.gpg_env, timeout=allowed(1200), preexec_fn=lambda: os.umask(umask))

    def folder(self, version):
        return os.path.join(self.releases, version)

    def fingerprint(self):
        listed = run(["gpg", "--batch", "--with-colons", "--fingerprint", self.publisher], env=self.gpg_env)
        return re.search(r"(?m)^fpr:+([0-9A-F]{40}):", listed.stdout).group(1)

    def test_each_release_holds_its_files_every_one_checksummed(self):
        for version in (self.version, NEW_VERSION):
            with self.subTest(version=version):
                folder = self.folder(version)
                made = set(os.listdir(folder)) - {"SHA256SUMS", "SHA256SUMS.asc", "tolvane.asc"}
                self.assertEqual(made, release_files(version, self.arch))
                with open(os.path.join(folder, "SHA256SUMS")) as sums:
                    summed = {line.split(None, 1)[1].strip() for line in sums if line.strip()}
                self.assertEqual(summed, made, "the files SHA256SUMS names")
                run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=folder)

    def test_without_a_key_nothing_is_signed_and_it_says_so(self):
        self.assertIn("SHA256SUMS", self.unsigned_files)
        self.assertNotIn("SHA256SUMS.asc", self.unsigned_files)
        self.assertEqual(self.unsigned_repository & {"InRelease", "Release.gpg"}, set())
        self.assertNotIn("tolvane.asc", self.unsigned_files)
        said = [line for line in self.unsigned.stderr.splitlines() if "--key" in line]
        self.assertEqual(len(said), 1, self.unsigned.stderr)
        self.assertIn("not signed", said[0])

    def test_a_changed_file_fails_its_checksum(self):
        changed = os.path.join(self.dir, "changed")
        shutil.copytree(self.first, changed)
        deb = f"tolvane_{self.version}_{self.arch}.deb"
        with open(os.path.join(changed, deb), "r+b") as package:
            package.seek(1000)
            byte = package.read(1)
            package.seek(1000)
            package.write(bytes([byte[0] ^ 1]))
        check = subprocess.run(["sha256sum", "--check", "SHA256SUMS"], cwd=changed,
                               capture_output=True, text=True, timeout=allowed(60))
        self.assertNotEqual(check.returncode, 0)
        self.assertIn(f"{deb}: FAILED", check.stdout)
        shutil.rmtree(changed)

    def test_release_says_each_step_and_names_every_folder_it_made(self):
        for said, version in ((self.unsigned.stderr, self.version), (self.last.stderr, NEW_VERSION)):
            with self.subTest(version=version):
                steps = [line for line in said.splitlines() if line.startswith("release: ")]
                for step in ("the source package", "the Windows zip", "the web pages' zip",
                             "the apt repository"):
                    self.assertTrue(any(line.startswith(f"release: {step}") for line in steps), said)
                self.assertEqual(steps[-1], f"release: made release/{version}/ and release/apt/")

    def test_the_checksums_are_signed_by_the_publishers_key_alone(self):
        folder = self.folder(NEW_VERSION)
        sums, signature = (os.path.join(folder, name) for name in ("SHA256SUMS", "SHA256SUMS.asc"))
        run(["gpgv", "--keyring", self.keyrings[self.publisher], signature, sums])
        # The key beside them is the publisher's, and theirs alone.
        shown = run(["gpg", "--batch", "--with-colons", "--show-keys", os.path.join(folder, "tolvane.asc")],
                    env=self.gpg_env).stdout
        self.assertEqual(len(re.findall(r"(?m)^pub:", shown)), 1, "one key")
        self.assertEqual(re.findall(r"(?m)^fpr:+([0-9A-F]{40}):", shown)[:1], [self.fingerprint()])
        self.assertNotIn("sec:", shown, "no secret key")
        for keyring, what in ((self.keyrings["someone-else@tolvane.invalid"], "another's key"),):
            with self.subTest(what):
                self.assertNotEqual(subprocess.run(["gpgv", "--keyring", keyring, signature, sums],
                                                   capture_output=True, timeout=allowed(60)).returncode, 0)
        changed = os.path.join(self.dir, "SHA256SUMS")
        with open(sums) as original, open(changed, "w") as copy:
            text = original.read()
            # Another checksum for the first file.
            copy.write(("0" if text[0] != "0" else "1") + text[1:])
        with self.subTest("changed checksums"):
            self.assertNotEqual(subprocess.run(["gpgv", "--keyring", self.keyrings[self.publisher],
                                                signature, changed],
                                               capture_output=True, timeout=allowed(60)).returncode, 0)
        os.remove(changed)

    def test_a_second_run_makes_the_same_files(self):
        again = self.folder(self.version)
        for name in sorted(os.listdir(self.first)):
            if name.endswith(".asc"):
                continue
            with self.subTest(file=name):
                with open(os.path.join(self.first, name), "rb") as first, \
                     open(os.path.join(again, name), "rb") as second:
                    self.assertTrue(first.read() == second.read(), f"{name} differs between two runs")

    def test_a_new_version_is_every_files_version(self):
        folder, old = self.folder(NEW_VERSION), self.folder(self.version)
        self.assertEqual(project_version(self.tree), NEW_VERSION, "CMakeLists.txt's project()")
        with open(os.path.join(self.tree, "debian", "changelog")) as changelog:
            newest = changelog.readline()
        self.assertTrue(newest.startswith(f"tolvane ({NEW_VERSION}) unstable;"), newest)
        releases = changelog_releases(self.tree)
        self.assertEqual([version for version, _ in releases[:2]], [NEW_VERSION, self.version])
        month = datetime.date.fromisoformat(releases[0][1]).strftime("%B %Y")

        deb = os.path.join(folder, f"tolvane_{NEW_VERSION}_{self.arch}.deb")
        self.assertEqual(run(["dpkg-deb", "-f", deb, "Version"]).stdout.strip(), NEW_VERSION)
        for program in NAMES:
            with self.subTest(program=program):
                metainfo = deb_file(deb, f"usr/share/metainfo/org.tolvane.{program}.metainfo.xml").decode()
                self.assertEqual(re.findall(r'<release version="([^"]+)" date="([^"]+)"/>', metainfo),
                                 releases, "the metainfo's releases, the changelog's, newest first")
                manual = gzip.decompress(deb_file(deb, f"usr/share/man/man1/{program}.1.gz")).decode()
                self.assertEqual(manual.splitlines()[0],
                                 f'.TH {program} 1 "{month}" "{PRODUCT} {NEW_VERSION}" "User Commands"')
        new, older = (msi_properties(os.path.join(where, f"tolvane-{version}-windows-x86_64.msi"))
                      for where, version in ((folder, NEW_VERSION), (old, self.version)))
        self.assertEqual(new["ProductVersion"], NEW_VERSION)
        self.assertEqual(new["UpgradeCode"], older["UpgradeCode"], "the installer upgrades the last one")
        self.assertNotEqual(new["ProductCode"], older["ProductCode"])
        with zipfile.ZipFile(os.path.join(folder, f"tolvane-{NEW_VERSION}-windows-x86_64.zip")) as zip:
            exe = zip.read(f"tolvane-{NEW_VERSION}-windows-x86_64/{DEFAULT}.exe")
        exe_path = os.path.join(self.dir, "program.exe")
        with open(exe_path, "wb") as program:
            program.write(exe)
        numbers, strings = pe.version(exe_path)
        os.remove(exe_path)
        self.assertEqual(numbers, tuple(int(n) for n in NEW_VERSION.split(".")) + (0,))
        self.assertEqual(strings["ProductVersion"], NEW_VERSION)
        with zipfile.ZipFile(os.path.join(folder, f"tolvane-{NEW_VERSION}-web.zip")) as zip:
            index = zip.read(f"tolvane-{NEW_VERSION}-web/index.html").decode()
        self.assertIn(f"<h1>{PRODUCT} {NEW_VERSION}</h1>", index)

    def windows_programs(self, version):
        """The Windows programs of a release, from its zip and its installer,
        unpacked into a folder of their own, by where they came from."""
        folder = self.folder(version)
        unpacked = os.path.join(self.dir, f"windows-{version}")
        shutil.rmtree(unpacked, ignore_errors=True)
        self.addCleanup(shutil.rmtree, unpacked, True)
        with zipfile.ZipFile(os.path.join(folder, f"tolvane-{version}-windows-x86_64.zip")) as zip:
            zip.extractall(os.path.join(unpacked, "zip"))
        msi = os.path.join(folder, f"tolvane-{version}-windows-x86_64.msi")
        run(["msiextract", "-C", os.path.join(unpacked, "msi"), msi])
        programs = {os.path.relpath(path, unpacked): path
                    for path in glob.glob(os.path.join(unpacked, "*", "*", "*.exe"))}
        self.assertEqual(len(programs), 2 * (len(NAMES) + 1), "each program and the launcher, twice")
        return {**programs, os.path.basename(msi): msi}

    def authenticode(self, path):
        return subprocess.run(["osslsigncode", "verify", "-CAfile", self.certificate_pem, "-in", path],
                              capture_output=True, text=True, timeout=allowed(60))

    def test_the_windows_files_are_signed_with_the_certificate_given(self):
        for name, path in self.windows_programs(NEW_VERSION).items():
            with self.subTest(file=name):
                verified = self.authenticode(path)
                self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
                self.assertIn("Signature verification: ok", verified.stdout)
        changed = os.path.join(self.dir, "changed.exe")
        shutil.copy(self.windows_programs(NEW_VERSION)[f"zip/tolvane-{NEW_VERSION}-windows-x86_64/{DEFAULT}.exe"],
                    changed)
        self.addCleanup(os.remove, changed)
        with open(changed, "r+b") as program:
            program.seek(0x400)
            byte = program.read(1)
            program.seek(0x400)
            program.write(bytes([byte[0] ^ 1]))
        with self.subTest("a signed program changed"):
            self.assertNotEqual(self.authenticode(changed).returncode, 0)
        for name, path in self.windows_programs(self.version).items():
            with self.subTest("made without a certificate", file=name):
                self.assertNotEqual(self.authenticode(path).returncode, 0)
        for version, says in ((NEW_VERSION, "are signed with the publisher's code-signing"),
                              (self.version, "The package is not signed")):
            with self.subTest("the README", version=version), \
                 zipfile.ZipFile(os.path.join(self.folder(version), f"tolvane-{version}-windows-x86_64.zip")) as zip:
                self.assertIn(says, zip.read(f"tolvane-{version}-windows-x86_64/README.txt").decode())

    def test_the_readmes_install_and_check_steps_work_in_fresh_roots(self):
        install, check = readme.blocks("Install")[:2]
        script = (f"cd \"$(mktemp -d)\"\n{install}\n"
                  "echo \"installed: $(dpkg-query -W -f '${Version}' tolvane)\"\n"
                  f"cd \"$(mktemp -d)\"\n{check}\n")
        self.assertIn(f"{readme.PUBLISHED}/{self.version}\n", check, "the README checks the tree's version")
        fingerprint = self.fingerprint()
        with readme.served(self.releases) as url:
            for release in stable_releases(settings.source_dir()):
                with self.subTest(release=release):
                    log = os.path.join(self.dir, f"readme-{release}.log")
                    result = readme.run_in_fresh_root(release, script.replace(readme.PUBLISHED, url), log)
                    with open(log) as ran:
                        said = ran.read()
                    self.assertEqual(result.returncode, 0, f"{result.stdout}{result.stderr}{said[-6000:]}")
                    # gpg --show-keys gives it on a line of its own.
                    self.assertEqual(len(re.findall(rf"(?m)^ +{fingerprint}$", said)), 2,
                                     "the key's fingerprint, shown by each block")
                    self.assertIn(f"installed: {NEW_VERSION}\n", said)
                    self.assertIn("Good signature from", said)
                    self.assertRegex(said, rf"(?m)^tolvane-{self.version}-web.zip: OK$")

    def test_the_repository_installs_and_upgrades_in_roots_of_the_stable_releases(self):
        for release in stable_releases(settings.source_dir()):
            with self.subTest(release=release):
                result = subprocess.run(
                    [os.path.join(settings.source_dir(), "script", "lib", "debian-root"),
                     "--files", self.releases, release, "script/lib/repository-suite"],
                    cwd=settings.source_dir(), capture_output=True, text=True, timeout=allowed(1800))
                self.assertEqual(result.returncode, 0,
                                 f"the repository's tests in the Debian {release} root:\n"
                                 f"{result.stdout[-6000:]}{result.stderr[-3000:]}")


if __name__ == "__main__":
    unittest.main()
