"""What the scripts print while they work, run as a user runs them: every
line short enough for a terminal and whole, a long list on short lines
below the line that says what it is, and progress that says what it does
when it starts, how far it has come (at most a line a second), and that it
is done. bootstrap runs against stand-ins for apt-get and dpkg-query that
install nothing; build builds the programs in a scratch folder; clean
works in a scratch tree of its own."""

import os
import re
import shutil
import subprocess
import time
import unittest

from tolvane_testing import scratch, settings
from tolvane_testing.waiting import allowed

# The longest line the scripts print of their own; a refusal, which is one
# line with the usage in it, is the scripts' arguments' test's.
WIDTH = 100
# apt-get as the stand-in plays it: the packages it was asked to install go
# to a file; installing takes SLOW seconds, downloading first, so that the
# progress between is seen.
APT_GET = """#!/usr/bin/env bash
[[ " $* " != *" update "* ]] || exit 0
if [ -e "${0%/*}/interrupted" ]; then
  echo "E: dpkg was interrupted, you must manually run 'dpkg --configure -a' to correct the problem."
  exit 100
fi
while [ $# -gt 0 ]; do
  case "$1" in
    -o) shift 2 ;;
    -*|install) shift ;;
    *) echo "$1" >> "${0%/*}/asked"; shift ;;
  esac
done
count=$(wc -l < "${0%/*}/asked")
echo "0 upgraded, $((count + 3)) newly installed, 0 to remove and 0 not upgraded."
for ((i = 0; i < count + 3; i++)); do echo "Get:$i http://deb.example.org one"; done
sleep "${SLOW:-0}"
for ((i = 0; i < count + 3; i++)); do echo "Unpacking one ($i) ..."; echo "Setting up one ($i) ..."; done
"""
NOTHING_INSTALLED = "#!/usr/bin/env bash\nexit 1\n"
# dpkg as the stand-in plays it: --configure -a finishes what was cut short.
DPKG = """#!/usr/bin/env bash
echo "$*" >> "${0%/*}/dpkg-asked"
[ "$*" != "--configure -a" ] || rm -f "${0%/*}/interrupted"
"""
AS_GIVEN = '#!/usr/bin/env bash\nexec "$@"\n'


def groups():
    """bootstrap's groups, as its help names them."""
    usage = run([script("bootstrap"), "--help"]).stdout.splitlines()[0]
    return re.search(r"\[([a-z|]+)\]", usage).group(1).split("|")


def script(name):
    return os.path.join(settings.source_dir(), "script", name)


def run(argv, **kwargs):
    return subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=allowed(4), **kwargs)


