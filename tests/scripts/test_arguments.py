"""Every script refuses what it does not know before it builds or installs
anything: one line on stderr naming what it accepts, status 2, nothing
else; and --help prints its usage and succeeds."""

import os
import re
import subprocess
import unittest

from tolvane_testing import settings
from tolvane_testing.waiting import allowed

# The user's commands, and the helpers that take arguments of their own.
SCRIPTS = ["bench", "bootstrap", "build", "clean", "icons", "package", "release", "run", "screenshot",
           "test", "lib/apt-repository", "lib/debian-mirror", "lib/debian-root", "lib/freeglut-windows"]

# Mistakes a user makes, each with the script it is made to.
MISTAKES = [
    ("run", ["tolvanescaled"]),
    ("run", ["--window"]),
    ("run", ["--web", "-geometry", "+0+0"]),
    ("run", ["--web", "tolvane"]),
    ("package", ["--help-me"]),
    ("package", ["Ada Lovelace <ada@example.org>"]),
    ("package", ["--maintainer"]),
    ("package", ["--maintainer", "ada@example.org"]),
    ("package", ["--maintainer", "Ada <ada@example.org>\nDepends: evil"]),
    ("package", ["--homepage", "example.org"]),
    ("package", ["--windows", "--maintainer", "ada@example.org"]),
    ("package", ["--windows", "--clean-root", "12"]),
    ("package", ["--clean-root"]),
    ("package", ["--clean-root", "11"]),
    ("package", ["--web", "--clean-root", "12"]),
    ("test", ["--sanitize", "--windows"]),
    ("test", ["--debian"]),
    ("test", ["--debian", "15"]),
    ("test", ["--installed", "no-such.deb"]),
    ("test", ["--autopkgtest"]),
    ("test", ["--autopkgtest", "sid"]),
    ("build", ["--sanitize"]),
    ("build", ["build", "RelWithDebInfo"]),
    ("bootstrap", ["tests"]),
    ("clean", ["/etc"]),
    ("clean", ["build/../.."]),
    ("clean", ["build-no-such-folder"]),
    ("lib/debian-root", ["11", "true"]),
    ("lib/debian-root", ["13"]),
    ("icons", ["one", "two"]),
    ("screenshot", ["one", "two"]),
    ("bench", ["fast"]),
    ("bench", ["--web", "--web"]),
    ("package", ["--web", "--homepage", "https://example.org/"]),
    ("package", ["--arch", "vax"]),
    ("package", ["--arch"]),
    ("package", ["--debian", "12"]),
    ("package", ["--arch", "arm64", "--debian", "11"]),
    ("package", ["--arch", "arm64", "--web"]),
    ("package", ["--arch", "arm64", "--clean-root", "12"]),
    ("test", ["--arch", "vax"]),
    ("test", ["--arch", "amd64"]),
    ("test", ["--arch", "mips64el", "--debian", "13"]),
    ("test", ["--arch", "s390x", "--debian", "13"]),
    ("test", ["--arch"]),
    ("test", ["--arch", "arm64", "--web"]),
    ("test", ["--arch", "arm64", "--debian", "11"]),
    ("test", ["--release", "--web"]),
    ("release", ["--version", "1.0"]),
    ("release", ["--version", "v1.0.1"]),
    ("release", ["--key"]),
    ("release", ["--arch", "vax"]),
    ("release", ["--windows-certificate", "no-such.p12"]),
    ("release", ["1.0.1"]),
    ("package", ["--windows", "--windows-certificate", "no-such.p12"]),
    ("package", ["--windows-certificate-password"]),
    ("lib/apt-repository", ["one-key", "two-keys"]),
    ("lib/debian-root", ["--files", "no-such-folder", "13", "true"]),
]


def run(script, arguments):
    return subprocess.run([os.path.join(settings.source_dir(), "script", script)] + arguments,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=allowed(1.5))


class ArgumentTest(unittest.TestCase):

    def assert_refused(self, result):
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(result.stdout, "")
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)

    def test_an_unknown_option_is_refused_in_one_line(self):
        for script in SCRIPTS:
            with self.subTest(script=script):
                result = run(script, ["--no-such-option"])
                self.assert_refused(result)
                self.assertTrue(result.stderr.startswith(f"{os.path.basename(script)}: "),
                                result.stderr)

    def test_mistakes_are_refused_in_one_line(self):
        for script, arguments in MISTAKES:
            with self.subTest(script=script, arguments=arguments):
                self.assert_refused(run(script, arguments))

    def test_ls_script_shows_only_the_users_commands(self):
        self.assertEqual(sorted(os.listdir(os.path.join(settings.source_dir(), "script"))),
                         sorted([s for s in SCRIPTS if "/" not in s] + ["lib"]))

    def test_help_prints_the_usage(self):
        for script in SCRIPTS:
            with self.subTest(script=script):
                result = run(script, ["--help"])
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertRegex(result.stdout, rf"^usage: script/{script}\b")

    def test_help_says_what_each_option_means(self):
        # Every option in the usage line, and every group of bootstrap's,
        # starts a line of its own after it that says what it does.
        for script in SCRIPTS:
            with self.subTest(script=script):
                lines = run(script, ["--help"]).stdout.splitlines()
                usages = 1 + next(i for i, line in enumerate(lines[1:]) if not line.startswith("       "))
                usage, rest = " ".join(lines[:usages]), lines[usages:]
                options = set(re.findall(r"--[a-z-]+", usage))
                if script == "bootstrap":
                    options |= set(re.search(r"\[([a-z|]+)\]", usage).group(1).split("|"))
                explained = {line.split()[0] for line in rest if re.match(r"^\s+\S+\s+\S", line)}
                self.assertEqual(options - explained, set(), "options the help does not explain")


if __name__ == "__main__":
    unittest.main()