class MessagesTest(unittest.TestCase):

    def setUp(self):
        self.dir = scratch.folder("messages")
        self.addCleanup(shutil.rmtree, self.dir)

    def assert_short(self, said):
        for line in said.splitlines():
            self.assertLessEqual(len(line), WIDTH, f"a line longer than a terminal's: {line!r}")

    def bootstrap(self, group, slow=0, interrupted=False):
        """bootstrap's run for one group, with nothing installed, and with
        an install cut short before if asked; what it said, and the packages
        apt-get was asked for."""
        bin = os.path.join(self.dir, f"bin-{group}")
        os.makedirs(bin)
        if interrupted:
            open(os.path.join(bin, "interrupted"), "w").close()
        for name, text in (("apt-get", APT_GET), ("dpkg-query", NOTHING_INSTALLED), ("sudo", AS_GIVEN),
                           ("dpkg", DPKG)):
            with open(os.path.join(bin, name), "w") as stand_in:
                stand_in.write(text)
            os.chmod(os.path.join(bin, name), 0o755)
        open(os.path.join(bin, "asked"), "w").close()
        env = dict(os.environ, PATH=f"{bin}:{os.environ['PATH']}", SLOW=str(slow))
        result = run([script("bootstrap"), group], env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(bin, "asked")) as asked:
            return result, asked.read().split()

    def test_bootstrap_says_each_group_whole_and_every_package_it_installs(self):
        for group in groups():
            with self.subTest(group=group):
                result, asked = self.bootstrap(group)
                self.assertEqual(result.stdout, "", "all it says is on stderr")
                self.assert_short(result.stderr)
                lines = result.stderr.splitlines()
                # The build group comes first, then the one asked for.
                heads = [i for i, line in enumerate(lines) if line.startswith("bootstrap: installing ")]
                self.assertEqual(len(heads), 2, result.stderr)
                listed = []
                for head in heads:
                    reason = lines[head]
                    self.assertRegex(reason, r"^bootstrap: installing [0-9]+ packages (to|for) .*[a-z)]:$")
                    self.assertEqual(reason.count("("), reason.count(")"), reason)
                    below = []
                    for line in lines[head + 1:]:
                        if not line.startswith("  "):
                            break
                        below += line.split()
                    self.assertEqual(int(reason.split()[2]), len(below), reason)
                    listed += below
                self.assertEqual(listed, asked, "the packages named, each of those installed")
                self.assertEqual(lines[-1], f"bootstrap: {len(asked) + 3} packages set up")

    def test_a_long_install_says_how_far_it_has_come(self):
        result, _ = self.bootstrap("debian", slow=11)
        progress = [line for line in result.stderr.splitlines() if re.search(r"[0-9]+ of [0-9]+", line)]
        self.assertTrue(progress, result.stderr)
        self.assertRegex(progress[0], r"^bootstrap: [0-9]+ of [0-9]+ packages downloaded$")

    def test_an_install_cut_short_before_is_finished_first(self):
        result, asked = self.bootstrap("package", interrupted=True)
        self.assertIn("bootstrap: an earlier install was cut short: finishing it with dpkg --configure -a\n",
                      result.stderr)
        with open(os.path.join(self.dir, "bin-package", "dpkg-asked")) as dpkg:
            self.assertEqual(dpkg.read().splitlines(), ["--configure -a"], "asked once")
        self.assertTrue(asked, "the packages installed afterwards")

    def build(self, folder):
        """script/build's run into a folder, each line of what it said with
        the time it came."""
        with subprocess.Popen([script("build"), folder], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) as build:
            self.addCleanup(build.kill)
            timed = [(time.monotonic(), line.rstrip("\n")) for line in build.stderr]
            self.assertEqual(build.wait(timeout=allowed(4)), 0, "\n".join(line for _, line in timed))
            self.assertEqual(build.stdout.read(), "")
        return timed

    def test_build_says_what_it_does_its_progress_and_its_end(self):
        folder = os.path.join(self.dir, "build")
        timed = self.build(folder)
        lines = [line for _, line in timed]
        self.assert_short("\n".join(lines))
        self.assertEqual(lines[0], f"build: configuring and building {folder}")
        self.assertEqual(lines[-1], f"build: {folder} is built")
        progress = [(when, int(re.search(r" is ([0-9]+)% built$", line).group(1)))
                    for when, line in timed[1:-1]]
        self.assertEqual(len(progress), len(timed) - 2, lines)
        self.assertTrue(progress, "no count of the build")
        for (before, done), (after, more) in zip(progress, progress[1:]):
            self.assertGreater(more, done, lines)
            # Read here a little after it was said; never twice in a second.
            self.assertGreater(after - before, 0.9, lines)
        self.assertEqual([line for _, line in self.build(folder)][1:],
                         [f"build: {folder} was up to date"])

    def clean(self, *arguments):
        """script/clean's run in a scratch tree of its own, with a build
        folder and a release in it; what it said, and what is left."""
        tree = os.path.join(self.dir, f"tree{len(os.listdir(self.dir))}")
        os.makedirs(os.path.join(tree, "script", "lib"))
        shutil.copy(script("clean"), os.path.join(tree, "script"))
        shutil.copy(script("lib/common.sh"), os.path.join(tree, "script", "lib"))
        for folder in ("build-something", "release/1.0.0"):
            os.makedirs(os.path.join(tree, folder))
            with open(os.path.join(tree, folder, "file"), "w") as file:
                file.write("made\n")
        result = run([os.path.join(tree, "script", "clean"), *arguments])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_short(result.stdout + result.stderr)
        return result.stdout, sorted(set(os.listdir(tree)) - {"script"})

    def test_clean_leaves_the_releases_and_says_so_unless_told(self):
        said, left = self.clean()
        self.assertEqual(left, ["release"])
        self.assertRegex(said, r"(?m)^clean: build-something [0-9.]+K$")
        self.assertRegex(said, r"(?m)^clean: release/ is left, .*publish.*script/clean --release")
        said, left = self.clean("--release")
        self.assertEqual(left, [])
        self.assertRegex(said, r"(?m)^clean: release [0-9.]+K$")
        self.assertNotIn("is left", said)
        said, left = self.clean("--list")
        self.assertEqual(left, ["build-something", "release"])
        self.assertNotIn("is left", said)


if __name__ == "__main__":
    unittest.main()
